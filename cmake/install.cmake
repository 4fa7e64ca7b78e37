# Installation as one self-contained application folder (the install prefix, default
# /opt/kovalin) holding the executables, assets/ and the ffmpeg/ffmpeg link, plus desktop
# integration: launcher links in bin/, a .desktop entry and the icons in the hicolor theme.
# For the default /opt/kovalin the integration goes where desktop menus look: /usr/local for an
# installation by hand, /usr for a staged one (DESTDIR set, as when the Debian package is made).
# For any other prefix (cmake --install . --prefix DIR) it stays inside that prefix.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "/opt/kovalin" CACHE PATH "Application folder" FORCE)
endif()

set(kovalin_executables Kovalin)
if(TARGET kovalin-cli)
    list(APPEND kovalin_executables kovalin-cli)
endif()
install(TARGETS ${kovalin_executables} RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION assets)

# Everything that depends on the prefix and the staging chosen at install time.
set(KOVALIN_SOURCE_DIR ${CMAKE_SOURCE_DIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/install_integration.cmake.in
               ${CMAKE_BINARY_DIR}/install_integration.cmake @ONLY)
install(SCRIPT ${CMAKE_BINARY_DIR}/install_integration.cmake)
