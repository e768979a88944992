// What the Windows host sets up at its start: the error mode that keeps
// Windows' message boxes away, and the null device on each standard handle
// that is no open handle, so that no file opened later can take its number.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/windows/windows_host.h"
#include "tests/file_bytes.h"
#include "tests/scratch_dir.h"

namespace platform::windows {
namespace {

constexpr std::array<DWORD, 3> standard_handles = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                                   STD_ERROR_HANDLE};

// Each case sets the standard handles for the host it makes; the ones found
// are put back afterwards, and any the host opened in their place closed.
class HostStart : public ::testing::Test {
 protected:
  HostStart() {
    for (std::size_t i = 0; i < standard_handles.size(); ++i) {
      found_[i] = ::GetStdHandle(standard_handles[i]);
    }
  }
  ~HostStart() override {
    for (std::size_t i = 0; i < standard_handles.size(); ++i) {
      const HANDLE now = ::GetStdHandle(standard_handles[i]);
      ::SetStdHandle(standard_handles[i], found_[i]);
      if (now != found_[i] && now != stale_ && now != INVALID_HANDLE_VALUE && now != nullptr) {
        ::CloseHandle(now);
      }
    }
  }

  // The number of a handle that was open a moment ago and is not any more.
  HANDLE stale_handle() {
    const HANDLE file = ::CreateFileW((dir_.path() / "gone").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);
    stale_ = file;
    return file;
  }

  ScratchDir dir_;
  std::array<HANDLE, 3> found_{};
  HANDLE stale_ = nullptr;
};

bool is_null_device(HANDLE handle) {
  DWORD mode = 0;
  return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode) == 0;
}

TEST_F(HostStart, PutsTheNullDeviceOnEachStaleStandardHandle) {
  for (const DWORD which : standard_handles) {
    ::SetStdHandle(which, stale_handle());
    const WindowsHost host(L"mzprobe");
    EXPECT_TRUE(is_null_device(::GetStdHandle(which))) << "standard handle " << which;
  }
}

TEST_F(HostStart, WritesNoConsoleLineIntoAFileThatTookAStaleOutputsNumber) {
  const std::vector<std::uint8_t> bytes = counting_bytes(600);
  write_bytes(dir_ / "prog.exe", bytes);
  ::SetStdHandle(STD_OUTPUT_HANDLE, stale_handle());
  WindowsHost host(L"mzprobe");
  std::uint16_t handle = 0;
  ASSERT_EQ(host.open((dir_ / "prog.exe").string().c_str(),
                      open_mode::make(open_mode::read_write, open_mode::deny_write), handle),
            0);
  host.console_write("PROG.EXE\r\n   Size is ok\r\n");
  host.close(handle);
  EXPECT_EQ(read_bytes(dir_ / "prog.exe"), bytes);
}

TEST_F(HostStart, LeavesOpenAndAbsentStandardHandlesAsTheyAre) {
  const HANDLE file = ::CreateFileW((dir_.path() / "out").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  for (const HANDLE handle : {file, HANDLE{nullptr}, INVALID_HANDLE_VALUE}) {
    ::SetStdHandle(STD_OUTPUT_HANDLE, handle);
    const WindowsHost host(L"mzprobe");
    EXPECT_EQ(::GetStdHandle(STD_OUTPUT_HANDLE), handle);
  }
  ::SetStdHandle(STD_OUTPUT_HANDLE, file);
  WindowsHost host(L"mzprobe");
  host.console_write("PROG.EXE\r\n");
  ::CloseHandle(file);
  const std::vector<std::uint8_t> written = read_bytes(dir_ / "out");
  EXPECT_EQ(std::string(written.begin(), written.end()), "PROG.EXE\r\n");
}

TEST(HostErrorMode, AddsFailingCriticalErrorsToTheModeFound) {
  const UINT found = ::SetErrorMode(SEM_NOGPFAULTERRORBOX);
  { const WindowsHost host(L"mzprobe"); }
  EXPECT_EQ(::GetErrorMode(), UINT{SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS});
  ::SetErrorMode(found);
}

}  // namespace
}  // namespace platform::windows
