# The Debian package: `cpack -G DEB` in the build folder makes kovalin_1.0.0_amd64.deb with the
# application folder /opt/kovalin, the launchers in /usr/bin, the desktop entry and the icons
# (see install.cmake). Its Depends are the shared libraries the executables link, found by
# dpkg-shlibdeps, plus the FFmpeg it runs and the font it draws with.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovalin)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_VENDOR Brelmoth)
set(CPACK_PACKAGE_CONTACT "Brelmoth <kovalin@brelmoth.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/kovalin)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MP3 songs to MP4 videos with their cover picture")
# The synopsis line comes from the summary; this is the extended description (under 80 columns).
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kovalin turns MP3 songs into MP4 videos: one still frame for the whole\n"
    "song, with the cover picture on the left and the song's title, artist and\n"
    "album on a black panel on the right, encoded by FFmpeg. One song or a whole\n"
    "folder at a time, in FHD (1920x1080) or SD (720x480).\n"
    "The package brings the desktop application and the command-line tool\n"
    "kovalin-cli.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, fonts-noto-cjk")
# WebP pictures dropped on the window are previewed through Qt's extra image formats.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
