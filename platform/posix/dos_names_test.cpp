// DOS names resolved against a real directory tree.
#include "platform/posix/dos_names.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "tests/file_bytes.h"
#include "tests/scratch_dir.h"

// A failure armed in the calls that list a directory: the `fail_at`th call on
// the directory `path` (counted from 1) fails with `error`, as a listing on a
// failing disk or a network file system can. The two functions below stand
// in for the C library's in this program and pass every other call on.
struct ListingFault {
  std::string path;
  int fail_at = 0;
  int error = 0;
  int calls = 0;
  bool hit = false;
};
ListingFault listing_fault;

bool fails_now(int fd, bool reports_interruptions) {
  if (listing_fault.path.empty() || (listing_fault.error == EINTR && !reports_interruptions)) {
    return false;
  }
  char target[PATH_MAX];
  const ssize_t n =
      ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
  if (n <= 0 || std::string(target, static_cast<std::size_t>(n)) != listing_fault.path ||
      ++listing_fault.calls != listing_fault.fail_at) {
    return false;
  }
  listing_fault.hit = true;
  errno = listing_fault.error;
  return true;
}

extern "C" ssize_t getdents64(int fd, void* buffer, size_t length) noexcept {
  return fails_now(fd, true) ? -1 : ::syscall(SYS_getdents64, fd, buffer, length);
}

// readdir reports no interruption. (The C library gives the parameter a name
// reserved to itself.)
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" dirent* readdir(DIR* dir) {
  static const auto next = reinterpret_cast<dirent* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir"));
  return fails_now(::dirfd(dir), false) ? nullptr : next(dir);
}

