// The file routines on the POSIX host where it differs from other hosts, on
// scratch files: FIFOs, sockets and devices, names, standard descriptors, the
// read-ahead window, sparse files. What every host does is in the host suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>

#include "doslib/doslib.h"
#include "platform/posix/posix_host.h"
#include "tests/child_process.h"
#include "tests/file_bytes.h"
#include "tests/library_reads.h"
#include "tests/scratch_dir.h"

namespace platform::posix {
namespace {

// The library takes its access and sharing codes as words.
constexpr std::uint16_t read_only = open_mode::read_only;
constexpr std::uint16_t read_write = open_mode::read_write;
constexpr std::uint16_t deny_none = open_mode::deny_none;
constexpr std::uint16_t deny_write = open_mode::deny_write;

class PosixFiles : public ::testing::Test {
 protected:
  PosixFiles() : host_(1, argv_), installed_(host_) {
    write_bytes(dir_ / "prog.exe", counting_bytes(1000));
  }

  // Opens `name` below the scratch directory; gives the handle, or 0 and the error.
  FileHandle open(const std::string& name, std::uint16_t access, std::uint16_t sharing,
                  ErrorCode& error) {
    std::string zero_terminated = (dir_.path() / name).string() + '\0';
    const CountedString counted{0, reinterpret_cast<std::uint8_t*>(zero_terminated.data())};
    FileHandle handle = 99;
    file_open(counted, access, sharing, handle, error);
    return handle;
  }

  const char* argv_[1] = {"mzprobe"};
  PosixHost host_;
  ScopedServices installed_;
  ScratchDir dir_;
};

// Reads are served from a read-ahead window; every other call must see the
// file as if each read had gone to the system.
TEST_F(PosixFiles, ReadAheadStaysExactAcrossSeeksWritesAndCuts) {
  std::vector<std::uint8_t> bytes(200000);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 13 % 251);
  }
  write_bytes(dir_ / "big.exe", bytes);
  ErrorCode error = 0;
  const FileHandle handle = open("BIG.EXE", read_write, deny_write, error);
  ASSERT_EQ(error, 0);
  std::vector<std::uint8_t> got(20);
  const auto read_at = [&](FilePosition position, std::uint16_t count) {
    file_seek(handle, position);
    const TransferBuffer buffer{count, got.data()};
    std::uint16_t moved = 0;
    file_read(handle, buffer, moved, error);
    return moved;
  };
  const auto expect_original = [&](FilePosition position, std::uint16_t count) {
    ASSERT_EQ(read_at(position, count), count) << position;
    for (std::uint16_t i = 0; i < count; ++i) {
      ASSERT_EQ(got[i], bytes[static_cast<std::size_t>(position - 1) + i]) << position + i;
    }
  };
  expect_original(1, 6);
  expect_original(9, 2);
  expect_original(65530, 20);  // across the end of a window
  expect_original(100001, 4);
  expect_original(99991, 4);  // just before the window now held
  FilePosition position = 0;
  file_position(handle, position);
  EXPECT_EQ(position, 99995);

  const FilePosition write_at = 100003;
  file_seek(handle, write_at);
  const std::uint8_t patch[] = {1, 2, 3, 4};
  const std::uint8_t* const address = patch;
  const std::uint16_t four = 4;
  std::uint16_t written = 0;
  file_write_bytes(handle, address, four, written, error);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(read_at(100001, 6), 6);
  EXPECT_EQ(got[2], 1);
  EXPECT_EQ(got[5], 4);

  const FilePosition cut = 100003;
  expect_original(100001, 1);  // a window is held again
  file_set_length(handle, cut, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(read_at(100001, 10), 3);
  EXPECT_EQ(error, short_transfer);
  FilePosition length = 0;
  file_size(handle, length);
  EXPECT_EQ(length, 100003);
  expect_original(1, 6);
  file_close(handle);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "big.exe"), 100003u);
}

