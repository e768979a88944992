// The tool's main job from end to end: a program padded by an XMODEM transfer
// is cut back on the user's Y, and the cut copy runs under DOS again.
#include <gtest/gtest.h>

#include "tests/console_lines.h"
#include "tests/e2e/pty_run.h"
#include "tests/e2e/run_binary.h"
#include "tests/file_bytes.h"
#include "tests/scratch_dir.h"

namespace {

constexpr int dosbox_missing = 77;  // the runner's exit status when it cannot run

TEST(DosRoundTrip, APaddedCopyCutOnYRunsUnderDosAgain) {
  const ScratchDir dir;
  const std::vector<std::uint8_t> sample = read_bytes(SAMPLE_FILE);
  std::vector<std::uint8_t> padded = sample;
  padded.resize((sample.size() + 127) / 128 * 128, 0x1A);
  ASSERT_GT(padded.size(), sample.size()) << "the sample must not fill its last block";
  write_bytes(dir / "hello.exe", padded);

  PtyRun run(MZPROBE_BINARY, {"hello"}, dir.path());
  const std::string asked = lines::echo("HELLO.EXE") + lines::checksum_ok + lines::question;
  ASSERT_TRUE(run.wait_for_output(asked));
  ASSERT_TRUE(run.wait_for_raw_mode());
  run.type("y");
  const RunResult answered = run.finish();
  EXPECT_EQ(answered.output, asked + "Y\r\n");
  ASSERT_EQ(read_bytes(dir / "hello.exe"), sample) << "the cut must give back the sample exactly";

  RunOptions options;
  options.args = {(dir / "hello.exe").string()};
  // The runner gives DOSBox 120 seconds.
  options.timeout = std::chrono::seconds(150);
  const RunResult dos = run_binary(DOSBOX_RUNNER, options);
  ASSERT_FALSE(dos.timed_out);
  if (dos.exit_status == dosbox_missing) {
    GTEST_SKIP() << dos.output;
  }
  EXPECT_EQ(dos.exit_status, 0) << dos.output;
}

}  // namespace
