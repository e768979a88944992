# GoogleTest for the Windows build: built from Debian's sources with the cross
# compiler, with its own warning flags rather than ours. Its targets are also
# GTest::gtest and GTest::gtest_main, the names find_package(GTest) gives on
# POSIX, so that both builds link alike.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS "")
