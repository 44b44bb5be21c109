# Helpers every folder uses, so that warnings, sanitizers and test wiring are
# the same everywhere.

set(QV_WARNING_FLAGS -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers)

if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# qv_target_defaults(<target>): our own targets build with warnings as errors.
function(qv_target_defaults target)
  target_compile_options(${target} PRIVATE ${QV_WARNING_FLAGS})
endfunction()

# qv_add_library(<name> SOURCES ... LIBS ...): a folder's static library.
function(qv_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  qv_target_defaults(${name})
endfunction()

# qv_add_unittest(<name> SOURCES ... LIBS ... [LABELS ...]): a GoogleTest
# program in build/tests, registered with CTest test by test. Label "unit"
# unless LABELS says otherwise.
function(qv_add_unittest name)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  qv_target_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QV_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    QV_LAUNCHER_DIR="${QV_LAUNCHER_DIR}"
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()
