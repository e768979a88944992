// The tool's handler of an exception that nothing caught, in forked children
// whose standard error goes to a file: one line that says what ended the
// run, then an abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "tests/child_process.h"
#include "tests/file_bytes.h"
#include "tests/scratch_dir.h"

namespace {

TEST(TerminateHandler, SaysWhatEndedTheRunOnStandardErrorAndAborts) {
  const std::string ended = "mzprobe: ended by an exception that nothing caught";
  struct Case {
    const char* what;
    std::function<void()> end;
    std::string line;
  };
  const auto terminate_while_handling = [](const std::function<void()>& thrower) {
    try {
      thrower();
    } catch (...) {
      std::terminate();
    }
  };
  const Case cases[] = {
      {"a standard exception",
       [&] { terminate_while_handling([] { throw std::runtime_error("disk on fire"); }); },
       ended + ": disk on fire\n"},
      {"another exception", [&] { terminate_while_handling([] { throw 42; }); },
       ended + " of no standard type\n"},
      {"no exception", [] { std::terminate(); }, ended + "\n"},
  };
  for (const Case& c : cases) {
    const ScratchDir dir;
    const std::string error_file = (dir / "stderr").string();
    const ChildEnd end = run_in_child(
        [&] {
          const int fd = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) {
            return 1;
          }
          c.end();
          return 2;
        },
        std::chrono::seconds(10));
    EXPECT_EQ(end.signal, SIGABRT) << c.what;
    const std::vector<std::uint8_t> written = read_bytes(error_file);
    EXPECT_EQ(std::string(written.begin(), written.end()), c.line) << c.what;
  }
}

}  // namespace
