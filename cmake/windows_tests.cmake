# The tests of the Windows build, run under Wine through CTest's cross-compiling
# emulator (see cmake/mingw-w64-posix.cmake).
