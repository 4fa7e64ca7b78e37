# Installation as one self-contained application folder (the install prefix, default
# /opt/kovalin) holding the executables, assets/ and the ffmpeg/ffmpeg link, plus desktop
# integration: launcher links in bin/, a .desktop entry and the icon in the hicolor theme.
# For the default /opt/kovalin the integration goes to /usr/local, where desktop menus look;
# for any other prefix (cmake --install . --prefix DIR) it stays inside that prefix.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "/opt/kovalin" CACHE PATH "Application folder" FORCE)
endif()

set(kovalin_executables Kovalin)
if(TARGET kovalin-cli)
    list(APPEND kovalin_executables kovalin-cli)
endif()
install(TARGETS ${kovalin_executables} RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION assets)

# Everything that depends on the prefix chosen at install time.
install(CODE "
    set(app_dir \"\${CMAKE_INSTALL_PREFIX}\")
    if(app_dir STREQUAL \"/opt/kovalin\")
        set(integration \"/usr/local\")
    else()
        set(integration \"\${app_dir}\")
    endif()
    set(stage \"\$ENV{DESTDIR}\")
    file(MAKE_DIRECTORY \"\${stage}\${app_dir}/ffmpeg\" \"\${stage}\${integration}/bin\"
         \"\${stage}\${integration}/share/applications\" \"\${stage}\${integration}/share/icons/hicolor/256x256/apps\")
    file(CREATE_LINK \"${KOVALIN_SYSTEM_FFMPEG}\" \"\${stage}\${app_dir}/ffmpeg/ffmpeg\" SYMBOLIC)
    message(STATUS \"Installing: \${stage}\${app_dir}/ffmpeg/ffmpeg -> ${KOVALIN_SYSTEM_FFMPEG}\")
    foreach(exe ${kovalin_executables})
        string(TOLOWER \"\${exe}\" link_name)
        file(CREATE_LINK \"\${app_dir}/\${exe}\" \"\${stage}\${integration}/bin/\${link_name}\" SYMBOLIC)
    endforeach()
    set(KOVALIN_APP_DIR \"\${app_dir}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/packaging/kovalin.desktop.in\"
                   \"\${stage}\${integration}/share/applications/kovalin.desktop\" @ONLY)
    file(COPY_FILE \"${CMAKE_SOURCE_DIR}/assets/kovalin_256.png\"
         \"\${stage}\${integration}/share/icons/hicolor/256x256/apps/kovalin.png\")
    message(STATUS \"Installing: desktop entry, icon and launchers under \${stage}\${integration}\")
")
