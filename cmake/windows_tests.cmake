# The Windows host's own tests, run under Wine: CTest starts each Windows test
# program through the toolchain's cross-compiling emulator. Included by
# CMakeLists.txt after the portable tests.

# The Windows host in the host suite, and its parts: the command tail, key
# records, error codes, and its files on scratch files.
add_executable(windows_tests
  platform/windows/command_tail_test.cpp
  platform/windows/console_keys_test.cpp
  platform/windows/host_errors_test.cpp
  platform/windows/host_start_test.cpp
  platform/windows/long_path_test.cpp
  platform/windows/windows_files_test.cpp
  platform/windows/windows_host_contract_test.cpp)
target_link_libraries(windows_tests PRIVATE host_contract_suite platform_native test_fixtures
                      GTest::gtest_main)
mzprobe_discover_tests(windows_tests)

# Programs that need a console: Wine gives one only to a process whose
# standard input is a terminal, so each runs whole on a pseudo-terminal.
add_executable(console_tests platform/windows/keyboard_test.cpp)
mzprobe_expose_headers(console_tests PRIVATE tests/windows)
target_link_libraries(console_tests PRIVATE test_fixtures platform_native GTest::gtest_main)
add_test(NAME WindowsKeyboardOnAConsole
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/run_on_console.sh $<TARGET_FILE:console_tests>)

# The built tool, run as a user runs it, with keys typed into its console.
add_executable(windows_e2e_tests tests/windows/manifest_test.cpp tests/windows/run_tool.cpp
                                 tests/windows/tool_runs_test.cpp)
target_compile_definitions(windows_e2e_tests PRIVATE MZPROBE_BINARY="$<TARGET_FILE_NAME:mzprobe>")
mzprobe_expose_headers(windows_e2e_tests PRIVATE tests/windows)
target_link_libraries(windows_e2e_tests PRIVATE test_fixtures GTest::gtest_main)
add_dependencies(windows_e2e_tests mzprobe)
add_test(NAME WindowsToolOnAConsole
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/run_on_console.sh
          $<TARGET_FILE:windows_e2e_tests>)
set_tests_properties(WindowsKeyboardOnAConsole WindowsToolOnAConsole
  PROPERTIES TIMEOUT ${MZPROBE_TEST_TIMEOUT})

# The Wine prefix that these tests and the zip's test run in is removed whole.
add_test(NAME WinePrefixLeavesNothingBehind
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/wine_prefix_test.sh)
# Wine makes its prefix first, which takes minutes on a slow machine.
set_tests_properties(WinePrefixLeavesNothingBehind PROPERTIES TIMEOUT 400)
