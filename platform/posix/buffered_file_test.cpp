// The POSIX host's read-ahead against a host read that fails on chosen bytes:
// every call must come out as it would with no read-ahead, where each read is
// one host read at the file pointer and the pointer is the descriptor's own.
#include "platform/posix/buffered_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/child_process.h"
#include "tests/file_bytes.h"
#include "tests/scratch_dir.h"

namespace platform::posix {
namespace {

// BufferedFile's read-ahead, for placing bad bytes against it.
constexpr auto window = static_cast<off_t>(BufferedFile::window_size);
constexpr auto direct = static_cast<std::size_t>(BufferedFile::direct_read_size);

// How the host's read treats the bad bytes.
enum class Failure {
  whole_read,   // a read that touches them fails
  like_a_disk,  // a read gives the good bytes before them; one that starts on them fails
};

// The bad bytes, [begin, end), and how reads fail on them. The fake read is a
// plain function, as the system's is, so it finds them here; the fixture
// resets them for each test.
struct BadBytes {
  off_t begin = 0;
  off_t end = 0;
  Failure failure = Failure::whole_read;
};
BadBytes bad;
// While set, a signal interrupts every other host read before it moves a byte.
bool interrupting = false;
bool interrupt_next = true;
// Host reads that got past the interruption.
int host_reads = 0;

// Whether a read of `count` bytes at `at` gets past the bad bytes: false, with
// errno EIO, when it fails on them; true when it reads, with `count` cut to
// the bytes before them where a disk stops there.
bool passes_bad_bytes(off_t at, std::size_t& count) {
  if (at < bad.end && at + static_cast<off_t>(count) > bad.begin) {
    if (bad.failure == Failure::whole_read || at >= bad.begin) {
      errno = EIO;
      return false;
    }
    count = static_cast<std::size_t>(bad.begin - at);
  }
  return true;
}

// The host read BufferedFile is given: at the place it names.
ssize_t faulty_pread(int fd, void* buffer, std::size_t count, off_t at) {
  if (interrupting && std::exchange(interrupt_next, !interrupt_next)) {
    errno = EINTR;
    return -1;
  }
  ++host_reads;
  return passes_bad_bytes(at, count) ? ::pread(fd, buffer, count, at) : -1;
}

// The read with no read-ahead: at the descriptor's offset, which it advances.
ssize_t faulty_read(int fd, void* buffer, std::size_t count) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  return at >= 0 && passes_bad_bytes(at, count) ? ::read(fd, buffer, count) : -1;
}

HostError last_error() { return errno; }

// The same bytes for the same seed, so that every run checks the same files.
std::vector<std::uint8_t> random_bytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> bytes(count);
  std::generate(bytes.begin(), bytes.end(),
                [&] { return static_cast<std::uint8_t>(byte(random)); });
  return bytes;
}

// A file that failed to open would fail every call alike on both sides.
HostFile open_read_write(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  return HostFile(fd);
}

template <typename Got, typename Expected>
::testing::AssertionResult mismatch(const char* what, Got got, Expected expected) {
  return ::testing::AssertionFailure() << what << " " << got << ", with no read-ahead " << expected;
}

// The same bytes in two files: one read through BufferedFile, the other with
// no read-ahead, each read one host read at the file pointer, and moved with
// lseek. Every step is done on both and must come out the same: the error,
// the count, the bytes and the file pointer after it, a refused move included.
class TwinFiles {
 public:
  explicit TwinFiles(const std::vector<std::uint8_t>& bytes) {
    write_bytes(dir_ / "buffered", bytes);
    write_bytes(dir_ / "plain", bytes);
    buffered_ = BufferedFile(open_read_write(dir_ / "buffered"), faulty_pread);
    plain_ = open_read_write(dir_ / "plain");
  }