namespace platform::posix {
namespace {

std::string upper_case(std::string name) {
  for (char& c : name) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

class DosNames : public ::testing::Test {
 protected:
  DosNames() {
    std::filesystem::create_directories(dir_ / "sub");
    std::filesystem::create_directories(dir_ / "two" / "Same");
    std::filesystem::create_directories(dir_ / "two" / "SAME");
    write_bytes(dir_ / "game.exe", {1});
    write_bytes(dir_ / "zeta.exe", {1});
    write_bytes(dir_ / "sub" / "prog.exe", {1});
    write_bytes(dir_ / "sub" / ".exe", {1});
    write_bytes(dir_ / "dup.exe", {1});
    write_bytes(dir_ / "Dup.exe", {1});
    write_bytes(dir_ / "two" / "SAME" / "x.exe", {1});
    write_bytes(dir_ / "prog.exe", {1});
    write_bytes(dir_ / "PROG.EXE", {1});
    write_bytes(dir_ / "noext", {1});
    write_bytes(dir_ / "both", {1});
    write_bytes(dir_ / "both.", {1});
    write_bytes(dir_ / "twin", {1});
    write_bytes(dir_ / "TWIN", {1});
  }
  ScratchDir dir_;
};

TEST_F(DosNames, ResolvesCaseBlindDropsALastDotAndKeepsAFinalSeparator) {
  struct Case {
    std::string name;  // below the scratch directory
    std::string path;  // what it resolves to, below the scratch directory
  };
  const Case cases[] = {
      {"/game.exe", "/game.exe"},   // as it stands
      {"/GAME.EXE", "/game.exe"},   // case-blind
      {"\\GAME.EXE", "/game.exe"},  // DOS separator
      {"/ZETA.EXE", "/zeta.exe"},   // z and a, the last and first letters
      {"\\SUB\\PROG.EXE", "/sub/prog.exe"},
      {"/SUB/../GAME.EXE", "/sub/../game.exe"},
      // A last component ending in one dot has an empty extension, as on DOS:
      // the entry without the dot, unless one is spelled with it.
      {"/NOEXT.", "/noext"},
      {"\\SUB\\PROG.EXE.", "/sub/prog.exe"},
      {"/BOTH.", "/both."},
      {"/BOTH", "/both"},
      // A separator at the end stays: the name stands for a directory.
      {"/SUB/", "/sub/"},
      {"\\SUB\\", "/sub/"},
      {"/game.exe/", "/game.exe/"},
      {"\\GAME.EXE\\", "/game.exe/"},
  };
  for (const Case& c : cases) {
    std::string path;
    errno = EIO;  // an earlier call's error is not the listing's
    EXPECT_EQ(resolve_dos_name(dir_.path().string() + c.name, path), 0) << c.name;
    EXPECT_EQ(path, dir_.path().string() + c.path) << c.name;
  }
}

TEST_F(DosNames, RefusesAmbiguousAndMissingNames) {
  struct Case {
    std::string name;
    DosError error;
  };
  const Case cases[] = {
      {"/DUP.EXE", ambiguous_name},
      {"/TWO\\same\\X.EXE", ambiguous_name},
      // Entries that differ only in case are ambiguous even when one of them
      // is spelled exactly as the name: the name's letters were upper-cased,
      // so which one was meant cannot be known.
      {"/PROG.EXE", ambiguous_name},
      {"/prog.exe", ambiguous_name},
      {"\\TWO\\SAME\\X.EXE", ambiguous_name},
      {"/TWIN.", ambiguous_name},
      // Only one dot is dropped, and only the dot.
      {"/NOEXT..", dos_error::file_not_found},
      {"/BOTH..", dos_error::file_not_found},  // not "both."
      // Every letter counts, the first among them.
      {"/XAME.EXE", dos_error::file_not_found},
      {"/GAME.EXX", dos_error::file_not_found},
      {"/GAME.", dos_error::file_not_found},
      {"/SUB./PROG.EXE", dos_error::path_not_found},
      {"/NONE.EXE", dos_error::file_not_found},
      {"/NONE/GAME.EXE", dos_error::path_not_found},
      {"\\NONE\\", dos_error::path_not_found},
      {"/GAME.EXE/X", dos_error::path_not_found},
      // One letter off at either end, or one too few or too many: every
      // letter of a component counts, the first and the last among them.
      {"/XAME.EXE", dos_error::file_not_found},
      {"/GAME.EXF", dos_error::file_not_found},
      {"/GAME.EX", dos_error::file_not_found},
      {"/GAME.EXEX", dos_error::file_not_found},
      {"/AME.EXE", dos_error::file_not_found},
      {"\\XUB\\PROG.EXE", dos_error::path_not_found},
      {"\\SUB\\XROG.EXE", dos_error::file_not_found},
      // A directory's name completed by ".EXE": DOS has no file without a base
      // name, so the hidden host file is not taken for one.
      {"/SUB/.EXE", dos_error::file_not_found},
      {"\\SUB\\.EXE", dos_error::file_not_found},
      {"/sub/.exe", dos_error::file_not_found},
  };
  for (const Case& c : cases) {
    std::string path = "untouched";
    EXPECT_EQ(resolve_dos_name(dir_.path().string() + c.name, path), c.error) << c.name;
    EXPECT_EQ(path, "untouched");
  }
}

// A name is looked up from the root when it begins with either separator,
// and from the current directory otherwise, as `mzprobe game.exe` names it.
TEST_F(DosNames, ResolvesFromTheRootOrTheCurrentDirectory) {
  std::string dos_spelling = upper_case(std::filesystem::canonical(dir_.path()).string());
  std::replace(dos_spelling.begin(), dos_spelling.end(), '/', '\\');
  std::string path;
  ASSERT_EQ(resolve_dos_name(dos_spelling + "\\GAME.EXE", path), 0) << dos_spelling;
  EXPECT_EQ(path, std::filesystem::canonical(dir_.path()).string() + "/game.exe");

  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  const DosError relative = resolve_dos_name("SUB\\PROG.EXE", path);
  std::filesystem::current_path(before);
  EXPECT_EQ(relative, 0);
  EXPECT_EQ(path, "sub/prog.exe");
}

// Whether thread `tid` of this process waits in an openat call.
bool waits_in_open(pid_t tid) {
  std::ifstream syscall_file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string number;
  syscall_file >> number;
  return number == std::to_string(SYS_openat);
}

// Only directories are listed: a FIFO on the way is never opened, since that
// would let a program waiting to write into it go on (and opening a device
// can act on the device).
TEST_F(DosNames, OpensNothingOnTheWayThatIsNoDirectory) {
  const std::filesystem::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<pid_t> writer_tid{0};
  std::promise<int> opened;
  std::future<int> writer_fd = opened.get_future();
  std::thread writer([&] {
    writer_tid = ::gettid();
    opened.set_value(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((writer_tid == 0 || !waits_in_open(writer_tid)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool writer_waits = waits_in_open(writer_tid);

  std::string path = "untouched";
  EXPECT_EQ(resolve_dos_name(dir_.path().string() + "/PIPE/X.EXE", path),
            dos_error::path_not_found);
  EXPECT_EQ(path, "untouched");
  const bool released =
      writer_fd.wait_for(std::chrono::milliseconds(500)) == std::future_status::ready;

  // Lets the writer go, whatever happened.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int written = writer_fd.get();
  writer.join();
  ::close(reader);
  ::close(written);
  ASSERT_TRUE(writer_waits) << "the writer never came to wait in its open";
  EXPECT_FALSE(released) << "the lookup opened the FIFO";
}

// A listing that fails part way gives its failure, not a match among the
// entries it gave before: a twin may be among those it did not give.
TEST_F(DosNames, AListingThatFailsPartWayGivesItsError) {
  listing_fault = {
      .path = std::filesystem::canonical(dir_.path()).string(), .fail_at = 2, .error = EIO};
  std::string path = "untouched";
  const DosError error = resolve_dos_name(dir_.path().string() + "/GAME.EXE", path);
  const bool hit = listing_fault.hit;
  listing_fault = {};
  ASSERT_TRUE(hit) << "the listing made no second call";
  EXPECT_EQ(error, dos_error::general_failure);
  EXPECT_EQ(path, "untouched");
}

// A listing call cut short by a signal is made again.
TEST_F(DosNames, AListingCallThatASignalCutShortIsMadeAgain) {
  listing_fault = {
      .path = std::filesystem::canonical(dir_.path()).string(), .fail_at = 1, .error = EINTR};
  std::string path;
  const DosError error = resolve_dos_name(dir_.path().string() + "/GAME.EXE", path);
  const bool hit = listing_fault.hit;
  listing_fault = {};
  if (!hit) {
    GTEST_SKIP() << "listed by readdir, which reports no interruption";
  }
  EXPECT_EQ(error, 0);
  EXPECT_EQ(path, dir_.path().string() + "/game.exe");
}

// A directory too large to be listed in one call: every entry is found, and
// twins are told apart wherever in the listing they come.
TEST(DosNamesInALargeDirectory, FindsEveryEntryAndEveryTwin) {
  const ScratchDir dir;
  constexpr int entries = 600;  // about 40 KiB of records
  const auto name_of = [](int i) {
    return "entry_with_a_name_long_enough_to_fill_the_listing_" + std::to_string(i);
  };
  for (int i = 0; i < entries; ++i) {
    write_bytes(dir / name_of(i), {1});
  }
  write_bytes(dir / "TWIN", {1});
  write_bytes(dir / "twin", {1});
  for (int i = 0; i < entries; ++i) {
    const std::string upper = upper_case(name_of(i));
    std::string path;
    ASSERT_EQ(resolve_dos_name(dir.path().string() + "/" + upper, path), 0) << upper;
    EXPECT_EQ(path, (dir / name_of(i)).string());
  }
  std::string path;
  EXPECT_EQ(resolve_dos_name(dir.path().string() + "/TWIN", path), ambiguous_name);
}

// Entries come a few dozen to each getdents64 call, and a name made long
// before its twin comes in another call than the twin: always where the
// listing keeps the order of making (tmpfs), for most pairs where it hashes
// the names (ext4). The lookup still sees both, whichever comes first.
TEST(DosNamesInALargeDirectory, RefusesANameWhoseTwinComesInAnotherCall) {
  const ScratchDir dir;
  constexpr int entries = 300;
  const auto name_of = [](int i) { return "entry_" + std::to_string(i); };
  for (int i = 0; i < entries; ++i) {
    write_bytes(dir / name_of(i), {1});
  }
  for (int i = 1; i < entries; i += 2) {
    write_bytes(dir / upper_case(name_of(i)), {1});
  }
  for (int i = 0; i < entries; ++i) {
    const bool twinned = i % 2 == 1;
    for (const std::string& name : {name_of(i), upper_case(name_of(i))}) {
      std::string path = "untouched";
      EXPECT_EQ(resolve_dos_name(dir.path().string() + "/" + name, path),
                twinned ? ambiguous_name : DosError{0})
          << name;
      EXPECT_EQ(path, twinned ? "untouched" : (dir / name_of(i)).string()) << name;
    }
  }
}

}  // namespace
}  // namespace platform::posix
