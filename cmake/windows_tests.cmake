# The tests of the Windows build, run under Wine: CTest starts each Windows
# test program through the toolchain's cross-compiling emulator.
if(NOT MZPROBE_TESTS)
  return()
endif()
enable_testing()

# GoogleTest is built from Debian's sources with the cross compiler, with its
# own warning flags rather than ours.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS "")
include(GoogleTest)
# No test may wait without end: each one that runs longer than this fails.
set(MZPROBE_TEST_TIMEOUT 60)

add_library(test_fixtures STATIC tests/mz_fixture.cpp tests/windows/scratch_dir.cpp)
target_include_directories(test_fixtures PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
add_library(test_runs STATIC tests/fake_run.cpp tests/run_invariants.cpp)
target_link_libraries(test_runs PUBLIC driver platform_fake test_fixtures)

# Library and driver against the fake, the Windows host on scratch files. The
# tests are listed when CTest runs, so that building needs no Wine.
add_executable(unit_tests
  doslib/arithmetic_test.cpp
  doslib/file_routines_test.cpp
  doslib/keyboard_routines_test.cpp
  driver/examination_test.cpp
  driver/fault_sweep_test.cpp
  driver/length_adjustment_test.cpp
  driver/run_test.cpp
  platform/windows/command_tail_test.cpp
  platform/windows/console_keys_test.cpp
  platform/windows/windows_files_test.cpp)
target_link_libraries(unit_tests PRIVATE test_runs test_fixtures platform_native gtest_main)
gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT ${MZPROBE_TEST_TIMEOUT})

# Programs that need a console: Wine gives one only to a process whose
# standard input is a terminal, so each runs whole on a pseudo-terminal.
add_executable(console_tests platform/windows/keyboard_test.cpp)
target_link_libraries(console_tests PRIVATE test_fixtures platform_native gtest_main)
add_test(NAME WindowsKeyboardOnAConsole
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/run_on_console.sh $<TARGET_FILE:console_tests>)

# The built tool, run as a user runs it, with keys typed into its console.
add_executable(windows_e2e_tests tests/windows/run_tool.cpp tests/windows/tool_runs_test.cpp)
target_compile_definitions(windows_e2e_tests PRIVATE MZPROBE_BINARY="$<TARGET_FILE_NAME:mzprobe>")
target_link_libraries(windows_e2e_tests PRIVATE test_fixtures gtest_main)
add_dependencies(windows_e2e_tests mzprobe)
add_test(NAME WindowsToolOnAConsole
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/run_on_console.sh
          $<TARGET_FILE:windows_e2e_tests>)
set_tests_properties(WindowsKeyboardOnAConsole WindowsToolOnAConsole
  PROPERTIES TIMEOUT ${MZPROBE_TEST_TIMEOUT})
