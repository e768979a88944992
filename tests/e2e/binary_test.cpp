// The built tool run as a user runs it, on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/host_file.h"
#include "tests/console_lines.h"
#include "tests/e2e/run_binary.h"
#include "tests/file_bytes.h"
#include "tests/mz_fixture.h"
#include "tests/scratch_dir.h"

namespace {

using lines::banner;

class Binary : public ::testing::Test {
 protected:
  Binary() {
    // Let an unprivileged user reach the scratch files.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
    std::filesystem::copy_file(SAMPLE_FILE, dir_ / "hello.exe");
  }

  RunResult run(std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    options.directory = dir_.path();
    return run_binary(MZPROBE_BINARY, options);
  }

  ScratchDir dir_;
};

TEST_F(Binary, WithoutArgumentsShowsTheUsage) {
  const RunResult result = run({});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output.substr(0, banner.size()), banner);
  EXPECT_NE(result.output.find("Format: MZPROBE filename\r\n"), std::string::npos);
}

TEST_F(Binary, AMissingFileGivesExactlyFourLines) {
  const RunResult result = run({"nothere"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, banner + "NOTHERE.EXE\r\n...Unable to open file\r\n");
}

TEST_F(Binary, AVeryLongOrHighByteNameIsOneNameThatCannotBeOpened) {
  struct Case {
    std::vector<std::string> args;
    std::string echo;
  };
  const Case cases[] = {
      {{std::string(100000, 'a')}, std::string(100000, 'A').append(".EXE")},
      {{"\xe4\x80prog\xff", "b"}, "\xe4\x80PROG\xff B.EXE"},
  };
  for (const Case& c : cases) {
    const RunResult result = run(c.args);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, lines::echo(c.echo) + lines::cannot_open);
  }
}

TEST_F(Binary, FindsALowerCaseFileByItsUpperCaseName) {
  const std::vector<std::uint8_t> before = read_bytes(dir_ / "hello.exe");
  const RunResult result = run({"hello"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, banner + "HELLO.EXE\r\n   Size is ok\r\n   Checksum is ok\r\n");
  EXPECT_EQ(read_bytes(dir_ / "hello.exe"), before);
}

TEST_F(Binary, RefusesADirectoryAndAFifoWithoutBlocking) {
  std::filesystem::create_directory(dir_ / "folder.exe");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.exe").c_str(), 0666), 0);
  for (const char* name : {"folder", "pipe"}) {
    RunOptions options;
    options.args = {name};
    options.directory = dir_.path();
    options.timeout = std::chrono::seconds(3);
    const RunResult result = run_binary(MZPROBE_BINARY, options);
    EXPECT_FALSE(result.timed_out) << name;
    EXPECT_EQ(result.exit_status, 0) << name;
    EXPECT_NE(result.output.find("...Unable to open file\r\n"), std::string::npos) << name;
  }
}

TEST_F(Binary, AReadOnlyFileIsNotOpenedForAnOrdinaryUser) {
  std::filesystem::permissions(dir_ / "hello.exe", std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
  RunOptions options;
  options.args = {"hello"};
  options.directory = dir_.path();
  options.as_unprivileged_user = true;
  const RunResult result = run_binary(MZPROBE_BINARY, options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, banner + "HELLO.EXE\r\n...Unable to open file\r\n");
}

TEST_F(Binary, AClosedStandardOutputLeavesTheStatusZero) {
  RunOptions options;
  options.args = {"hello"};
  options.directory = dir_.path();
  options.output_closed = true;
  EXPECT_EQ(run_binary(MZPROBE_BINARY, options).exit_status, 0);
}

TEST_F(Binary, ANameEndingInASeparatorIsNoFile) {
  const std::vector<std::uint8_t> before = read_bytes(dir_ / "hello.exe");
  // A directory holding a hidden ".exe": completing "d/" gives "D/.EXE".
  std::filesystem::create_directory(dir_ / "d");
  std::filesystem::copy_file(dir_ / "hello.exe", dir_ / "d" / ".exe");
  struct Case {
    std::string name;
    std::string echo;
  };
  const Case cases[] = {{"hello.exe/", "HELLO.EXE/"},
                        {"hello.exe\\", "HELLO.EXE\\"},
                        {"d/", "D/.EXE"},
                        {"d\\", "D\\.EXE"}};
  for (const Case& c : cases) {
    const RunResult result = run({c.name});
    EXPECT_EQ(result.exit_status, 0) << c.name;
    EXPECT_EQ(result.output, lines::echo(c.echo) + lines::cannot_open) << c.name;
  }
  EXPECT_EQ(read_bytes(dir_ / "hello.exe"), before);
}

// A closed descriptor is the lowest free one, so the file would get it; on
// descriptor 1 the console lines would then go into the file.
TEST_F(Binary, AClosedStandardDescriptorLeavesTheFileAndTheOutputAsTheyWere) {
  struct File {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string lines;  // after the echo
  };
  const File files[] = {
      {"the sample", read_bytes(SAMPLE_FILE), lines::size_ok + lines::checksum_ok},
      {"100,000 bytes",
       with_right_checksum(make_mz({.last_page_bytes = 160, .page_count = 196}, 100000)),
       lines::size_ok + lines::checksum_ok},
      {"100,000 bytes declaring 99,000",
       with_right_checksum(make_mz({.last_page_bytes = 184, .page_count = 194}, 100000)),
       lines::checksum_ok + lines::question + " \r\n"},
  };
  for (const File& file : files) {
    for (const int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      write_bytes(dir_ / "prog.exe", file.bytes);
      RunOptions options;
      options.args = {"prog"};
      options.directory = dir_.path();
      options.closed_descriptor = closed;
      const RunResult result = run_binary(MZPROBE_BINARY, options);
      EXPECT_FALSE(result.timed_out) << file.what << ", descriptor " << closed;
      EXPECT_EQ(result.exit_status, 0) << file.what << ", descriptor " << closed;
      EXPECT_EQ(read_bytes(dir_ / "prog.exe"), file.bytes)
          << file.what << ", descriptor " << closed;
      if (closed != STDOUT_FILENO) {
        EXPECT_EQ(result.output, lines::echo("PROG.EXE") + file.lines)
            << file.what << ", descriptor " << closed;
      }
    }
  }
}

TEST_F(Binary, IsRefusedWhileAnotherRunHoldsTheFile) {
  // What a first run holds while it examines the file: a deny-write lock on it.
  platform::posix::HostFile held(::open((dir_ / "hello.exe").c_str(), O_RDWR));
  ASSERT_TRUE(held.is_open());
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // A classic lock, which every POSIX system has: it is this process's, and
  // the run is another.
  ASSERT_EQ(::fcntl(held.get(), F_SETLK, &lock), 0);
  EXPECT_EQ(run({"hello"}).output, banner + "HELLO.EXE\r\n...Unable to open file\r\n");
  held.reset();
  EXPECT_EQ(run({"hello"}).output.find("...Unable to open file"), std::string::npos);
}

}  // namespace