  ::testing::AssertionResult seek(off_t offset, int whence) {
    off_t position = 0;
    const HostError error = buffered_.seek(offset, whence, position);
    // A whence that lseek refuses is one of the moves compared.
    // cppcheck-suppress invalidFunctionArg
    const off_t plain_position = ::lseek(plain_.get(), offset, whence);
    const HostError plain_error = plain_position < 0 ? last_error() : HostError{0};
    if (error != plain_error) {
      return mismatch("seek error", error, plain_error);
    }
    if (error == 0 && position != plain_position) {
      return mismatch("file pointer", position, plain_position);
    }
    return error == 0 ? ::testing::AssertionSuccess() : same_file_pointer();
  }

  ::testing::AssertionResult read(std::size_t count) {
    std::vector<std::uint8_t> got(count);
    std::size_t moved = 0;
    const HostError error = buffered_.read(got.data(), count, moved);
    std::vector<std::uint8_t> expected(count);
    const ssize_t plain_moved = faulty_read(plain_.get(), expected.data(), count);
    const HostError plain_error = plain_moved < 0 ? last_error() : HostError{0};
    if (error != plain_error) {
      return mismatch("read error", error, plain_error);
    }
    if (error == 0) {
      if (moved != static_cast<std::size_t>(plain_moved)) {
        return mismatch("bytes read", moved, plain_moved);
      }
      if (!std::equal(got.begin(), got.begin() + plain_moved, expected.begin())) {
        return ::testing::AssertionFailure() << "other bytes read";
      }
    }
    return same_file_pointer();
  }

  ::testing::AssertionResult write(const std::vector<std::uint8_t>& bytes) {
    std::size_t moved = 0;
    const HostError error = buffered_.write(bytes.data(), bytes.size(), moved);
    const ssize_t plain_moved = ::write(plain_.get(), bytes.data(), bytes.size());
    if (error != 0 || moved != bytes.size() || plain_moved != static_cast<ssize_t>(bytes.size())) {
      return mismatch("write", error, plain_moved);
    }
    return same_file_pointer();
  }

  ::testing::AssertionResult truncate_here() {
    const HostError error = buffered_.truncate_here();
    const off_t here = ::lseek(plain_.get(), 0, SEEK_CUR);
    if (error != 0 || here < 0 || ::ftruncate(plain_.get(), here) != 0) {
      return mismatch("truncation", error, here);
    }
    return same_file_pointer();
  }

