# Helpers every folder uses, so that warnings, sanitizers and test wiring are
# the same everywhere.

# Warnings are errors only when asked (QV_WERROR: the presets, scripts/test.sh
# and CI). A plain configure with another compiler or optimisation level must
# build even when that compiler warns where ours does not.
set(QV_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(QV_WERROR)
  list(APPEND QV_WARNING_FLAGS -Werror)
  # GCC 12 at -O3 reports -Wrestrict inside the inlined copies of std::string
  # assignments (a known false positive of that release): it stays a warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND QV_WARNING_FLAGS -Wno-error=restrict)
  endif()
endif()

if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Umbrella targets, so a build can be limited to what it will run:
# qv_fuzzers (every fuzz target) and qv_unit_tests (every test program with
# only unit tests).
add_custom_target(qv_fuzzers)
add_custom_target(qv_unit_tests)

# qv_target_defaults(<target>): our own targets build with our warnings.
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

# qv_add_unittest(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s]
#                 [PROPERTIES ...]): a GoogleTest program in build/tests,
# registered with CTest test by test. Label "unit" unless LABELS says
# otherwise. Tests that start or end processes by name (the launcher kills
# every "QVFerrow" it finds) take PROPERTIES RESOURCE_LOCK worker_processes.
function(qv_add_unittest name)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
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
  if(ARG_LABELS STREQUAL "unit")
    add_dependencies(qv_unit_tests ${name})
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES}
    DISCOVERY_TIMEOUT 60)
endfunction()

# qv_add_fuzzer(<name>_fuzzer SOURCES ... LIBS ...): a libFuzzer target in
# build/fuzz, built only when the compiler is clang. scripts/test.sh builds
# them in a separate clang build and runs each one for a bounded time, with
# fuzz/<group>/corpus/<name>_fuzzer/ as its seed corpus when that exists.
function(qv_add_fuzzer name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(qv_fuzzers ${name})
endfunction()

# qv_add_benchmark(<name> SOURCES ... LIBS ...): a benchmark program in
# build/bench (Google Benchmark is linked when USE_GBENCH is given).
function(qv_add_benchmark name)
  cmake_parse_arguments(ARG "USE_GBENCH" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(ARG_USE_GBENCH)
    find_package(benchmark REQUIRED)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
  endif()
  qv_target_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# qv_add_subfolders(): adds every sub-folder of the current folder that has a
# CMakeLists.txt, in name order, so groups can be added without editing the
# parent.
macro(qv_add_subfolders)
  file(GLOB _qv_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _qv_children)
  foreach(_qv_child ${_qv_children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_qv_child}/CMakeLists.txt)
      add_subdirectory(${_qv_child})
    endif()
  endforeach()
endmacro()
