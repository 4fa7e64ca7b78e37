# Installation as a self-contained application folder (default /opt/kovalin) holding the
# executables, assets/ and the ffmpeg/ffmpeg link, plus desktop integration: launcher links in
# bin/, a .desktop entry and the icon in the hicolor theme.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "/opt/kovalin" CACHE PATH "Application folder" FORCE)
    set(default_integration_prefix "/usr/local")
else()
    set(default_integration_prefix "${CMAKE_INSTALL_PREFIX}")
endif()
set(KOVALIN_INTEGRATION_PREFIX "${default_integration_prefix}" CACHE PATH
    "Where the launcher links, the .desktop entry and the icon go")

set(KOVALIN_APP_DIR "${CMAKE_INSTALL_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/kovalin.desktop.in ${CMAKE_BINARY_DIR}/kovalin.desktop @ONLY)

set(kovalin_executables Kovalin)
if(TARGET kovalin-cli)
    list(APPEND kovalin_executables kovalin-cli)
endif()
install(TARGETS ${kovalin_executables} RUNTIME DESTINATION "${KOVALIN_APP_DIR}")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION "${KOVALIN_APP_DIR}/assets")
install(CODE "
    set(app_dir \"\$ENV{DESTDIR}${KOVALIN_APP_DIR}\")
    set(integration \"\$ENV{DESTDIR}${KOVALIN_INTEGRATION_PREFIX}\")
    file(MAKE_DIRECTORY \"\${app_dir}/ffmpeg\" \"\${integration}/bin\")
    file(CREATE_LINK \"${KOVALIN_SYSTEM_FFMPEG}\" \"\${app_dir}/ffmpeg/ffmpeg\" SYMBOLIC)
    foreach(exe ${kovalin_executables})
        string(TOLOWER \"\${exe}\" link_name)
        file(CREATE_LINK \"${KOVALIN_APP_DIR}/\${exe}\" \"\${integration}/bin/\${link_name}\" SYMBOLIC)
    endforeach()
")
install(FILES ${CMAKE_BINARY_DIR}/kovalin.desktop DESTINATION "${KOVALIN_INTEGRATION_PREFIX}/share/applications")
install(FILES ${CMAKE_SOURCE_DIR}/assets/kovalin_256.png
        DESTINATION "${KOVALIN_INTEGRATION_PREFIX}/share/icons/hicolor/256x256/apps" RENAME kovalin.png)