  // Another program sets both files' length, through descriptors of its own.
  ::testing::AssertionResult set_length_elsewhere(off_t length) {
    for (const char* name : {"buffered", "plain"}) {
      const HostFile other = open_read_write(dir_ / name);
      if (::ftruncate(other.get(), length) != 0) {
        return ::testing::AssertionFailure() << "no other program could cut " << name;
      }
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult same_contents() {
    if (read_bytes(dir_ / "buffered") != read_bytes(dir_ / "plain")) {
      return ::testing::AssertionFailure() << "the files differ";
    }
    return ::testing::AssertionSuccess();
  }

 private:
  ::testing::AssertionResult same_file_pointer() { return seek(0, SEEK_CUR); }

  ScratchDir dir_;
  BufferedFile buffered_;
  HostFile plain_;
};

class ReadAhead : public ::testing::Test {
 protected:
  ReadAhead() {
    bad = {};
    interrupting = false;
    interrupt_next = true;
    host_reads = 0;
  }

  // Writes the contents to a file in the scratch directory and opens it to be
  // read through the fake.
  BufferedFile open_contents() {
    write_bytes(dir_ / "prog.exe", contents_);
    return BufferedFile(open_read_write(dir_ / "prog.exe"), faulty_pread);
  }

  static constexpr std::size_t file_size = 150000;
  const std::vector<std::uint8_t> contents_ = random_bytes(file_size, 1);
  ScratchDir dir_;
};

// The header is 6 bytes at 0; bad bytes further into the window that reading
// it fills must not fail it. The fill is one host read: when it fails, the
// header is read on its own.
TEST_F(ReadAhead, TheHeaderReadsDespiteBadBytesLaterInTheWindow) {
  struct Case {
    Failure failure;
    int host_reads;
  };
  for (const Case c : {Case{Failure::whole_read, 2}, Case{Failure::like_a_disk, 1}}) {
    SCOPED_TRACE(c.failure == Failure::whole_read ? "whole read fails" : "fails like a disk");
    bad = {20000, 20001, c.failure};
    host_reads = 0;
    BufferedFile file = open_contents();
    std::uint8_t header[6] = {};
    std::size_t moved = 0;
    ASSERT_EQ(file.read(header, sizeof header, moved), 0);
    ASSERT_EQ(moved, sizeof header);
    EXPECT_TRUE(std::equal(header, header + 6, contents_.begin()));
    EXPECT_EQ(host_reads, c.host_reads);
  }
}

// A disk gives the bytes before bad ones: the fill keeps them, and reads among
// them cost no further host read.
TEST_F(ReadAhead, BytesBeforeBadOnesStayReadAhead) {
  bad = {20000, 20001, Failure::like_a_disk};
  BufferedFile file = open_contents();
  std::uint8_t header[6] = {};
  std::size_t moved = 0;
  ASSERT_EQ(file.read(header, sizeof header, moved), 0);
  host_reads = 0;
  for (off_t at = 0; at < 20000; at += 997) {
    off_t position = 0;
    ASSERT_EQ(file.seek(at, SEEK_SET, position), 0);
    std::uint8_t byte = 0;
    ASSERT_EQ(file.read(&byte, 1, moved), 0);
    ASSERT_EQ(moved, 1u);
    EXPECT_EQ(byte, contents_[static_cast<std::size_t>(at)]) << at;
  }
  EXPECT_EQ(host_reads, 0);
}

// A read that runs past the end of the window keeps the bytes not yet read
// at the front of the next window and fills the rest with one host read:
// the bytes come out right, and every read inside the new window is served
// from it, up to its own end.
TEST_F(ReadAhead, AReadAcrossTheWindowsEndIsOneHostReadThatFillsTheNextWindow) {
  BufferedFile file = open_contents();
  const auto read_at = [&](off_t at, std::size_t count) {
    off_t position = 0;
    EXPECT_EQ(file.seek(at, SEEK_SET, position), 0) << at;
    std::vector<std::uint8_t> got(count);
    std::size_t moved = 0;
    EXPECT_EQ(file.read(got.data(), count, moved), 0) << at;
    EXPECT_EQ(moved, count) << at;
    const auto from = contents_.begin() + at;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), from)) << "the bytes from " << at;
  };
  read_at(0, 6);
  ASSERT_EQ(host_reads, 1);
  read_at(window - 8, 20);  // 8 bytes left in the window, 12 past it
  EXPECT_EQ(host_reads, 2);
  const off_t next_window_end = 2 * window - 8;
  for (off_t at = window - 8; at + 512 <= next_window_end; at += 4093) {
    read_at(at, 512);
  }
  read_at(next_window_end - 512, 512);
  EXPECT_EQ(host_reads, 2) << "the next window holds all of these";
  read_at(next_window_end - 4, 8);
  EXPECT_EQ(host_reads, 3);
}

// A write or a cut after a read ahead is made at the file pointer, not where
// the fill ended; a place of 0 is a place like any other, whatever an earlier
// failure left in errno.
TEST_F(ReadAhead, AWriteOrCutAtTheFirstByteAfterAReadAheadSucceeds) {
  for (const bool cut : {false, true}) {
    TwinFiles files(contents_);
    ASSERT_TRUE(files.read(100)) << cut;
    ASSERT_TRUE(files.seek(0, SEEK_SET)) << cut;
    errno = EIO;
    ASSERT_TRUE(cut ? files.truncate_here() : files.write({1, 2, 3})) << cut;
    ASSERT_TRUE(files.read(10)) << cut;
    EXPECT_TRUE(files.same_contents()) << cut;
  }
}

