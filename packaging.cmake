# `cpack -G DEB` in a build folder: a Debian package of cedev, cedev-view and the device's image,
# installed below /usr (bin/, lib/nrvtouch/, share/nrvtouch/).
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "nrvtouch developers <nrvtouch@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulated Windows CE device with the NRV USB touch panel and its tools")
set(CPACK_PACKAGE_DESCRIPTION "cedev boots, drives and inspects a simulated Windows CE device with
the NRV USB touch panel's driver, its calibration program, loader and
control panel; cedev view shows the device's screen in a desktop window
and cedev demo runs the three programs as a person would.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The fonts the device draws its text with are the CJK font package's (gwes/gdi/freetype_engine.h).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.36), libstdc++6 (>= 12), libgcc-s1, libfreetype6 (>= 2.12), libpng16-16 (>= 1.6), libsdl2-2.0-0 (>= 2.26), fonts-wqy-microhei")
include(CPack)
