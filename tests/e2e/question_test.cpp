// The length question of the built tool, answered through a pseudo-terminal
// that is its controlling terminal while its output goes into a pipe.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "tests/console_lines.h"
#include "tests/e2e/pty_run.h"
#include "tests/e2e/question_fixture.h"
#include "tests/e2e/run_binary.h"
#include "tests/file_bytes.h"
#include "tests/scratch_dir.h"
#include "tests/writer_in_place.h"

namespace {

class Question : public QuestionFixture {};

TEST_F(Question, YCutsTheFileToItsDeclaredLength) {
  const auto run = start();
  run->type("y");
  const RunResult result = run->finish();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, asked + "Y\r\n");
  EXPECT_EQ(file(), original_) << "exactly the bytes before the cut";
  EXPECT_TRUE(same_mode(run->mode_now(), run->mode_at_start()));
}

TEST_F(Question, NLeavesTheFileAlone) {
  const auto run = start();
  run->type("n");
  const RunResult result = run->finish();
  EXPECT_EQ(result.output, asked + "N\r\n");
  EXPECT_EQ(file(), enlarged_);
  EXPECT_TRUE(same_mode(run->mode_now(), run->mode_at_start()));
}

// A copy over the file or a transfer still writing it, while the question
// waits: where the tool holds a lease, the writer's open waits until the run
// has ended, and the run refuses the cut; where it holds none, the writer
// gets in, and the run sees the change and refuses it. Either way the file
// ends as the writer left it.
TEST_F(Question, YCutsNothingThatAnotherProgramWroteWhileItWaited) {
  std::vector<std::uint8_t> appended = enlarged_;
  appended.resize(enlarged_.size() + 128, 0x1A);
  std::vector<std::uint8_t> other_copy = original_;
  other_copy.resize(original_.size() + 300, 0x00);
  const std::vector<std::uint8_t> rows[] = {appended, other_copy};
  const std::string refused = asked + "Y\r\n" + lines::cannot_cut;
  for (const std::vector<std::uint8_t>& theirs : rows) {
    const auto run = start();
    RunResult result;
    {
      const WriterInPlace writer(dir_ / "hello.exe", theirs);
      EXPECT_EQ(writer.waited(), MZPROBE_HAVE_LEASES == 1) << theirs.size();
      run->type("y");
      result = run->finish();
    }
    EXPECT_EQ(result.output, refused) << theirs.size();
    EXPECT_EQ(file(), theirs) << theirs.size();
  }
}

TEST_F(Question, OtherKeysAndEscapeSequencesArePassedOver) {
  const auto run = start();
  // Letters, a digit, a blank, Enter, Ctrl-C, F1 twice, a cursor key, Alt+Y,
  // a sequence ending in Y, and a click at column 57 ("Y" in the legacy
  // encodings) and row 89 ("y") as a terminal left in mouse mode reports it,
  // legacy (press and release), then urxvt; a title and a DCS reply holding
  // "y", an overlong sequence ending in y, and a bracketed paste: none may answer.
  run->type("q5 \r\x03\x1b[11~\x1bOP\x1b[A\x1by\x1b[2;5Y\x1b[M Yy\x1b[M#Yy\x1b[32;57;89M");
  run->type("\x1b]lyarn\x1b\\\x1bP1$r0;yq\x1b\\\x1b[" + std::string(40, '1') +
            "y\x1b[200~hello you\x1b[201~");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  run->type("n");
  const RunResult result = run->finish();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, asked + "N\r\n");
  EXPECT_EQ(file(), enlarged_);
}

TEST_F(Question, AKeyTypedAheadAnswersAtOnce) {
  PtyRun run(MZPROBE_BINARY, {"hello"}, dir_.path());
  run.type("y");
  const RunResult result = run.finish();
  EXPECT_EQ(result.output, asked + "Y\r\n");
  EXPECT_EQ(file(), original_);
}

TEST_F(Question, WhatIsTypedAfterTheAnswerStaysForTheNextProgram) {
  // A shell runs the tool and then reads a line from the same terminal.
  PtyRun run(
      "/bin/sh",
      {"-c", R"("$0" "$1"; IFS= read -r line; printf '[%s]' "$line")", MZPROBE_BINARY, "hello"},
      dir_.path());
  ASSERT_TRUE(run.wait_for_output(asked));
  ASSERT_TRUE(run.wait_for_raw_mode());
  run.type("yecho next\n");  // a paste: the answer and a line for the shell
  const RunResult result = run.finish();
  EXPECT_EQ(result.output, asked + "Y\r\n[echo next]");
  EXPECT_EQ(file(), original_);
}

TEST_F(Question, WithoutATerminalTheRunEndsWithTheAnswerBlank) {
  RunOptions options;
  options.args = {"hello"};
  options.directory = dir_.path();
  options.timeout = std::chrono::seconds(5);
  const RunResult result = run_binary(MZPROBE_BINARY, options);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, asked + " \r\n");
  EXPECT_EQ(file(), enlarged_);
}

TEST_F(Question, SigtermWhileWaitingRestoresTheTerminal) {
  for (const int signal : {SIGTERM, SIGINT}) {
    const auto run = start();
    run->send_signal(signal);
    const RunResult result = run->finish();
    EXPECT_FALSE(result.timed_out) << signal;
    EXPECT_EQ(result.exit_status, 0) << signal;
    EXPECT_EQ(result.output, asked + " \r\n") << signal;
    EXPECT_TRUE(same_mode(run->mode_now(), run->mode_at_start())) << signal;
    EXPECT_EQ(file(), enlarged_) << signal;
  }
}

TEST_F(Question, OtherSignalsThatEndTheRunLeaveTheTerminalAsItWas) {
  for (const int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    const auto run = start();
    run->send_signal(signal);
    const RunResult result = run->finish();
    EXPECT_FALSE(result.timed_out) << signal;
    EXPECT_EQ(result.end_signal, signal) << "ended by the signal, as by default";
    EXPECT_EQ(result.output, asked) << signal;
    EXPECT_TRUE(same_mode(run->mode_now(), run->mode_at_start())) << signal;
    EXPECT_EQ(file(), enlarged_) << signal;
  }
}

TEST_F(Question, AHangUpWhileWaitingEndsTheRunWithoutACut) {
  const auto run = start();
  run->hang_up();
  const RunResult result = run->finish();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0) << "ended by signal " << result.end_signal;
  EXPECT_EQ(result.output, asked + " \r\n");
  EXPECT_EQ(file(), enlarged_);
}

TEST_F(Question, ASecondRunIsRefusedWhileTheFirstWaits) {
  const auto first = start();
  RunOptions options;
  options.args = {"hello"};
  options.directory = dir_.path();
  const RunResult second = run_binary(MZPROBE_BINARY, options);
  EXPECT_EQ(second.output, lines::echo("HELLO.EXE") + lines::cannot_open);
  first->type("n");
  EXPECT_EQ(first->finish().output, asked + "N\r\n");
}

}  // namespace
