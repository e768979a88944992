// The runner of the end-to-end tests keeps its time-out whatever the child's
// standard output is, so that a program that hangs fails its test instead of
// stopping the whole suite.
#include "tests/e2e/run_binary.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(RunBinary, KillsAProgramThatOutlivesTheTimeOut) {
  struct Case {
    const char* what;
    bool output_closed;
    int closed_descriptor;
  };
  const Case cases[] = {
      {"output read", false, -1},
      {"output unread", true, -1},
      {"output closed", false, STDOUT_FILENO},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.args = {"30"};
    options.output_closed = c.output_closed;
    options.closed_descriptor = c.closed_descriptor;
    options.timeout = std::chrono::milliseconds(200);
    const auto started = std::chrono::steady_clock::now();
    const RunResult result = run_binary("/bin/sleep", options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.what;
    EXPECT_TRUE(result.timed_out) << c.what;
    EXPECT_EQ(result.exit_status, -1) << c.what;
  }
}

}  // namespace