// With no memory for a window, nothing is read ahead: each read goes to the
// host as it is and still gives its bytes. In a child, whose address space is
// held to what it already uses (and a little stack).
TEST_F(ReadAhead, WithNoMemoryForAWindowEachReadGoesToTheHost) {
  // The first file to read ahead is lent the program's own window, which
  // needs no memory; this one must map its own.
  BufferedFile holder = open_contents();
  BufferedFile file = open_contents();
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  ASSERT_GT(pages, 0u);
  const auto in_use = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  const ChildEnd end = run_in_child(
      [&] {
        constexpr rlim_t stack_room = rlim_t{16} * 1024;
        const rlimit held{in_use + stack_room, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &held) != 0) {
          return 1;
        }
        std::uint8_t first = 0;
        std::size_t first_moved = 0;
        if (holder.read(&first, 1, first_moved) != 0 || first_moved != 1) {
          return 2;
        }
        host_reads = 0;
        for (const off_t at : {off_t{0}, off_t{6}, window + 3}) {
          off_t position = 0;
          std::uint8_t got[6] = {};
          std::size_t moved = 0;
          if (file.seek(at, SEEK_SET, position) != 0 || file.read(got, sizeof got, moved) != 0 ||
              moved != sizeof got || !std::equal(got, got + moved, contents_.begin() + at)) {
            return 2;
          }
        }
        return host_reads == 3 ? 0 : 3;
      },
      std::chrono::seconds(10));
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exit_status, 0)
      << "1: no limit, 2: a read gave other bytes, 3: not one host read each";
}

// A read of nothing reads nothing from the host, with a window held or none.
TEST_F(ReadAhead, AReadOfNothingCostsNoHostRead) {
  BufferedFile file = open_contents();
  std::uint8_t byte = 0xEE;
  for (const off_t at : {off_t{0}, window + 100, off_t{6}}) {
    off_t position = 0;
    ASSERT_EQ(file.seek(at, SEEK_SET, position), 0);
    host_reads = 0;
    std::size_t moved = 99;
    ASSERT_EQ(file.read(&byte, 0, moved), 0) << at;
    EXPECT_EQ(moved, 0u) << at;
    EXPECT_EQ(host_reads, 0) << at;
    ASSERT_EQ(file.read(&byte, 1, moved), 0) << at;
    EXPECT_EQ(byte, contents_[static_cast<std::size_t>(at)]) << at;
    host_reads = 0;
    ASSERT_EQ(file.read(&byte, 0, moved), 0) << at << ", a window held";
    EXPECT_EQ(moved, 0u) << at << ", a window held";
    EXPECT_EQ(host_reads, 0) << at << ", a window held";
  }
}

// A fill that comes back short (the end of the file) is kept as it is: it is
// not read again, there or at the end.
TEST_F(ReadAhead, AShortFillIsNotFollowedByAnotherRead) {
  BufferedFile file = open_contents();
  const auto end = static_cast<off_t>(file_size);
  struct Case {
    off_t at;
    std::size_t count;
    std::size_t moved;
  };
  for (const Case c : {Case{end - 10, 6, 6}, Case{end - 4, 6, 4}, Case{end, 6, 0}}) {
    off_t position = 0;
    ASSERT_EQ(file.seek(c.at, SEEK_SET, position), 0);
    host_reads = 0;
    std::uint8_t got[6] = {};
    std::size_t moved = 99;
    ASSERT_EQ(file.read(got, c.count, moved), 0) << c.at;
    EXPECT_EQ(moved, c.moved) << c.at;
    EXPECT_TRUE(std::equal(got, got + moved, contents_.begin() + c.at)) << c.at;
    EXPECT_LE(host_reads, 1) << c.at;
  }
}

