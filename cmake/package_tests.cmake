# The tests of what is shipped, labelled `package`: `ctest --preset package`
# runs them after `cmake --workflow --preset deb` and `--preset zip`. Only the
# static release tree makes the .deb.
if(NOT MZPROBE_DEB_FILE)
  return()
endif()
set(MZPROBE_WINDOWS_ZIP
    ${CMAKE_SOURCE_DIR}/build/windows-release/mzprobe-${PROJECT_VERSION}-windows-x64.zip
    CACHE FILEPATH "The Windows zip the package tests examine")

add_test(NAME DebPackageInstallsAWorkingTool
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/deb_package_test.sh
          ${MZPROBE_DEB_FILE} ${CMAKE_CURRENT_SOURCE_DIR}/samples/HELLO.EXE)
add_test(NAME WindowsZipHoldsAWorkingTool
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/zip_package_test.sh
          ${MZPROBE_WINDOWS_ZIP} ${CMAKE_CURRENT_SOURCE_DIR}/samples/HELLO.EXE)
set_tests_properties(DebPackageInstallsAWorkingTool PROPERTIES LABELS package TIMEOUT 60)
# Wine makes its prefix first, which takes minutes on a slow machine.
set_tests_properties(WindowsZipHoldsAWorkingTool PROPERTIES LABELS package TIMEOUT 400)
