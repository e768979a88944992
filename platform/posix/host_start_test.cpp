// What the POSIX host sets up at its start, each case in a forked child so
// that descriptors, signals and limits of the test process stay as they are.
#include <gtest/gtest.h>
#include <string.h>  // strsignal
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

TEST(HostStart, TheCommandTailIsTheArgumentsJoinedByBlanksEndedByACarriageReturn) {
  struct Case {
    std::vector<const char*> argv;
    std::string tail;
  };
  const Case cases[] = {
      {{"mzprobe"}, "\r"},
      {{"mzprobe", "prog"}, "prog\r"},
      {{"mzprobe", "  prog  ", "x"}, "  prog   x\r"},
      {{"mzprobe", "", "a b"}, " a b\r"},
  };
  for (const Case& c : cases) {
    PosixHost host(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(host.command_tail(), c.tail) << c.argv.size();
  }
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

constexpr rlim_t size_limit = 4096;

// Runs `body` in a child on a new file `path` of a host whose files may not
// grow past size_limit bytes. The child's status is what `body` gives; 2 when
// the limit or the file cannot be had.
ChildEnd run_under_size_limit(const std::string& path,
                              const std::function<int(PosixHost&, std::uint16_t)>& body) {
  return run_in_child(
      [&] {
        PosixHost host(1, argv);
        const rlimit low{size_limit, size_limit};
        std::uint16_t handle = 0;
        if (::setrlimit(RLIMIT_FSIZE, &low) != 0 || host.create(path.c_str(), 0, handle) != 0) {
          return 2;
        }
        const int status = body(host, handle);
        host.close(handle);
        return status;
      },
      child_timeout);
}

TEST(HostStart, AFileSizeLimitMakesWritesAndCutsFailInsteadOfEndingTheRun) {
  const ScratchDir dir;
  const ChildEnd end = run_under_size_limit((dir / "limited").string(), [](PosixHost& host,
                                                                           std::uint16_t handle) {
    std::uint32_t position = 0;
    if (host.move_pointer(handle, SeekOrigin::start, 2 * size_limit, position) != 0) {
      return 4;
    }
    std::uint16_t moved = 0;
    if (host.write(handle, nullptr, 0, moved) != dos_error::disk_full) {  // a cut that lengthens
      return 5;
    }
    const std::uint8_t byte = 1;
    if (host.write(handle, &byte, 1, moved) != dos_error::disk_full) {
      return 6;
    }
    return 0;
  });
  EXPECT_EQ(end.signal, 0) << ::strsignal(end.signal);
  EXPECT_EQ(end.exit_status, 0);
}

// A write that the limit stops part way has still written what it wrote: it
// is a short write, as DOS shows a full disk, not a failure that hides the
// bytes now in the file.
TEST(HostStart, AWriteThatAFileSizeLimitStopsPartWayIsAShortWrite) {
  const ScratchDir dir;
  const ChildEnd end =
      run_under_size_limit((dir / "limited").string(), [](PosixHost& host, std::uint16_t handle) {
        const std::uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        std::uint16_t moved = 0;
        std::uint32_t position = 0;
        for (const std::uint16_t room : {std::uint16_t{4}, std::uint16_t{1}}) {
          const auto at = static_cast<std::int32_t>(size_limit - room);
          if (host.move_pointer(handle, SeekOrigin::start, at, position) != 0) {
            return 3;
          }
          if (host.write(handle, bytes, sizeof bytes, moved) != 0 || moved != room) {
            return 4;
          }
          if (host.move_pointer(handle, SeekOrigin::current, 0, position) != 0 ||
              position != size_limit) {
            return 5;
          }
        }
        if (host.write(handle, bytes, sizeof bytes, moved) != dos_error::disk_full) {
          return 6;  // nothing more fits: that is a failure
        }
        return 0;
      });
  EXPECT_EQ(end.signal, 0) << ::strsignal(end.signal);
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "limited"), size_limit);
}

}  // namespace
}  // namespace platform::posix