// Reads around bad bytes placed against the requests and the windows.
TEST_F(ReadAhead, ReadsAroundBadBytesComeOutAsWithNoReadAhead) {
  constexpr off_t carry_on = -1;  // no seek: the read starts where the last one ended
  struct Step {
    off_t seek_to;
    std::size_t count;
  };
  struct Case {
    const char* what;
    off_t bad_begin;
    off_t bad_end;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"in the first window, after the header",
       20000,
       20512,
       {{0, 6}, {carry_on, 26}, {19000, 1000}, {19990, 20}, {carry_on, 6}, {20512, 6}}},
      {"just past a requested range", 600, 601, {{0, 600}, {carry_on, 1}, {carry_on, 1}, {601, 6}}},
      {"on a window boundary",
       window,
       window + 1,
       {{0, 6}, {window - 8, 8}, {window - 8, 20}, {carry_on, 20}, {window + 1, 100}}},
      {"at the start of the file", 0, 512, {{0, 6}, {512, 6}, {100, 6}, {500, 100}}},
      {"in the second window",
       window + 7232,
       window + 7233,
       {{0, 6}, {window - 800, 8000}, {carry_on, 6}, {window + 7231, 2}, {window + 7233, 6}}},
      {"past a read larger than a window",
       window + 17232,
       window + 17233,
       {{0, window + 7232},
        {carry_on, 2 * window - 1},
        {0, 6},
        {carry_on, window + 17226},
        {carry_on, 1}}},
      {"just past a large read that the window held",
       6 + direct + 100,
       6 + direct + 101,
       {{0, 6}, {carry_on, direct}, {carry_on, 100}, {carry_on, 1}, {carry_on, 6}}},
      {"ending a short read, then read again from before it",
       1000,
       1001,
       {{0, 6}, {500, 600}, {0, 1000}, {0, 1001}, {carry_on, 1}}},
  };
  const auto run = [this](const Case& c) {
    TwinFiles files(contents_);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.seek_to != carry_on) {
        ASSERT_TRUE(files.seek(step.seek_to, SEEK_SET)) << "step " << i;
      }
      ASSERT_TRUE(files.read(step.count)) << "step " << i;
    }
  };
  for (const Case& c : cases) {
    for (const Failure failure : {Failure::whole_read, Failure::like_a_disk}) {
      SCOPED_TRACE(std::string("bad bytes ") + c.what +
                   (failure == Failure::whole_read ? ", whole read fails" : ", fails like a disk"));
      bad = {c.bad_begin, c.bad_end, failure};
      run(c);
    }
  }
}

