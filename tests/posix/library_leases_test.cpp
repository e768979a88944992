// The POSIX host's leases against other programs, in child processes: a
// writer present at the open is a sharing violation; one that comes while
// the file is held waits, and the cut is refused; so is the cut when a
// writer comes during its checks;
// readers and a second run of the tool are not held up. No wait here is
// left to the lease-break time: each writer's wait ends when the holder
// closes the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "doslib/doslib.h"
#include "platform/posix/posix_host.h"
#include "tests/child_process.h"
#include "tests/file_bytes.h"
#include "tests/scratch_dir.h"

#if MZPROBE_HAVE_LEASES

namespace platform::posix {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr std::uint16_t read_write = open_mode::read_write;
constexpr std::uint16_t deny_write = open_mode::deny_write;
constexpr std::size_t file_length = 1000;
constexpr FilePosition declared = 700;

// A child keeps no descriptor of the parent's but `kept`: an open file it
// shared would keep the parent's lease alive after the parent closed it.
void close_descriptors_but(int kept_one, int kept_other) {
  for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
    if (fd != kept_one && fd != kept_other) {
      ::close(fd);
    }
  }
}

// Another program: a child that does `act` and then keeps what it made (its
// descriptors, its mappings) until it is let go, or that does `act` and
// ends, when `holds` is false.
class OtherProgram {
 public:
  OtherProgram(const std::function<bool()>& act, bool holds) {
    int ready[2] = {-1, -1};
    int hold[2] = {-1, -1};
    EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      close_descriptors_but(ready[1], hold[0]);
      const char done = act() ? 'y' : 'n';
      if (holds) {
        static_cast<void>(::write(ready[1], &done, 1));
        char ignored = 0;
        static_cast<void>(::read(hold[0], &ignored, 1));  // until the test lets go
      }
      ::_exit(done == 'y' ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    if (holds) {
      pollfd wait_for{ready[0], POLLIN, 0};
      char done = 'n';
      ready_ = ::poll(&wait_for, 1, 10000) == 1 && ::read(ready[0], &done, 1) == 1 && done == 'y';
    }
    ::close(ready[0]);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  ~OtherProgram() { static_cast<void>(end()); }

  [[nodiscard]] bool ready() const { return ready_; }
  // Whether it is still at work (or waiting) now.
  [[nodiscard]] bool running() const {
    siginfo_t info{};
    return !ended_ &&
           ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  // Lets it go and waits up to ten seconds for its end.
  ChildEnd end() {
    if (!ended_) {
      ::close(hold_);
      end_ = wait_for_child(pid_, steady_clock::now() + seconds(10));
      ended_ = true;
    }
    return end_;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool ready_ = false;
  bool ended_ = false;
  ChildEnd end_;
};

// Whether the lease on the file with inode `index` is being broken, as
// /proc/locks shows, before `deadline`.
bool lease_breaks(ino_t index, steady_clock::time_point deadline) {
  const std::string file = ":" + std::to_string(index) + " ";
  while (steady_clock::now() < deadline) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("LEASE") != std::string::npos && line.find("BREAKING") != std::string::npos &&
          line.find(file) != std::string::npos) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class PosixLeases : public ::testing::Test {
 protected:
  PosixLeases() { write_bytes(path_, counting_bytes(file_length)); }

  // Opens the file as the tool does, and reads it all, as its examination
  // reads what it examines; gives the handle, or 0 and the error.
  FileHandle open_and_read(ErrorCode& error) {
    std::string zero_terminated = path_.string() + '\0';
    const CountedString name{0, reinterpret_cast<std::uint8_t*>(zero_terminated.data())};
    FileHandle handle = 0;
    file_open(name, read_write, deny_write, handle, error);
    if (error == 0) {
      std::vector<std::uint8_t> bytes(file_length);
      const TransferBuffer all{static_cast<std::uint16_t>(file_length), bytes.data()};
      std::uint16_t got = 0;
      file_read(handle, all, got, error);
      EXPECT_EQ(got, file_length);
    }
    return handle;
  }

  ScratchDir dir_;
  const std::filesystem::path path_ = dir_ / "prog.exe";
  const char* argv_[1] = {"mzprobe"};
};

class DefaultHost : public PosixLeases {
 protected:
  DefaultHost() : host_(1, argv_), installed_(host_) {}
  PosixHost host_;
  ScopedServices installed_;
};

// Another program that holds the file open for writing, or mapped writable
// (even with its descriptor closed), when the tool opens it: a sharing
// violation, as DOS gives a deny-write open then. Readers are no writers.
TEST_F(DefaultHost, AWriterPresentAtTheOpenIsASharingViolation) {
  struct Case {
    const char* what;
    int flags;
    int protection;  // of a shared mapping; none when 0
    ErrorCode error;
  };
  const Case cases[] = {
      {"open for writing", O_WRONLY, 0, dos_error::sharing_violation},
      {"mapped writable, its descriptor closed", O_RDWR, PROT_READ | PROT_WRITE,
       dos_error::sharing_violation},
      {"open for reading", O_RDONLY, 0, 0},
      {"mapped for reading, its descriptor closed", O_RDONLY, PROT_READ, 0},
  };
  for (const Case& c : cases) {
    OtherProgram other(
        [&] {
          const int fd = ::open(path_.c_str(), c.flags | O_CLOEXEC);
          if (fd < 0 || c.protection == 0) {
            return fd >= 0;
          }
          void* mapped = ::mmap(nullptr, file_length, c.protection, MAP_SHARED, fd, 0);
          ::close(fd);
          return mapped != MAP_FAILED;
        },
        true);
    ASSERT_TRUE(other.ready()) << c.what;
    ErrorCode error = 0;
    const FileHandle handle = open_and_read(error);
    EXPECT_EQ(error, c.error) << c.what;
    if (error == 0) {
      file_close(handle);
    }
    EXPECT_EQ(other.end().exit_status, 0) << c.what;
    EXPECT_EQ(read_bytes(path_), counting_bytes(file_length)) << c.what;
  }
  ErrorCode error = 0;
  file_close(open_and_read(error));
  EXPECT_EQ(error, 0) << "once the writer has gone";
}

// Whatever another program does to write the file while the tool holds it
// waits until the tool has let go, and the cut is refused meanwhile: after
// it, the file is as the other program made it from the file examined.
TEST_F(DefaultHost, AWriterThatComesWhileTheFileIsHeldWaitsAndTheCutIsRefused) {
  std::vector<std::uint8_t> rewritten = counting_bytes(file_length);
  rewritten[300] ^= 0xFF;
  std::vector<std::uint8_t> appended = counting_bytes(file_length);
  appended.resize(file_length + 60, 0x1A);
  std::vector<std::uint8_t> mapped = counting_bytes(file_length);
  mapped[10] = 0xEE;
  struct Case {
    const char* what;
    std::function<bool()> write;
    std::vector<std::uint8_t> after;
  };
  const Case cases[] = {
      {"rewritten in place, its modification time set back",
       [&] {
         struct stat before {};
         const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
         const bool done =
             fd >= 0 && ::fstat(fd, &before) == 0 &&
             ::pwrite(fd, rewritten.data(), rewritten.size(), 0) == std::ssize(rewritten);
         const timespec times[2] = {before.st_atim, before.st_mtim};
         return done && ::futimens(fd, times) == 0 && ::close(fd) == 0;
       },
       rewritten},
      {"appended",
       [&] {
         const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         return fd >= 0 && ::write(fd, appended.data() + file_length, 60) == 60 && ::close(fd) == 0;
       },
       appended},
      {"truncated", [&] { return ::truncate(path_.c_str(), 500) == 0; }, counting_bytes(500)},
      {"mapped writable and written",
       [&] {
         const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
         void* area = fd < 0
                          ? MAP_FAILED
                          : ::mmap(nullptr, file_length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
         if (area == MAP_FAILED) {
           return false;
         }
         static_cast<std::uint8_t*>(area)[10] = 0xEE;
         return ::munmap(area, file_length) == 0 && ::close(fd) == 0;
       },
       mapped},
  };
  struct stat info {};
  for (const Case& c : cases) {
    write_bytes(path_, counting_bytes(file_length));
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    ErrorCode error = 0;
    const FileHandle handle = open_and_read(error);
    ASSERT_EQ(error, 0) << c.what;
    OtherProgram other(c.write, false);
    ASSERT_TRUE(lease_breaks(info.st_ino, steady_clock::now() + seconds(10))) << c.what;
    EXPECT_TRUE(other.running()) << c.what << ": it waits";
    file_set_length(handle, declared, error);
    EXPECT_EQ(error, dos_error::access_denied) << c.what;
    file_close(handle);
    EXPECT_EQ(other.end().exit_status, 0) << c.what;
    EXPECT_EQ(read_bytes(path_), c.after) << c.what;
  }
}

// A reader that holds a read lease of its own (a file server does, for its
// clients' caches) is a reader like any other: the tool opens the file to
// examine it, and never asks the reader to let go of its lease.
TEST_F(DefaultHost, AReaderHoldingALeaseIsNeitherDisturbedNorAWriter) {
  OtherProgram reader(
      [&] {
        // The descriptor and its lease are held until the test lets go.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        return fd >= 0 && ::fcntl(fd, F_SETSIG, SIGURG) == 0 &&
               ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
      },
      true);
  ASSERT_TRUE(reader.ready());
  ErrorCode error = 0;
  const FileHandle handle = open_and_read(error);
  EXPECT_EQ(error, 0) << "a reader is no writer";
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_FALSE(lease_breaks(info.st_ino, steady_clock::now() + std::chrono::milliseconds(300)))
      << "the reader was asked to let go of its lease";
  if (error == 0) {
    file_close(handle);
  }
}

// Whether the file may be written is asked of the system, not found by
// opening it for writing: another user's file that is not open to others'
// writing is refused to a read/write open as DOS refuses a read-only file,
// and one that is, held beside the lock alone (only the owner gets a lease)
// and cut. Run as root, the tool itself in a child that has become nobody.
TEST_F(PosixLeases, AnotherUsersFileIsOpenedForWritingOnlyIfTheSystemLetsItBeWritten) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run as another user";
  }
  constexpr uid_t nobody = 65534;
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  struct Case {
    const char* what;
    mode_t permissions;
    ErrorCode error;
  };
  const Case cases[] = {{"writable by its owner alone", 0644, dos_error::access_denied},
                        {"writable by anyone", 0666, 0}};
  for (const Case& c : cases) {
    write_bytes(path_, counting_bytes(file_length));
    ASSERT_EQ(::chmod(path_.c_str(), c.permissions), 0) << c.what;
    OtherProgram run_as_nobody(
        [&] {
          if (::setresgid(nobody, nobody, nobody) != 0 ||
              ::setresuid(nobody, nobody, nobody) != 0) {
            return false;
          }
          PosixHost host(1, argv_);
          const ScopedServices installed(host);
          ErrorCode error = 0;
          const FileHandle handle = open_and_read(error);
          if (error != c.error) {
            return false;
          }
          if (error != 0) {
            return true;
          }
          file_set_length(handle, declared, error);
          file_close(handle);
          return error == 0;
        },
        false);
    EXPECT_EQ(run_as_nobody.end().exit_status, 0) << c.what;
    EXPECT_EQ(read_bytes(path_).size(), c.error == 0 ? declared : file_length) << c.what;
  }
}

// Plain readers go on as if the tool were not there, and a second run of the
// tool is refused at once, without breaking the first one's lease: its cut
// is still made.
TEST_F(DefaultHost, ReadersAndASecondRunAreNotHeldUp) {
  ErrorCode error = 0;
  const FileHandle handle = open_and_read(error);
  ASSERT_EQ(error, 0);
  const auto started = steady_clock::now();
  OtherProgram reader(
      [&] {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        std::uint8_t byte = 0xEE;
        return fd >= 0 && ::pread(fd, &byte, 1, 5) == 1 && byte == 5;
      },
      false);
  EXPECT_EQ(reader.end().exit_status, 0);
  OtherProgram second_run(
      [&] {
        PosixHost host(1, argv_);
        const ScopedServices installed(host);
        ErrorCode refused = 0;
        open_and_read(refused);
        return refused == dos_error::sharing_violation;
      },
      false);
  EXPECT_EQ(second_run.end().exit_status, 0);
  EXPECT_LT(steady_clock::now() - started, seconds(5)) << "neither waited for the lease";
  file_set_length(handle, declared, error);
  EXPECT_EQ(error, 0);
  file_close(handle);
  EXPECT_EQ(read_bytes(path_), counting_bytes(declared));
}

// The read that checks the bytes at the cut lets a writer in: it opens the
// file to append to it during the checks, as a writer could that opened the
// file in that moment. Under the write lease its open waits, and the read
// goes on once the lease is being broken. The kernel would let the writer
// in after the lease-break time, with the cut still to come and nothing to
// keep it from the writer's bytes; so a lease asked to let go refuses the
// cut, and the writer's bytes land after the whole file once the run lets go.
pid_t writer_let_in = -1;
bool writer_has_ended = false;
const char* writer_path = nullptr;

// A child that appends 60 zero bytes to `path`, as another program would.
pid_t start_appender(const char* path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    close_descriptors_but(-1, -1);
    const int appender = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    const std::uint8_t tail[60] = {};
    ::_exit(appender >= 0 && ::write(appender, tail, sizeof tail) == 60 ? 0 : 1);
  }
  return pid;
}

bool lease_is_being_broken = false;

ssize_t read_letting_a_writer_in(int fd, void* buffer, std::size_t count, off_t place) {
  if (writer_path != nullptr && writer_let_in < 0) {
    const bool leased = ::fcntl(fd, F_GETLEASE) == F_WRLCK;
    writer_let_in = start_appender(writer_path);
    // Until its bytes are written, or its open waits for the lease.
    const auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(writer_let_in, &status, WNOHANG) == writer_let_in) {
        writer_has_ended = true;
        break;
      }
      if (leased && ::fcntl(fd, F_GETLEASE) != F_WRLCK) {
        lease_is_being_broken = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return ::pread(fd, buffer, count, place);
}

TEST_F(PosixLeases, AWriterThatComesDuringTheChecksOfTheCutRefusesIt) {
  writer_let_in = -1;
  writer_has_ended = false;
  lease_is_being_broken = false;
  PosixHost host(1, argv_, {.read = read_letting_a_writer_in});
  const ScopedServices installed(host);
  ErrorCode error = 0;
  const FileHandle handle = open_and_read(error);
  ASSERT_EQ(error, 0);
  const std::string path = path_.string();
  writer_path = path.c_str();
  file_set_length(handle, declared, error);
  writer_path = nullptr;
  ASSERT_GT(writer_let_in, 0) << "the cut read the bytes again";
  EXPECT_FALSE(writer_has_ended) << "the writer waited";
  EXPECT_TRUE(lease_is_being_broken) << "the writer's open asked for the lease";
  EXPECT_EQ(error, dos_error::access_denied);
  file_close(handle);
  if (!writer_has_ended) {
    const ChildEnd end = wait_for_child(writer_let_in, steady_clock::now() + seconds(10));
    EXPECT_EQ(end.exit_status, 0);
  }
  std::vector<std::uint8_t> after = counting_bytes(file_length);
  after.resize(file_length + 60, 0);
  EXPECT_EQ(read_bytes(path_), after) << "the whole file, then the writer's bytes after it";
  writer_let_in = -1;
}

}  // namespace
}  // namespace platform::posix

#endif
