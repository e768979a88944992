// The built tool asked its length question on a pseudo-terminal: a scratch
// directory holding the sample as an XMODEM transfer leaves it, padded to
// 128-byte blocks with 1Ah.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/console_lines.h"
#include "tests/e2e/pty_run.h"
#include "tests/file_bytes.h"
#include "tests/scratch_dir.h"

class QuestionFixture : public ::testing::Test {
 protected:
  // What the tool writes up to the answer.
  inline static const std::string asked =
      lines::echo("HELLO.EXE") + lines::checksum_ok + lines::question;

  QuestionFixture() : original_(read_bytes(SAMPLE_FILE)), enlarged_(original_) {
    enlarged_.resize((original_.size() + 127) / 128 * 128, 0x1A);
    write_bytes(dir_ / "hello.exe", enlarged_);
  }

  // The tool on hello.exe, written afresh, once it has asked and put the
  // terminal into raw mode.
  std::unique_ptr<PtyRun> start(const PtyRun::Setup& setup = {}) {
    write_bytes(dir_ / "hello.exe", enlarged_);
    auto run = std::make_unique<PtyRun>(MZPROBE_BINARY, std::vector<std::string>{"hello"},
                                        dir_.path(), PtyRun::Job::session_leader, setup);
    EXPECT_TRUE(run->wait_for_output(asked));
    EXPECT_TRUE(run->wait_for_raw_mode());
    return run;
  }

  [[nodiscard]] std::vector<std::uint8_t> file() const { return read_bytes(dir_ / "hello.exe"); }

  ScratchDir dir_;
  std::vector<std::uint8_t> original_;
  std::vector<std::uint8_t> enlarged_;
};
