# What `cmake --install` puts where, and what an integrator builds against.
#
#   bin/watermark                          the command
#   LIBDIR/libkestkutils.so.V ... libkestk.so.V   the platform, versioned
#   LIBDIR/libwatermark.so.V               the plug-in
#   LIBDIR/libwatermark.so                 the plug-in's development link
#   LIBDIR/libwatermark/libkestk.so ...    the platform's development links,
#                                          apart: their names are generic
#   LIBDIR/libwatermark/S/libkestk_http.so  the http(s) fetcher libkestk loads
#   LIBDIR/libwatermark/S/libwatermark_pdf.so  PDF stamping, loaded by the
#                                          command
#   include/libwatermark/{kcore,...}/      the platform's public headers
#   include/libwatermark/watermark/        the component's exported classes
#   LIBDIR/cmake/libwatermark/             find_package(libwatermark CONFIG)
#   LIBDIR/pkgconfig/libwatermark*.pc      pkg-config, one per library
#   share/man/man1/watermark*.1            the manual pages
#   share/bash-completion/completions/watermark, share/zsh/vendor-completions/_watermark
#   share/watermark/examples/              the example definitions
#   share/doc/libwatermark/                the guide, README and licence
#
# V is the library version, set once by project(); S its soname version
# (WM_SOVERSION, MAJOR.MINOR while the major version is 0, as every minor
# release may change the interface).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(WM_PLATFORM_LIBRARIES kestkutils dom kestg kestk)
# Modules the platform loads from its own folder when it needs them.
set(WM_PLATFORM_MODULES kestk_http)
set(WM_INCLUDE_SUBDIR libwatermark)

set_target_properties(${WM_PLATFORM_LIBRARIES} watermark PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${WM_SOVERSION})
# The libraries find one another beside themselves, installed and in the
# build tree (lib/) alike, so they are linked with the installed run path
# and never rewritten: CMake pads a path it will rewrite with empty entries,
# and the loader searches the current folder for each. The modules link
# none of the project's libraries and need no run path.
set_target_properties(${WM_PLATFORM_LIBRARIES} watermark PROPERTIES
  INSTALL_RPATH "$ORIGIN"
  BUILD_WITH_INSTALL_RPATH TRUE)
set_target_properties(watermark_tool_installed PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}"
  BUILD_WITH_INSTALL_RPATH TRUE)

