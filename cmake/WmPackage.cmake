# `make package`: a Debian package of the installed tree (CPack). Its
# run-time dependencies on shared libraries are read off the binaries by
# dpkg-shlibdeps; the fonts, which nothing links, are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME libwatermark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "libwatermark developers")
set(CPACK_PACKAGE_CONTACT "libwatermark developers <libwatermark@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Watermark component of an engineering-data viewer, with the watermark command")
set(CPACK_PACKAGE_DESCRIPTION
  "The plug-in libwatermark.so, the viewer platform it runs on (with its headers, CMake and pkg-config files), and the watermark command, which renders, checks and stamps watermark definitions.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The folders of the package's own libraries, so that dpkg-shlibdeps takes
# them for the package's and does not look for another package that has
# them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR}/platform/kestkutils ${PROJECT_BINARY_DIR}/platform/dom
  ${PROJECT_BINARY_DIR}/platform/kestg ${PROJECT_BINARY_DIR}/platform/kestk
  ${PROJECT_BINARY_DIR}/watermark)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fontconfig, fonts-dejavu-core, fonts-liberation2, fonts-wqy-microhei")
include(CPack)