// Steps where the file pointer alone decides what comes out: moves past the
// end, before the start and past the largest off_t, from an end that another
// program moved, and into and out of the window, with reads across its edge.
TEST_F(ReadAhead, EveryMoveOfThePointerComesOutAsWithLseek) {
  enum class Do { seek_set, seek_cur, seek_end, seek_bad_whence, read, write, cut, set_length };
  struct Step {
    Do what;
    off_t n = 0;  // the offset, the count, or the length another program sets
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const auto end = static_cast<off_t>(file_size);
  constexpr off_t most = std::numeric_limits<off_t>::max();
  constexpr off_t least = std::numeric_limits<off_t>::min();
  const Case cases[] = {
      {"past the end a read gives nothing and a write leaves a hole",
       {{Do::read, 6},
        {Do::seek_set, end + 5000},
        {Do::read, 10},
        {Do::write, 20},
        {Do::read, 10},
        {Do::seek_set, end - 10},
        {Do::read, 6000},
        {Do::seek_cur, -30},
        {Do::read, 40}}},
      {"a cut past the end lengthens the file",
       {{Do::read, 6},
        {Do::seek_end, 3000},
        {Do::cut},
        {Do::seek_end, 0},
        {Do::seek_set, end - 4},
        {Do::read, 3010}}},
      {"a move before the start is refused and moves nothing",
       {{Do::read, 6},
        {Do::seek_set, -1},
        {Do::read, 6},
        {Do::seek_cur, -13},
        {Do::read, 6},
        {Do::seek_end, -end - 1},
        {Do::read, 6},
        {Do::seek_cur, least},
        {Do::seek_end, least},
        {Do::read, 6},
        {Do::write, 3}}},
      {"a move past the largest off_t is refused and moves nothing",
       {{Do::read, 6},
        {Do::seek_cur, most},
        {Do::read, 6},
        {Do::seek_end, most},
        {Do::read, 6},
        {Do::seek_bad_whence, 0},
        {Do::read, 6}}},
      {"from an end that another program moved",
       {{Do::read, 6},
        {Do::set_length, 1000},
        {Do::seek_end, -10},
        {Do::read, 20},
        {Do::set_length, end},
        {Do::seek_end, -10},
        {Do::read, 4},
        {Do::set_length, end + 3000},
        {Do::seek_end, -100},
        {Do::read, 200},
        {Do::set_length, end - 2000},
        {Do::seek_end, 0},
        {Do::read, 10},
        {Do::seek_end, -50},
        {Do::read, 100},
        {Do::set_length, 100},
        {Do::seek_end, -10},
        {Do::read, 20},
        {Do::set_length, 0},
        {Do::seek_end, 0},
        {Do::read, 1}}},
      {"into and out of the window, reading across its edge",
       {{Do::read, 6},
        {Do::seek_set, window - 10},
        {Do::read, 20},
        {Do::seek_cur, -30},
        {Do::read, 20},
        {Do::seek_set, 2 * window - 15},
        {Do::read, 30},
        {Do::seek_cur, -25},
        {Do::read, 30},
        {Do::seek_set, 5},
        {Do::read, 600},
        {Do::seek_cur, window - 700},
        {Do::read, 200},
        {Do::seek_end, -3},
        {Do::read, 6}}},
  };
  const auto step_on = [](TwinFiles& files, const Step& step) {
    switch (step.what) {
      case Do::seek_set:
        return files.seek(step.n, SEEK_SET);
      case Do::seek_cur:
        return files.seek(step.n, SEEK_CUR);
      case Do::seek_end:
        return files.seek(step.n, SEEK_END);
      case Do::seek_bad_whence:
        return files.seek(step.n, 77);
      case Do::read:
        return files.read(static_cast<std::size_t>(step.n));
      case Do::write:
        return files.write(random_bytes(static_cast<std::size_t>(step.n), 9));
      case Do::cut:
        return files.truncate_here();
      case Do::set_length:
        return files.set_length_elsewhere(step.n);
    }
    return ::testing::AssertionFailure() << "no such step";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwinFiles files(contents_);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      ASSERT_TRUE(step_on(files, c.steps[i])) << "step " << i;
    }
    EXPECT_TRUE(files.same_contents());
  }
}

// The file pointer is the file's own, not the descriptor's: the descriptor's
// offset, moved as anything else holding it could move it, places no read,
// write or cut.
TEST_F(ReadAhead, TheDescriptorsOwnOffsetPlacesNoTransfer) {
  BufferedFile file = open_contents();
  const int fd = file.descriptor();
  off_t position = 0;
  std::vector<std::uint8_t> got(direct);
  std::size_t moved = 0;
  ASSERT_EQ(::lseek(fd, 5000, SEEK_SET), 5000);
  ASSERT_EQ(file.read(got.data(), direct, moved), 0);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), contents_.begin())) << "a direct read";
  ASSERT_EQ(file.seek(window + 100, SEEK_SET, position), 0);
  ASSERT_EQ(::lseek(fd, 7, SEEK_SET), 7);
  ASSERT_EQ(file.read(got.data(), 6, moved), 0);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 6, contents_.begin() + window + 100))
      << "a read that fills the window";
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  const std::vector<std::uint8_t> written = {0xA1, 0xA2, 0xA3};
  ASSERT_EQ(file.write(written.data(), written.size(), moved), 0);
  ASSERT_EQ(::lseek(fd, 0, SEEK_END), static_cast<off_t>(file_size));
  ASSERT_EQ(file.truncate_here(), 0);
  std::vector<std::uint8_t> expected(contents_.begin(), contents_.begin() + window + 109);
  std::copy(written.begin(), written.end(), expected.end() - 3);
  EXPECT_EQ(read_bytes(dir_ / "prog.exe"), expected) << "the write and the cut at the pointer";
}

