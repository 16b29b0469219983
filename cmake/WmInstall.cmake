# What `cmake --install` puts where, and what an integrator builds against.
#
#   bin/watermark                          the command
#   LIBDIR/libkestkutils.so.V ... libkestk.so.V   the platform, versioned
#   LIBDIR/libkestk_http.so                 the http(s) fetcher libkestk loads
#   LIBDIR/libwatermark.so.V               the plug-in
#   LIBDIR/libwatermark_pdf.so             PDF stamping, loaded by the command
#   include/libwatermark/{kcore,...}/      the platform's public headers
#   include/libwatermark/watermark/        the component's exported classes
#   LIBDIR/cmake/libwatermark/             find_package(libwatermark CONFIG)
#   LIBDIR/pkgconfig/libwatermark*.pc      pkg-config, one per library
#   share/watermark/examples/              the example definitions
#   share/doc/libwatermark/                the guide, README and licence
#
# V is the library version, set once by project(); the sonames carry
# MAJOR.MINOR while the major version is 0, as every minor release may
# change the interface.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(WM_SOVERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(WM_PLATFORM_LIBRARIES kestkutils dom kestg kestk)
# Modules the platform loads from its own folder when it needs them.
set(WM_PLATFORM_MODULES kestk_http)
set(WM_INCLUDE_SUBDIR libwatermark)

set_target_properties(${WM_PLATFORM_LIBRARIES} watermark PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${WM_SOVERSION})
# The libraries and modules find one another beside themselves, installed
# and in the build tree (lib/) alike, so they are linked with the installed
# run path and never rewritten: CMake pads a path it will rewrite with empty
# entries, and the loader searches the current folder for each.
set_target_properties(${WM_PLATFORM_LIBRARIES} watermark
  ${WM_PLATFORM_MODULES} watermark_pdf PROPERTIES
  INSTALL_RPATH "$ORIGIN"
  BUILD_WITH_INSTALL_RPATH TRUE)
set_target_properties(watermark_tool_installed PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}"
  BUILD_WITH_INSTALL_RPATH TRUE)

install(TARGETS watermark_tool_installed
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${WM_PLATFORM_LIBRARIES}
  EXPORT libwatermarkTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${WM_INCLUDE_SUBDIR})
install(TARGETS watermark LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The command loads it from the plug-in's folder.
install(TARGETS watermark_pdf LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(module ${WM_PLATFORM_MODULES})
  install(TARGETS ${module} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endforeach()

# Headers: each platform library's include/ folder as it is, and the
# headers of the plug-in's exported classes with what they include, at the
# paths the component includes them by.
foreach(lib kestkutils dom kestg kestk)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/${lib}/include/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${WM_INCLUDE_SUBDIR})
endforeach()
set(WM_EXPORTED_HEADERS
  export.h
  inifile/ini_file.h
  inifile/key_table.h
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

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/watermark/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}
  PATTERN "*.sh" EXCLUDE)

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

# pkg-config: one file per library an integrator links. The files find
# the prefix from where they are, so an installed tree can be moved.
file(RELATIVE_PATH WM_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
#   name          links          requires
set(WM_PC_kestkutils "-lkestkutils -pthread" "")
set(WM_PC_dom        "-ldom"                 "libwatermark-kestkutils")
set(WM_PC_kestg      "-lkestg"               "libwatermark-kestkutils")
set(WM_PC_kestk      "-lkestk"               "libwatermark-kestg libwatermark-dom libwatermark-kestkutils")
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
set(WM_PC_LIBS "-lwatermark")
set(WM_PC_REQUIRES "libwatermark-kestk")
configure_file(${PROJECT_SOURCE_DIR}/cmake/libwatermark.pc.in
  ${PROJECT_BINARY_DIR}/pkgconfig/libwatermark.pc @ONLY)
install(DIRECTORY ${PROJECT_BINARY_DIR}/pkgconfig/
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The stamping service's deployment files (deploy/): a hardened systemd
# unit and an nginx configuration that balances its instances.
install(FILES ${PROJECT_SOURCE_DIR}/deploy/watermark-stamp@.service DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/watermark-stamp-nginx.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libwatermark/examples)
