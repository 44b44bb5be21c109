# What ships, and the two packages `cmake --build <dir> --target package`
# makes in <dir>/packages:
#
#   ardune3-launcher-<version>-linux-<arch>.tar.gz       (component player)
#     the launcher directory a player unpacks anywhere and runs: launcher,
#     QVFerrow, qvnetworkcheck, qvpatch, libFerrowSDK.so, libBrakwell_PC3.so,
#     the launcher's icon and a README
#   ardune3-studio-tools-<version>-linux-<arch>.tar.gz   (component studio_tools)
#     the team's publishing tools: qvpublish, qvpublish-patch, ferrow_cli
#     with the libFerrowSDK.so it drives
#
# Each archive holds one folder named as the archive; in it every file lies
# flat (icons under icons/); programs find the
# libraries beside them through $ORIGIN, so the folder can be moved. Files
# are stripped. Qt, libcurl and the other system libraries come from the
# system (the player README lists the Debian packages).

# The folder in each archive has the archive's name.
set(_qv_package_suffix ${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(QV_PLAYER_PACKAGE ardune3-launcher-${_qv_package_suffix})
set(QV_STUDIO_PACKAGE ardune3-studio-tools-${_qv_package_suffix})

set(QV_PLAYER_PROGRAMS launcher QVFerrow qvpatch)
# The network tool ships whenever the build has it.
if(TARGET qvnetworkcheck)
  list(APPEND QV_PLAYER_PROGRAMS qvnetworkcheck)
endif()
set(QV_STUDIO_PROGRAMS qvpublish qvpublish-patch ferrow_cli)

foreach(program ${QV_PLAYER_PROGRAMS} ${QV_STUDIO_PROGRAMS})
  set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN")
endforeach()

install(TARGETS ${QV_PLAYER_PROGRAMS} FerrowSDK Brakwell_PC3
  RUNTIME DESTINATION ${QV_PLAYER_PACKAGE} COMPONENT player
  LIBRARY DESTINATION ${QV_PLAYER_PACKAGE} COMPONENT player)
install(FILES ${CMAKE_SOURCE_DIR}/docs/player_README.txt DESTINATION ${QV_PLAYER_PACKAGE}
  RENAME README COMPONENT player)
install(TARGETS ${QV_STUDIO_PROGRAMS} FerrowSDK
  RUNTIME DESTINATION ${QV_STUDIO_PACKAGE} COMPONENT studio_tools
  LIBRARY DESTINATION ${QV_STUDIO_PACKAGE} COMPONENT studio_tools)
install(FILES ${CMAKE_SOURCE_DIR}/docs/studio_tools_README.txt DESTINATION ${QV_STUDIO_PACKAGE}
  RENAME README COMPONENT studio_tools)

# The launcher's icon (drawn by launcher_ui_artwork) in the freedesktop
# sizes, laid out as an icon theme; the desktop shortcut the launcher writes
# points at the 256-pixel one (system/desktop_shortcut.h). The build's
# launcher directory gets the same files, so local runs match a player's.
foreach(size 48 128 256)
  set(icon_source ${CMAKE_SOURCE_DIR}/launcher/ui/res/icon/ICON_LOGO_${size}.png)
  set(icon_dir icons/hicolor/${size}x${size}/apps)
  configure_file(${icon_source} ${QV_LAUNCHER_DIR}/${icon_dir}/ardune3-launcher.png COPYONLY)
  install(FILES ${icon_source} DESTINATION ${QV_PLAYER_PACKAGE}/${icon_dir}
    RENAME ardune3-launcher.png
    COMPONENT player)
endforeach()

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME ardune3)
set(CPACK_PACKAGE_VENDOR "Ardune3")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL player studio_tools)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_ARCHIVE_PLAYER_FILE_NAME ${QV_PLAYER_PACKAGE})
set(CPACK_ARCHIVE_STUDIO_TOOLS_FILE_NAME ${QV_STUDIO_PACKAGE})
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