// Seeded sequences of seeks, reads of 1 byte to two windows, writes and cuts, with
// bad bytes in the first window, on a window boundary, anywhere or past the
// end, and host reads that a signal interrupts.
TEST_F(ReadAhead, RandomSequencesComeOutAsWithNoReadAhead) {
  const auto run = [this](unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&random](off_t low, off_t high) {
      return std::uniform_int_distribution<off_t>(low, high)(random);
    };
    const off_t size = file_size;
    const off_t placements[] = {pick(0, window - 1), pick(1, size / window) * window + pick(-2, 2),
                                pick(0, size - 1), size + pick(0, window)};
    const off_t begin = placements[pick(0, 3)];
    bad = {begin, begin + pick(1, 2048),
           seed % 2 == 0 ? Failure::whole_read : Failure::like_a_disk};
    interrupting = seed % 3 == 0;

    TwinFiles files(contents_);
    for (int step = 0; step < 300; ++step) {
      const off_t kind = pick(0, 99);
      std::string done;
      ::testing::AssertionResult result = ::testing::AssertionSuccess();
      if (kind < 30) {
        const off_t to = pick(0, size + 64);
        done = "seek to " + std::to_string(to);
        result = files.seek(to, SEEK_SET);
      } else if (kind < 45) {
        const off_t to = pick(std::max(off_t{0}, bad.begin - 3 * window), bad.begin + 64);
        done = "seek near the bad bytes, to " + std::to_string(to);
        result = files.seek(to, SEEK_SET);
      } else if (kind < 60) {
        const off_t by = pick(-3000, 3000);
        done = "seek by " + std::to_string(by);
        result = files.seek(by, SEEK_CUR);
      } else if (kind < 63) {
        const off_t by = pick(-2 * window, 0);
        done = "seek from the end by " + std::to_string(by);
        result = files.seek(by, SEEK_END);
      } else if (kind < 66) {
        const auto count = static_cast<std::size_t>(pick(1, 100));
        done = "write " + std::to_string(count);
        result = files.write(random_bytes(count, static_cast<std::uint32_t>(random())));
      } else if (kind == 66) {
        done = "cut";
        result = files.truncate_here();
      }
      ASSERT_TRUE(result) << "step " << step << ": " << done;
      const off_t scale = pick(0, 9);
      const off_t count = scale < 6   ? pick(1, 64)
                          : scale < 9 ? pick(1, window)
                                      : pick(1, 2 * window);
      ASSERT_TRUE(files.read(static_cast<std::size_t>(count)))
          << "step " << step << ": " << done << ", then read " << count;
    }
    ASSERT_TRUE(files.same_contents());
  };
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    run(seed);
    if (HasFatalFailure()) {
      return;
    }
  }
}

// The program lends its own window to one file at a time; others reading
// ahead at the same time map their own. Each must read its own bytes, the one
// that takes the lent window after its holder closed as well, and a window
// whose pages a direct read gave back must read right when filled again.
TEST_F(ReadAhead, FilesReadingAheadAtOnceEachReadTheirOwnBytes) {
  std::vector<std::unique_ptr<TwinFiles>> files;
  for (std::uint32_t seed = 2; seed <= 4; ++seed) {
    files.push_back(std::make_unique<TwinFiles>(random_bytes(file_size, seed)));
  }
  const auto read_in_turn = [&files](std::size_t count) {
    for (std::size_t which = 0; which < files.size(); ++which) {
      ASSERT_TRUE(files[which]->read(count)) << "file " << which << ", read " << count;
    }
  };
  for (int round = 0; round < 3; ++round) {
    read_in_turn(512);
  }
  files.front() = std::make_unique<TwinFiles>(random_bytes(file_size, 5));
  for (const std::size_t count : {std::size_t{512}, direct, std::size_t{512}, std::size_t{6}}) {
    read_in_turn(count);
  }
}

}  // namespace
}  // namespace platform::posix

