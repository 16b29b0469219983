# The system libraries' own leaks and races that the sanitizers report
# (tests/lsan.supp, tests/tsan.supp), handed to every test.
if(WM_SANITIZE STREQUAL "thread")
  set(WM_SANITIZER_SUPPRESSIONS "TSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
else()
  set(WM_SANITIZER_SUPPRESSIONS "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
endif()

# wm_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest executable and registers each of its tests with CTest.
function(wm_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "WM_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
      ENVIRONMENT_MODIFICATION "${WM_SANITIZER_SUPPRESSIONS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

