// Windows error codes turned into DOS error numbers.
#include "platform/windows/host_errors.h"

#include <gtest/gtest.h>

namespace platform::windows {
namespace {

TEST(WindowsHostErrors, BecomeTheDosNumberOfTheirMeaning) {
  const struct {
    DWORD windows;
    DosError dos;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, dos_error::file_not_found},
      {ERROR_PATH_NOT_FOUND, dos_error::path_not_found},
      {ERROR_SHARING_VIOLATION, dos_error::sharing_violation},
      // Windows' own numbers for what DOS numbers otherwise.
      {ERROR_NEGATIVE_SEEK, dos_error::seek_error},
      {ERROR_DISK_FULL, dos_error::disk_full},
      {ERROR_FILE_TOO_LARGE, dos_error::disk_full},
      {ERROR_FILENAME_EXCED_RANGE, dos_error::path_not_found},
      // No DOS meaning, or no code at all.
      {ERROR_NOT_SUPPORTED, dos_error::general_failure},
      {ERROR_INVALID_PARAMETER, dos_error::general_failure},
      {0, dos_error::general_failure},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_error_from_windows(c.windows), c.dos) << c.windows;
  }
}

}  // namespace
}  // namespace platform::windows