namespace platform::posix {
namespace {

// The bytes read are checked again before a cut: every one read, but those
// that this file wrote over or cut away since, however near the edge of
// what it wrote or kept. Another program changes byte 500 in place.
TEST(BufferedFileReadBytes, AreCheckedAgainButForThoseItWroteOrCut) {
  const ScratchDir dir;
  const std::filesystem::path path = dir / "file";
  struct Case {
    const char* what;
    off_t read_at;   // one read there fills the window to the end
    off_t write_at;  // four bytes written there before the change; none when -1
    off_t cut_at;    // where the file is then cut; not when -1
    bool unchanged;
  };
  const Case cases[] = {
      {"read, then changed", 0, -1, -1, false},
      {"written just before the bytes read", 100, 96, -1, false},
      {"written over the byte changed", 0, 498, -1, true},
      {"cut at the end of the bytes read", 0, -1, 1000, false},
      {"cut before the byte changed", 0, -1, 400, true},
  };
  for (const Case& c : cases) {
    write_bytes(path, counting_bytes(1000));
    BufferedFile file(HostFile(::open(path.c_str(), O_RDWR | O_CLOEXEC)));
    off_t position = 0;
    ASSERT_EQ(file.seek(c.read_at, SEEK_SET, position), 0) << c.what;
    std::uint8_t byte = 0;
    std::size_t moved = 0;
    ASSERT_EQ(file.read(&byte, 1, moved), 0) << c.what;
    if (c.write_at >= 0) {
      const std::uint8_t four[4] = {0xA1, 0xA2, 0xA3, 0xA4};
      ASSERT_EQ(file.seek(c.write_at, SEEK_SET, position), 0) << c.what;
      ASSERT_EQ(file.write(four, sizeof four, moved), 0) << c.what;
    }
    if (c.cut_at >= 0) {
      ASSERT_EQ(file.seek(c.cut_at, SEEK_SET, position), 0) << c.what;
      ASSERT_EQ(file.truncate_here(), 0) << c.what;
    }
    {
      std::fstream other(path, std::ios::in | std::ios::out | std::ios::binary);
      other.seekp(500);
      other.put(static_cast<char>(0xEE));
    }
    bool same = !c.unchanged;
    EXPECT_EQ(file.read_bytes_unchanged(same), 0) << c.what;
    EXPECT_EQ(same, c.unchanged) << c.what;
  }
}

// A handle that notes every byte at the open sees a change far past the
// bytes examined (the header alone); where the file could not be read
// whole, no check finds it unchanged. Another program changes byte 150000.
TEST(BufferedFileReadBytes, NotedWholeShowAChangePastTheBytesExamined) {
  const ScratchDir dir;
  const std::filesystem::path path = dir / "file";
  struct Case {
    const char* what;
    bool changed;
    off_t bad_at;  // where the reads of the whole file fail; nowhere when -1
    bool unchanged;
  };
  const Case cases[] = {{"nothing changed", false, -1, true},
                        {"a byte far past the header changed", true, -1, false},
                        {"a read of the whole file failed", false, 100000, false}};
  for (const Case& c : cases) {
    write_bytes(path, counting_bytes(200000));
    bad = c.bad_at < 0 ? BadBytes{} : BadBytes{c.bad_at, c.bad_at + 1, Failure::whole_read};
    BufferedFile file(HostFile(::open(path.c_str(), O_RDWR | O_CLOEXEC)), faulty_pread);
    file.note_every_byte();
    bad = {};
    std::uint8_t header[64] = {};
    std::size_t moved = 0;
    ASSERT_EQ(file.read(header, sizeof header, moved), 0) << c.what;
    if (c.changed) {
      std::fstream other(path, std::ios::in | std::ios::out | std::ios::binary);
      other.seekp(150000);
      other.put(static_cast<char>(0xEE));
    }
    bool same = !c.unchanged;
    EXPECT_EQ(file.read_bytes_unchanged(same), 0) << c.what;
    EXPECT_EQ(same, c.unchanged) << c.what;
  }
}

}  // namespace
}  // namespace platform::posix