install(TARGETS watermark_tool_installed
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The platform's libraries have generic names (libdom, libkestg): their
# run-time files carry the project's soname version, but their development
# links (libdom.so) go in a folder of the project's own, which the CMake and
# pkg-config packages name, so that they cannot clash with another
# project's libdom.so.
set(WM_DEVLINK_SUBDIR libwatermark)
install(TARGETS ${WM_PLATFORM_LIBRARIES}
  EXPORT libwatermarkTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${WM_INCLUDE_SUBDIR})
foreach(lib ${WM_PLATFORM_LIBRARIES})
  install(CODE "
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/${WM_DEVLINK_SUBDIR}\")
    file(MAKE_DIRECTORY \"\${folder}\")
    message(STATUS \"Installing: \${folder}/lib${lib}.so\")
    file(CREATE_LINK ../lib${lib}.so.${WM_SOVERSION} \"\${folder}/lib${lib}.so\" SYMBOLIC)")
endforeach()
install(TARGETS watermark LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The modules, in their folder below the libraries' (WM_MODULE_SUBDIR):
# libkestk loads the http one, the command the PDF one.
install(TARGETS ${WM_PLATFORM_MODULES} watermark_pdf
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${WM_MODULE_SUBDIR})

# Headers: the public interface only, which is what the ABI check
# (tests/abi) holds to. Each platform library's include/ folder but the
# helpers that the platform and the component share and no host uses, and
# the headers of the plug-in's exported classes with what they include, at
# the paths the component includes them by. Nothing installed may include
# a header left out: tests/install compiles each installed header alone.
set(WM_PRIVATE_PLATFORM_HEADERS
  kcore/byte_search.h)  # SSE2 byte search of the line readers
set(WM_PRIVATE_PATTERNS)
foreach(header ${WM_PRIVATE_PLATFORM_HEADERS})
  list(APPEND WM_PRIVATE_PATTERNS PATTERN ${header} EXCLUDE)
endforeach()
foreach(lib kestkutils dom kestg kestk)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/${lib}/include/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${WM_INCLUDE_SUBDIR}
    ${WM_PRIVATE_PATTERNS})
endforeach()
set(WM_EXPORTED_HEADERS
  export.h
  inifile/ini_file.h
  data/definition_names.h
  data/key_values.h
  data/wm_data.h
  data/wm_data_global.h
  data/wm_data_page.h
  data/wm_data_primitive.h
  data/wm_data_text_primitive.h
  data/wm_data_image_primitive.h
  display/wm_markup.h
  host/entry.h
  host/view.h)
foreach(header ${WM_EXPORTED_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/watermark/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${WM_INCLUDE_SUBDIR}/watermark/${folder})
endforeach()

# The examples as the source has them, never what a build of examples/host
# left beside them.
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/confidential.ini
  ${PROJECT_SOURCE_DIR}/examples/legacy-v1.ini
  ${PROJECT_SOURCE_DIR}/examples/logo.ini
  ${PROJECT_SOURCE_DIR}/examples/logo.png
  ${PROJECT_SOURCE_DIR}/examples/stamps.ini
  DESTINATION ${CMAKE_INSTALL_DATADIR}/watermark/examples)
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/host/CMakeLists.txt
  ${PROJECT_SOURCE_DIR}/examples/host/Makefile
  ${PROJECT_SOURCE_DIR}/examples/host/main.cc
  DESTINATION ${CMAKE_INSTALL_DATADIR}/watermark/examples/host)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}
  PATTERN "*.sh" EXCLUDE)

# The manual pages and completions that the build made from the command's
# tables (tools/watermark/manual).
install(DIRECTORY ${PROJECT_BINARY_DIR}/manual/man1/
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/manual/bash-completion/watermark
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_BINARY_DIR}/manual/zsh/_watermark
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The CMake package: the platform's targets as exported, and the plug-in
# as an imported library of its own (it is loaded by path as well as
# linked, so its file is named in the package too).
set(WM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/libwatermark)
install(EXPORT libwatermarkTargets
  NAMESPACE libwatermark::
  DESTINATION ${WM_CMAKE_DIR})
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/libwatermarkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/libwatermarkConfig.cmake
  INSTALL_DESTINATION ${WM_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/libwatermarkConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/libwatermarkConfig.cmake
  ${PROJECT_BINARY_DIR}/libwatermarkConfigVersion.cmake
  DESTINATION ${WM_CMAKE_DIR})

# pkg-config: one file per library an integrator links. The prefix is the
# one installed into, written at install time (`cmake --install --prefix`
# may name another than the configured one), so that the paths pkg-config
# prints are plain ones.
#   name          links          requires
set(WM_PC_DEVLINKS "-L\${libdir}/${WM_DEVLINK_SUBDIR}")
set(WM_PC_PREFIX "@WM_PC_PREFIX@")  # filled in at install time
set(WM_PC_kestkutils "${WM_PC_DEVLINKS} -lkestkutils -pthread" "")
set(WM_PC_dom        "${WM_PC_DEVLINKS} -ldom"        "libwatermark-kestkutils")
set(WM_PC_kestg      "${WM_PC_DEVLINKS} -lkestg"      "libwatermark-kestkutils")
set(WM_PC_kestk      "${WM_PC_DEVLINKS} -lkestk"      "libwatermark-kestg libwatermark-dom libwatermark-kestkutils")
foreach(lib ${WM_PLATFORM_LIBRARIES})
  list(GET WM_PC_${lib} 0 WM_PC_LIBS)
  list(LENGTH WM_PC_${lib} n)
  set(WM_PC_REQUIRES "")
  if(n GREATER 1)
    list(GET WM_PC_${lib} 1 WM_PC_REQUIRES)
  endif()
  set(WM_PC_NAME libwatermark-${lib})
  set(WM_PC_DESCRIPTION "The viewer platform's ${lib} library")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/libwatermark.pc.in
    ${PROJECT_BINARY_DIR}/pkgconfig/libwatermark-${lib}.pc @ONLY)
endforeach()
set(WM_PC_NAME libwatermark)
set(WM_PC_DESCRIPTION "The watermark component: the plug-in and its exported classes")
set(WM_PC_LIBS "-L\${libdir} -lwatermark")
set(WM_PC_REQUIRES "libwatermark-kestk")
configure_file(${PROJECT_SOURCE_DIR}/cmake/libwatermark.pc.in
  ${PROJECT_BINARY_DIR}/pkgconfig/libwatermark.pc @ONLY)
install(CODE "
  file(GLOB pcs \"${PROJECT_BINARY_DIR}/pkgconfig/*.pc\")
  set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  file(MAKE_DIRECTORY \"\${folder}\")
  foreach(pc \${pcs})
    get_filename_component(name \"\${pc}\" NAME)
    file(READ \"\${pc}\" text)
    string(REPLACE \"@WM_PC_PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" text \"\${text}\")
    message(STATUS \"Installing: \${folder}/\${name}\")
    file(WRITE \"\${folder}/\${name}\" \"\${text}\")
  endforeach()")

# The stamping service's deployment files (deploy/): a hardened systemd
# unit (in the system's unit folder when installed into /usr) and an nginx
# configuration that balances its instances.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(WM_SYSTEMD_UNIT_DIR /lib/systemd/system)
else()
  set(WM_SYSTEMD_UNIT_DIR lib/systemd/system)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/deploy/watermark-stamp@.service DESTINATION ${WM_SYSTEMD_UNIT_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/deploy/watermark-stamp-nginx.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libwatermark/examples)