TEST_F(PosixFiles, OnlyRegularFilesOpenAndNothingBlocks) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ / "dir");
  const HostFile sock(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir_ / "sock").string();
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  std::filesystem::create_symlink("/dev/null", dir_ / "device");

  const auto started = std::chrono::steady_clock::now();
  struct Case {
    const char* name;
    ErrorCode error;
  };
  const Case cases[] = {{"FIFO", dos_error::access_denied},
                        {"DIR", dos_error::access_denied},
                        {"SOCK", dos_error::access_denied},
                        {"DEVICE", dos_error::access_denied},
                        {"MISSING", dos_error::file_not_found}};
  for (const Case& c : cases) {
    for (const std::uint16_t access : {read_only, read_write}) {
      ErrorCode error = 0;
      EXPECT_EQ(open(c.name, access, deny_write, error), 0) << c.name;
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
  // An open that blocks (a FIFO with no writer) never returns, and the
  // test's own time limit ends it; the bound here only has to lie beyond
  // what a busy machine's scheduling adds to ten quick opens.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// An open that the name lookup refuses gives the lookup's own number.
TEST_F(PosixFiles, AnOpenRefusedByTheNameLookupGivesItsErrorNumber) {
  write_bytes(dir_ / "dup.exe", {1});
  write_bytes(dir_ / "Dup.exe", {2});
  struct Case {
    const char* name;
    ErrorCode error;
  };
  const Case cases[] = {{"DUP.EXE", dos_error::access_denied},
                        {"NONE\\PROG.EXE", dos_error::path_not_found},
                        {"NONE.EXE", dos_error::file_not_found}};
  for (const Case& c : cases) {
    ErrorCode error = 0;
    EXPECT_EQ(open(c.name, read_write, deny_write, error), 0) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST_F(PosixFiles, ANameEndingInASeparatorOpensNoFile) {
  for (const char* name : {"prog.exe/", "PROG.EXE/", "prog.exe\\", "PROG.EXE\\"}) {
    ErrorCode error = 0;
    EXPECT_EQ(open(name, read_write, deny_write, error), 0) << name;
    EXPECT_EQ(error, dos_error::path_not_found) << name;
  }
}

// The host fills closed standard descriptors at its start; one closed later
// must still not get the file, or console lines would be written into it.
TEST_F(PosixFiles, AnOpenedFileNeverTakesAStandardDescriptor) {
  for (const int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const ChildEnd end = run_in_child(
        [&] {
          ::close(closed);
          ErrorCode error = 0;
          const FileHandle handle = open("PROG.EXE", read_write, deny_write, error);
          if (error != 0) {
            return 2;
          }
          if (::fcntl(closed, F_GETFD) != -1 || errno != EBADF) {
            return 1;
          }
          std::uint8_t first = 0xEE;
          const TransferBuffer one{1, &first};
          std::uint16_t got = 0;
          file_read(handle, one, got, error);
          return error == 0 && first == 0 ? 0 : 3;
        },
        std::chrono::seconds(10));
    EXPECT_EQ(end.exit_status, 0) << "descriptor " << closed;
  }
}

// The cut is refused once the name no longer leads to the file that was
// opened: a new copy moved over it (as rsync and most editors save), or the
// file removed. The advisory lock keeps neither out. What the name leads to
// now is left alone.
TEST_F(PosixFiles, TheCutRefusesAFileReplacedOrRemovedUnderItsName) {
  enum class Change { replaced, removed, folder_replaced };
  struct Case {
    const char* what;
    Change change;
  };
  // A folder moved away leaves its file as it was, change time and all: only
  // the name shows that it leads elsewhere now.
  const Case cases[] = {{"replaced", Change::replaced},
                        {"removed", Change::removed},
                        {"its folder moved away and another put there", Change::folder_replaced}};
  const std::filesystem::path name = dir_ / "sub" / "prog.exe";
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_ / "sub");
    std::filesystem::remove_all(dir_ / "old");
    std::filesystem::create_directory(dir_ / "sub");
    write_bytes(name, counting_bytes(1000));
    ErrorCode error = 0;
    const FileHandle handle = open("SUB\\PROG.EXE", read_write, deny_write, error);
    ASSERT_EQ(error, 0) << c.what;
    if (c.change == Change::removed) {
      std::filesystem::remove(name);
    } else {
      if (c.change == Change::folder_replaced) {
        std::filesystem::rename(dir_ / "sub", dir_ / "old");
        std::filesystem::create_directory(dir_ / "sub");
      }
      write_bytes(dir_ / "sub" / "new.exe", counting_bytes(1000));
      std::filesystem::rename(dir_ / "sub" / "new.exe", name);
    }
    const FilePosition length = 700;
    file_set_length(handle, length, error);
    EXPECT_EQ(error, dos_error::access_denied) << c.what;
    file_close(handle);
    if (c.change != Change::removed) {
      EXPECT_EQ(read_bytes(name), counting_bytes(1000)) << c.what;
    }
    if (c.change == Change::folder_replaced) {
      EXPECT_EQ(read_bytes(dir_ / "old" / "prog.exe"), counting_bytes(1000)) << c.what;
    }
  }
}

// A program may write the file and then set its modification time back, as
// touch -r and cp -p do; its change time still shows the write. (A lease
// would keep the writer waiting: this is the host where none can be had.)
TEST_F(PosixFiles, TheCutRefusesAFileRewrittenWithItsOldModificationTimeSetBack) {
  PosixHost without_leases(1, argv_, {.grants_leases = false});
  const ScopedServices installed(without_leases);
  const std::filesystem::path path = dir_ / "prog.exe";
  ErrorCode error = 0;
  const FileHandle handle = open("PROG.EXE", read_write, deny_write, error);
  ASSERT_EQ(error, 0);
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(path);
  std::vector<std::uint8_t> theirs = counting_bytes(1000);
  theirs[900] ^= 0xFF;
  write_bytes(path, theirs);
  std::filesystem::last_write_time(path, written);
  const FilePosition length = 700;
  file_set_length(handle, length, error);
  EXPECT_EQ(error, dos_error::access_denied);
  file_close(handle);
  EXPECT_EQ(read_bytes(path), theirs);
}

// Whether another process could now take a write lock on `path`, as a second
// run of the tool asks before it opens the file for writing. It asks through
// a descriptor for reading, which breaks no lease.
bool another_process_may_lock(const std::filesystem::path& path) {
  const ChildEnd end = run_in_child(
      [&path] {
        const HostFile file(::open(path.c_str(), O_RDONLY));
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        return file.is_open() && ::fcntl(file.get(), F_GETLK, &lock) == 0 && lock.l_type == F_UNLCK
                   ? 0
                   : 1;
      },
      std::chrono::seconds(10));
  return end.exit_status == 0;
}

// A claim that denies writing holds whatever else this process opens and
// closes on the same file: where the locks are the process's, the close of
// any descriptor of a file drops them all.
TEST_F(PosixFiles, ADenyWriteClaimHoldsAcrossTheClosesOfOtherHandlesOnTheFile) {
  const std::filesystem::path path = dir_ / "prog.exe";
  ErrorCode error = 0;
  const FileHandle holder = open("PROG.EXE", read_write, deny_write, error);
  ASSERT_EQ(error, 0);
  ASSERT_FALSE(another_process_may_lock(path));
  struct Case {
    const char* what;
    std::uint16_t access;
    std::uint16_t sharing;
    ErrorCode error;
  };
  const Case cases[] = {
      {"a plain reader opened and closed", read_only, deny_none, 0},
      {"a deny-write reader refused", read_only, deny_write, dos_error::sharing_violation},
      {"a deny-write writer refused", read_write, deny_write, dos_error::sharing_violation},
  };
  for (const Case& c : cases) {
    const FileHandle other = open("PROG.EXE", c.access, c.sharing, error);
    EXPECT_EQ(error, c.error) << c.what;
    if (error == 0) {
      file_close(other);
    }
    EXPECT_FALSE(another_process_may_lock(path)) << c.what;
  }
  // A create refused once it has opened the file (a read-only file, which
  // root may open) closes a descriptor of it too.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  std::string zero_terminated = path.string() + '\0';
  const CountedString name{0, reinterpret_cast<std::uint8_t*>(zero_terminated.data())};
  FileHandle created = 0;
  file_create(name, 0, created, error);
  EXPECT_NE(error, 0) << "a create of a read-only file";
  EXPECT_FALSE(another_process_may_lock(path)) << "a create refused";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  file_close(holder);
  EXPECT_TRUE(another_process_may_lock(path)) << "the claim ends with its handle";
}

// A write and a cut that the system refuses give the DOS error of the
// refusal: here past a file-size limit, which the host meets as an error
// and not as SIGXFSZ.
TEST_F(PosixFiles, AWriteOrCutPastTheFileSizeLimitIsADiskFull) {
  const ChildEnd end = run_in_child(
      [&] {
        const rlimit limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
          return 100;
        }
        ErrorCode error = 0;
        const FileHandle handle = open("PROG.EXE", read_write, deny_write, error);
        if (error != 0) {
          return 101;
        }
        file_seek(handle, 1001);
        std::uint8_t byte = 0x55;
        const TransferBuffer one{1, &byte};
        std::uint16_t written = 0;
        file_write(handle, one, written, error);
        if (error != dos_error::disk_full) {
          return 1;
        }
        const FilePosition longer = 2000;
        file_set_length(handle, longer, error);
        if (error != dos_error::disk_full) {
          return 2;
        }
        file_close(handle);
        return 0;
      },
      std::chrono::seconds(10));
  EXPECT_EQ(end.exit_status, 0) << "1: the write, 2: the cut";
  EXPECT_EQ(read_bytes(dir_ / "prog.exe"), counting_bytes(1000));
}

// Where times are whole seconds and there is no change time (a FAT file
// system, say), a rewrite of the same length, its time set back to the
// second it had, leaves every stamp as it was; where no lease keeps the
// writer out, only the bytes read show it. A rewrite with the bytes it had
// leaves the file as examined, and the cut is made. The examination may read
// only part of a large file (its header, and what the host read ahead): a
// byte changed past what was read is a change all the same, and the cut would
// take it away.
TEST_F(PosixFiles, WithoutALeaseTheCutRefusesBytesRewrittenUnderTheSameStamp) {
  PosixHost coarse(1, argv_, {.grants_leases = false, .exact_times = false});
  const ScopedServices installed(coarse);
  const std::filesystem::path path = dir_ / "prog.exe";
  struct Case {
    const char* what;
    std::size_t length;
    std::uint16_t examined;  // bytes read from the start
    std::size_t changed_at;  // nothing changed when past the end
    bool cut;
  };
  const Case cases[] = {{"a byte of the header", 1000, 1000, 2, false},
                        {"a byte near the end", 1000, 1000, 900, false},
                        {"a byte far past all that was read", 200000, 64, 150000, false},
                        {"no byte: the same bytes written again", 1000, 1000, 1000, true}};
  for (const Case& c : cases) {
    write_bytes(path, counting_bytes(c.length));
    ErrorCode error = 0;
    const FileHandle handle = open("PROG.EXE", read_write, deny_write, error);
    ASSERT_EQ(error, 0) << c.what;
    std::vector<std::uint8_t> examined(c.examined);
    const TransferBuffer read{c.examined, examined.data()};
    std::uint16_t got = 0;
    file_read(handle, read, got, error);
    ASSERT_EQ(got, c.examined) << c.what;
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::vector<std::uint8_t> theirs = counting_bytes(c.length);
    if (c.changed_at < theirs.size()) {
      theirs[c.changed_at] ^= 0xFF;
    }
    write_bytes(path, theirs);
    const timespec times[2] = {before.st_atim, {before.st_mtim.tv_sec, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const FilePosition length = 700;
    file_set_length(handle, length, error);
    EXPECT_EQ(error, c.cut ? 0 : dos_error::access_denied) << c.what;
    file_close(handle);
    EXPECT_EQ(read_bytes(path).size(), c.cut ? 700u : c.length) << c.what;
  }
}

TEST_F(PosixFiles, AFileOfTwoGibibytesOrMoreShowsTheLargestLength) {
  const std::filesystem::path big = dir_ / "big.exe";
  write_bytes(big, {'M', 'Z'});
  std::filesystem::resize_file(big, std::uintmax_t{3} << 30);  // sparse
  ErrorCode error = 0;
  const FileHandle handle = open("BIG.EXE", read_only, deny_none, error);
  ASSERT_EQ(error, 0);
  FilePosition length = 0;
  file_size(handle, length);
  EXPECT_EQ(length, 2147483647);
  EXPECT_EQ(next_byte(handle), 'M') << "the pointer went back to the start";
  file_close(handle);
}

// A new file's directory is found as any name is, and its own name is kept as
// given: a bare name lands in the current directory, one after a `\` in the
// directory before it, and none where the name before it is a file's; a
// name that finds a file, in any case, empties that
// file. New files may be read and written by everyone, as far as the umask
// allows.
TEST_F(PosixFiles, CreateFindsTheDirectoryAndKeepsTheNewName) {
  std::filesystem::create_directories(dir_ / "sub" / "deep");
  struct Case {
    std::string name;  // as given, from the scratch directory
    ErrorCode error;
    const char* made;  // below the scratch directory; nothing made when null
    bool existed;      // an existing file, emptied, that keeps its own mode
  };
  const std::string absolute = dir_.path().string();
  const Case cases[] = {
      {"NEW.TXT", 0, "NEW.TXT", false},
      {"SUB\\NEW.TXT", 0, "sub/NEW.TXT", false},
      {"sub/NEW2.TXT", 0, "sub/NEW2.TXT", false},
      {"Sub\\DEEP\\N.DAT", 0, "sub/deep/N.DAT", false},
      {absolute + "\\SUB\\NEW3.TXT", 0, "sub/NEW3.TXT", false},
      {"NONE\\NEW.TXT", dos_error::path_not_found, nullptr, false},
      {"PROG.EXE\\NEW.TXT", dos_error::path_not_found, nullptr, false},  // a file, no directory
      {"PROG.EXE", 0, "prog.exe", true},
  };
  const ChildEnd end = run_in_child(
      [&] {
        if (::chdir(dir_.path().c_str()) != 0) {
          return 100;
        }
        ::umask(0);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
          std::string zero_terminated = cases[i].name + '\0';
          const CountedString name{0, reinterpret_cast<std::uint8_t*>(zero_terminated.data())};
          const std::uint16_t attribute = 0;
          FileHandle handle = 0;
          ErrorCode error = 99;
          file_create(name, attribute, handle, error);
          if (error != cases[i].error) {
            return static_cast<int>(i + 1);
          }
          if (error == 0) {
            std::uint8_t bytes[] = {'N', 'E', 'W'};
            const TransferBuffer buffer{sizeof bytes, bytes};
            std::uint16_t written = 0;
            file_write(handle, buffer, written, error);
            file_close(handle);
          }
        }
        return 0;
      },
      std::chrono::seconds(10));
  ASSERT_EQ(end.exit_status, 0) << "the first case that failed, counted from 1";
  std::set<std::string> made;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
    if (entry.is_regular_file()) {
      made.insert(std::filesystem::relative(entry.path(), dir_.path()).string());
    }
  }
  std::set<std::string> expected = {"prog.exe"};
  for (const Case& c : cases) {
    if (c.made == nullptr) {
      continue;
    }
    expected.insert(c.made);
    EXPECT_EQ(read_bytes(dir_ / c.made), (std::vector<std::uint8_t>{'N', 'E', 'W'})) << c.name;
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / c.made).c_str(), &info), 0) << c.name;
    if (!c.existed) {
      EXPECT_EQ(info.st_mode & 07777, 0666u) << c.name;
    }
  }
  EXPECT_EQ(made, expected) << "each file where its name says, and no other";
}

}  // namespace
}  // namespace platform::posix
