# What every test list uses: GoogleTest, a bound on each test's time, and the
# discovery of a GoogleTest program's cases.
if(WIN32)
  # GoogleTest built from Debian's sources with the cross compiler, with its
  # own warning flags rather than ours. Its targets are also GTest::gtest and
  # GTest::gtest_main, the names find_package(GTest) gives on POSIX, so that
  # both builds link alike.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS "")
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
# No test may wait without end: each one that runs longer than this fails.
set(MZPROBE_TEST_TIMEOUT 60)

# Gives CTest the cases of the GoogleTest program `target`. A cross build
# lists them when CTest runs, through the emulator, so that building needs
# no Wine.
function(mzprobe_discover_tests target)
  if(CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${MZPROBE_TEST_TIMEOUT})
  else()
    gtest_discover_tests(${target} PROPERTIES TIMEOUT ${MZPROBE_TEST_TIMEOUT})
  endif()
endfunction()
