// What the POSIX host sets up at its start, each case in a forked child so
// that descriptors, signals and limits of the test process stay as they are.
#include <gtest/gtest.h>
#include <string.h>  // strsignal
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_host.h"
#include "tests/child_process.h"
#include "tests/scratch_dir.h"

namespace platform::posix {
namespace {

constexpr std::chrono::seconds child_timeout{10};
const char* const argv[] = {"mzprobe"};

bool is_null_device(int fd) {
  struct stat on_fd {};
  struct stat null_device {};
  return ::fstat(fd, &on_fd) == 0 && ::stat("/dev/null", &null_device) == 0 &&
         S_ISCHR(on_fd.st_mode) && on_fd.st_rdev == null_device.st_rdev;
}

TEST(HostStart, PutsTheNullDeviceOnEachClosedStandardDescriptor) {
  for (const int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const ChildEnd end = run_in_child(
        [closed] {
          ::close(closed);
          const PosixHost host(1, argv);
          return is_null_device(closed) ? 0 : 1;
        },
        child_timeout);
    EXPECT_EQ(end.exit_status, 0) << "descriptor " << closed;
  }
}

TEST(HostStart, AFileSizeLimitMakesWritesAndCutsFailInsteadOfEndingTheRun) {
  const ScratchDir dir;
  const std::string name = (dir / "limited").string();
  const ChildEnd end = run_in_child(
      [&name] {
        PosixHost host(1, argv);
        constexpr rlim_t limit = 4096;
        const rlimit low{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &low) != 0) {
          return 2;
        }
        std::uint16_t handle = 0;
        if (host.create(name.c_str(), 0, handle) != 0) {
          return 3;
        }
        std::uint32_t position = 0;
        if (host.move_pointer(handle, SeekOrigin::start, 2 * limit, position) != 0) {
          return 4;
        }
        std::uint16_t moved = 0;
        if (host.write(handle, nullptr, 0, moved) !=
            dos_error::disk_full) {  // a cut that lengthens
          return 5;
        }
        const std::uint8_t byte = 1;
        if (host.write(handle, &byte, 1, moved) != dos_error::disk_full) {
          return 6;
        }
        host.close(handle);
        return 0;
      },
      child_timeout);
  EXPECT_EQ(end.signal, 0) << ::strsignal(end.signal);
  EXPECT_EQ(end.exit_status, 0);
}

}  // namespace
}  // namespace platform::posix
