// The length question of the built tool against what a terminal, its user or
// another program may do while it waits: floods of the signal keys, 8-bit
// input, pastes, stops, a second run on the same terminal, sequences broken
// off, and names that would change the terminal they are echoed to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "tests/c1_controls.h"
#include "tests/child_process.h"
#include "tests/console_lines.h"
#include "tests/e2e/pty_run.h"
#include "tests/e2e/question_fixture.h"
#include "tests/e2e/run_binary.h"
#include "tests/file_bytes.h"
#include "tests/scratch_dir.h"

namespace {

using namespace c1;

const std::string paste_on = "\x1b[?2004h";
const std::string paste_off = "\x1b[?2004l";
// ENQ, where a letter follows that a hex escape would take in.
const std::string enq = "\x05";

class HostileTerminal : public QuestionFixture {
 protected:
  // Types `keys`, then n, and checks that n answered, with nothing echoed,
  // the file and the terminal as they were, and bracketed paste off again.
  void expect_passed_over(PtyRun& run, const std::string& keys) {
    run.type(keys);
    run.type("n");
    const RunResult result = run.finish(std::chrono::seconds(5));
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, asked + "N\r\n");
    EXPECT_EQ(file(), enlarged_);
    EXPECT_TRUE(same_mode(run.mode_now(), run.mode_at_start()));
    EXPECT_EQ(without_paste_switching(run.terminal_output()), "") << "echoed";
    EXPECT_TRUE(run.terminal_output().ends_with(paste_off));
  }
};

TEST_F(HostileTerminal, FloodsOfTheSignalKeysArePassedOverUnechoed) {
  for (const char key : {'\x03', '\x1c', '\x1a'}) {  // Ctrl-C, Ctrl-\, Ctrl-Z
    SCOPED_TRACE(static_cast<int>(key));
    const auto run = start();
    for (int burst = 0; burst < 20; ++burst) {
      run->type(std::string(100, key));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    expect_passed_over(*run, "");
  }
}

TEST_F(HostileTerminal, WithIstripSetOnlyARealYAnswers) {
  // An Arabic letter (D9 85) and the Latin-1 byte D9, which ISTRIP makes "Y".
  const auto run = start({.change_mode = [](termios& mode) { mode.c_iflag |= ISTRIP; }});
  expect_passed_over(*run, "\xd9\x85\xd9");
}

TEST_F(HostileTerminal, WithIstripSetNothingTypedAheadIsTakenForAY) {
  // Typed before raw mode, these were stripped as they came: D9h and F9h were
  // queued as "Y" and "y". (Without echo, so that the terminal shows nothing.)
  for (const std::string typed : {"\xd9", "\xf9", "\xd9\x85"}) {
    SCOPED_TRACE(typed);
    const auto run = start({.change_mode =
                                [](termios& mode) {
                                  mode.c_iflag |= ISTRIP;
                                  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
                                },
                            .typed_ahead = typed});
    expect_passed_over(*run, "");
  }
}

TEST_F(HostileTerminal, EightBitControlsAreTakenAsTheirEscapeForms) {
  const std::string cases[] = {
      "\x8fy",                      // SS3: keypad 9 of a terminal sending 8-bit controls
      "\xc2\x8fy",                  // the same in UTF-8
      "\x9b?2004;2$y",              // CSI: a mode report
      "\xc2\x9b?2004;2$y",          //
      dcs8 + "1$rYes\x9c",          // DCS, ended by ST
      dcs_utf8 + "1$rYes\xc2\x9c",  //
      osc8 + "0;Yes\x07",           // OSC, ended by BEL
      osc_utf8 + "0;Yes\x07",       //
      "\x98Yes\x9c",
      "\x9eYes\x9c",  // SOS, PM
      "\x9fYes\x9c",  // APC
      "\xc2\x98Yes\xc2\x9c",
      "\xc2\x9eYes\xc2\x9c",
      "\xc2\x9fYes\xc2\x9c",
  };
  for (const std::string& keys : cases) {
    SCOPED_TRACE(keys);
    const auto run = start();
    expect_passed_over(*run, keys);
  }
}

TEST_F(HostileTerminal, BracketedPasteIsOnWhileTheQuestionWaitsAndAPasteIsPassedOver) {
  const auto run = start();
  EXPECT_TRUE(run->wait_for_terminal_output(paste_on, std::chrono::seconds(3)));
  expect_passed_over(*run, "\x1b[200~history\ryes\r" + std::string(20000, 'Y') + "\x1b[201~");
}

TEST_F(HostileTerminal, RawModeComesBackWhenAStoppedRunContinues) {
  const auto run = start();
  run->send_signal(SIGSTOP);
  ASSERT_EQ(run->wait_for_change(std::chrono::seconds(5)), PtyRun::State::stopped);
  run->set_mode(run->mode_at_start());  // as the shell does while the job is stopped
  run->send_signal(SIGCONT);
  EXPECT_TRUE(run->wait_for_raw_mode(std::chrono::seconds(3)));
  expect_passed_over(*run, "q");
}

TEST_F(HostileTerminal, TheRawModeIsWhatCfmakerawMakesOfTheModeFound) {
  const auto run = start({.change_mode = [](termios& mode) {
    mode.c_iflag |= ISTRIP | INLCR | IUCLC;
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 5;
  }});
  termios raw = run->mode_at_start();
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  EXPECT_TRUE(same_mode(run->mode_now(), raw));
  expect_passed_over(*run, "");
}

TEST_F(HostileTerminal, AStopSignalPutsTheTerminalBackBeforeTheStopAndSigcontMakesItRawAgain) {
  // SIGTTIN and SIGTTOU sent from outside stop a run in the foreground as SIGTSTP does.
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(stop);
    // As a shell's foreground job, in a process of its own: a stop is then real.
    const ChildEnd end = run_in_child(
        [this, stop] {
          PtyRun run(MZPROBE_BINARY, {"hello"}, dir_.path(), PtyRun::Job::foreground);
          if (!run.wait_for_output(asked) || !run.wait_for_raw_mode()) {
            return 1;
          }
          run.send_signal(stop);
          if (run.wait_for_change(std::chrono::seconds(5)) != PtyRun::State::stopped) {
            return 2;
          }
          if (!same_mode(run.mode_now(), run.mode_at_start())) {
            return 3;  // raw while stopped
          }
          run.send_signal(SIGCONT);
          if (!run.wait_for_raw_mode(std::chrono::seconds(3))) {
            return 4;
          }
          run.type("n");
          const RunResult result = run.finish();
          if (result.output != asked + "N\r\n") {
            return 5;
          }
          return same_mode(run.mode_now(), run.mode_at_start()) ? 0 : 6;
        },
        std::chrono::seconds(30));
    EXPECT_EQ(end.exit_status, 0) << "3: raw while stopped, 4: not raw again after SIGCONT";
    EXPECT_EQ(file(), enlarged_);
  }
}

TEST_F(HostileTerminal, ARunContinuedInTheBackgroundPutsTheModeBackAndEndsThere) {
  // SIGSTOP puts nothing back; the shell takes the foreground and leaves the
  // run's raw mode set. Continued in the background, the run must neither
  // stop at its own put-back nor leave the terminal raw, then or at its end.
  const ChildEnd end = run_in_child(
      [this] {
        static_cast<void>(::signal(SIGHUP, SIG_IGN));  // sent at the run's end here
        PtyRun run(MZPROBE_BINARY, {"hello"}, dir_.path(), PtyRun::Job::foreground);
        if (!run.wait_for_output(asked) || !run.wait_for_raw_mode()) {
          return 1;
        }
        run.send_signal(SIGSTOP);
        if (run.wait_for_change(std::chrono::seconds(5)) != PtyRun::State::stopped) {
          return 2;
        }
        // Taking the foreground from the background, as a shell does.
        static_cast<void>(::signal(SIGTTOU, SIG_IGN));
        const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY);
        if (terminal < 0 || ::tcsetpgrp(terminal, ::getpgrp()) != 0) {
          return 3;
        }
        run.send_signal(SIGCONT);
        if (run.wait_for_change(std::chrono::seconds(1)) == PtyRun::State::stopped) {
          return 4;  // stopped again at its own change of the mode
        }
        if (!same_mode(run.mode_now(), run.mode_at_start())) {
          return 5;  // raw in the background
        }
        run.send_signal(SIGTERM);
        const RunResult result = run.finish(std::chrono::seconds(5));
        if (result.timed_out || result.exit_status != 0 || result.output != asked + " \r\n") {
          return 6;
        }
        return same_mode(run.mode_now(), run.mode_at_start()) ? 0 : 7;
      },
      std::chrono::seconds(30));
  EXPECT_EQ(end.exit_status, 0) << "4: stopped at its own mode change, 5: raw in the background";
  EXPECT_EQ(file(), enlarged_);
}

TEST_F(HostileTerminal, ARunInTheBackgroundLeavesTheTerminalsModeToTheForegroundJob) {
  // With SIGTTOU ignored, as a parent may leave it, nothing stops a job in the
  // background that sets the terminal's mode; reading it stops the job by
  // SIGTTIN, which no handler sees. The foreground job (the shell) must find
  // the terminal as it was, then and for as long as the run is stopped.
  const ChildEnd end = run_in_child(
      [this] {
        // This process stays the terminal's foreground group, to which the
        // run's end here, letting go of the terminal, sends SIGHUP.
        static_cast<void>(::signal(SIGHUP, SIG_IGN));
        PtySetup setup;
        setup.sigttou_ignored = true;
        PtyRun run(MZPROBE_BINARY, {"hello"}, dir_.path(), PtyRun::Job::background, setup);
        if (!run.wait_for_output(asked, std::chrono::seconds(5))) {
          return 1;
        }
        // Time to set a mode, as a run in the foreground does at once.
        run.wait_for_change(std::chrono::seconds(1));
        if (!same_mode(run.mode_now(), run.mode_at_start())) {
          return 2;
        }
        // A key typed for the shell: a read of it stops the run, if it reads.
        run.type("n");
        run.wait_for_change(std::chrono::seconds(1));
        return same_mode(run.mode_now(), run.mode_at_start()) ? 0 : 3;
      },
      std::chrono::seconds(30));
  EXPECT_EQ(end.exit_status, 0)
      << "2: raw while waiting in the background, 3: raw once stopped there";
  EXPECT_EQ(file(), enlarged_);
}

TEST_F(HostileTerminal, SequencesBrokenOffTakeNoLaterKey) {
  const struct {
    std::string keys;
    std::chrono::milliseconds pause;  // before the n
  } cases[] = {
      {"\x1b[1", std::chrono::milliseconds(2000)},           // cut off by silence
      {"\x1b[23$", std::chrono::milliseconds(500)},          // rxvt's Shift-F11, whole at its "$"
      {"\x1b[3$\x1b[7$", std::chrono::milliseconds(0)},      // rxvt's Shift-Delete, Shift-Home
      {"\x1b]0;title\x1b[A", std::chrono::milliseconds(0)},  // an OSC broken off by a CSI
      {"\x1bP1$r\x18", std::chrono::milliseconds(0)},        // a DCS cancelled by CAN
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const auto run = start();
    run->type(c.keys);
    std::this_thread::sleep_for(c.pause);
    expect_passed_over(*run, "");
  }
}

// The pid that the shell line "`label` PID" gives in `output`, or 0.
pid_t pid_after(const std::string& output, const std::string& label) {
  const std::size_t at = output.find(label + " ");
  return at == std::string::npos ? 0
                                 : static_cast<pid_t>(std::stol(output.substr(at + label.size())));
}

// The state that /proc gives process `pid`: 'S' asleep in the kernel (the
// tool waiting for a key), 'T' stopped, 0 when it cannot be read.
char state_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() ? text[name_end + 2] : '\0';
}

bool asleep(pid_t pid) { return state_of(pid) == 'S'; }

// Two runs of the tool on the terminal of `run`, a shell: the second is
// started once the first waits in raw mode, and both are left waiting.
struct TwoRuns {
  pid_t first = 0;
  pid_t second = 0;
};

TwoRuns start_two_runs(PtyRun& run, const std::filesystem::path& directory) {
  TwoRuns runs;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  if (!run.wait_for_output(lines::question) || !run.wait_for_raw_mode()) {
    return runs;
  }
  write_bytes(directory / "go", {});
  if (!run.wait_for_output("second ")) {
    return runs;
  }
  while (run.output().find(lines::question, run.output().find(lines::question) + 1) ==
             std::string::npos ||
         !asleep(pid_after(run.output(), "second"))) {
    if (std::chrono::steady_clock::now() > deadline) {
      return runs;
    }
    run.wait_for_change(std::chrono::milliseconds(5));
  }
  runs.first = pid_after(run.output(), "first");
  runs.second = pid_after(run.output(), "second");
  return runs;
}

// The shell line that starts two runs of the tool: the second once "go" exists.
const std::vector<std::string> two_runs_script = {"-c",
                                                  R"("$0" first & echo "first $!"
       while [ ! -e go ]; do sleep 0.01; done
       "$0" second & echo "second $!"
       wait)",
                                                  MZPROBE_BINARY};

TEST_F(HostileTerminal, ASecondRunOnTheSameTerminalLeavesItAsItWasFound) {
  write_bytes(dir_ / "first.exe", enlarged_);
  write_bytes(dir_ / "second.exe", enlarged_);
  // The second starts while the first holds the terminal raw; the first
  // then ends (by SIGTERM), and the second is answered after it.
  PtyRun run("/bin/sh", two_runs_script, dir_.path());
  const TwoRuns runs = start_two_runs(run, dir_.path());
  ASSERT_GT(runs.first, 0);
  ASSERT_GT(runs.second, 0);
  ::kill(runs.first, SIGTERM);
  ASSERT_TRUE(run.wait_for_output(lines::question + " \r\n"));
  run.type("n\r");  // the terminal may be in line mode again: the first put it back
  const RunResult result = run.finish();
  EXPECT_FALSE(result.timed_out);
  EXPECT_NE(result.output.find("N\r\n"), std::string::npos) << result.output;
  EXPECT_TRUE(same_mode(run.mode_now(), run.mode_at_start()));
  EXPECT_EQ(read_bytes(dir_ / "second.exe"), enlarged_);
  EXPECT_EQ(read_bytes(dir_ / "first.exe"), enlarged_);
}

TEST_F(HostileTerminal, ARunStoppedWhileTheOtherPutsTheTerminalBackPutsBackWhatItFindsThen) {
  write_bytes(dir_ / "first.exe", enlarged_);
  write_bytes(dir_ / "second.exe", enlarged_);
  // The second found the first's raw mode. Stopped, it cannot see the first
  // answered and the terminal put back; continued, it sets raw mode again,
  // and must then put back the mode it found on the resume, not the raw one.
  PtyRun run("/bin/sh", two_runs_script, dir_.path());
  const TwoRuns runs = start_two_runs(run, dir_.path());
  ASSERT_GT(runs.first, 0);
  ASSERT_GT(runs.second, 0);
  ::kill(runs.second, SIGSTOP);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (state_of(runs.second) != 'T') {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    run.wait_for_change(std::chrono::milliseconds(5));
  }
  run.type("n");  // for the first: the second reads nothing while stopped
  ASSERT_TRUE(run.wait_for_output(lines::question + "N\r\n"));
  while (!same_mode(run.mode_now(), run.mode_at_start())) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the first did not put it back";
    run.wait_for_change(std::chrono::milliseconds(5));
  }
  ::kill(runs.second, SIGCONT);
  ASSERT_TRUE(run.wait_for_raw_mode());
  run.type("n");
  const RunResult result = run.finish();
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(result.output.ends_with("N\r\nN\r\n")) << result.output;
  EXPECT_TRUE(same_mode(run.mode_now(), run.mode_at_start())) << "left raw";
  EXPECT_EQ(read_bytes(dir_ / "second.exe"), enlarged_);
  EXPECT_EQ(read_bytes(dir_ / "first.exe"), enlarged_);
}

TEST_F(HostileTerminal, TheTerminalIsRawBeforeTheQuestionIsWritten) {
  // Standard output takes the lines before the question and no more, so the
  // run waits in its write of the question until the test reads: the moment
  // right after the question, held open. Keys that line mode acts on (the
  // signal keys, a letter it would echo) typed then are keys of the question.
  const std::string before = asked.substr(0, asked.size() - lines::question.size());
  write_bytes(dir_ / "hello.exe", enlarged_);
  PtyRun run(MZPROBE_BINARY, {"hello"}, dir_.path(), PtyRun::Job::session_leader,
             {.output_room = before.size()});
  ASSERT_TRUE(run.wait_for_raw_mode(std::chrono::seconds(5)))
      << "the question is written in line mode";
  ASSERT_EQ(run.output(), "");
  // A stop and a continue interrupt the write (the pipe not read meanwhile); it goes on.
  run.send_signal(SIGSTOP);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (state_of(run.pid()) != 'T') {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  run.send_signal(SIGCONT);
  while (state_of(run.pid()) != 'S') {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  expect_passed_over(run, "\x03\x1c\x1ax");
}

TEST_F(HostileTerminal, ASignalWhileTheQuestionIsWrittenEndsTheRunNormally) {
  // The question waits in its write (standard output takes only the lines
  // before it) when SIGTERM comes: the wait for the key is over before it began.
  const std::string before = asked.substr(0, asked.size() - lines::question.size());
  write_bytes(dir_ / "hello.exe", enlarged_);
  PtyRun run(MZPROBE_BINARY, {"hello"}, dir_.path(), PtyRun::Job::session_leader,
             {.output_room = before.size()});
  ASSERT_TRUE(run.wait_for_raw_mode());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!asleep(run.pid())) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  run.send_signal(SIGTERM);
  const RunResult result = run.finish();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0);
  // The reading here may make room before the write sees the signal: then
  // the question is written whole, and the wait still ends before it begins.
  EXPECT_TRUE(result.output == before + " \r\n" || result.output == asked + " \r\n")
      << result.output;
  EXPECT_EQ(file(), enlarged_);
  EXPECT_TRUE(same_mode(run.mode_now(), run.mode_at_start()));
}

TEST_F(HostileTerminal, AFloodOfEndingSignalsEndsTheRunNormally) {
  // The first ends the wait; those that follow, up to the run's end, must
  // not end it: the blank answer line, the mode put back, status 0.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const auto run = start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (run->wait_for_change(std::chrono::microseconds(0)) == PtyRun::State::running &&
           std::chrono::steady_clock::now() < deadline) {
      run->send_signal(signal);
    }
    const RunResult result = run->finish();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.end_signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, asked + " \r\n");
    EXPECT_EQ(file(), enlarged_);
    EXPECT_TRUE(same_mode(run->mode_now(), run->mode_at_start()));
  }
  // To a terminal, whose write gives up at a signal let through.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    write_bytes(dir_ / "hello.exe", enlarged_);
    PtyRun run(MZPROBE_BINARY, {"hello"}, dir_.path(), PtyRun::Job::session_leader,
               {.output_to_terminal = true});
    ASSERT_TRUE(run.wait_for_terminal_output(lines::question));
    ASSERT_TRUE(run.wait_for_raw_mode());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (run.wait_for_change(std::chrono::microseconds(0)) == PtyRun::State::running &&
           std::chrono::steady_clock::now() < deadline) {
      run.send_signal(signal);
    }
    const RunResult result = run.finish();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(without_paste_switching(run.terminal_output()).ends_with(lines::question + " \r\n"))
        << run.terminal_output();
    EXPECT_TRUE(same_mode(run.mode_now(), run.mode_at_start()));
  }
}

TEST_F(HostileTerminal, AnotherSignalThatEndsTheRunPutsTheTerminalBackFirst) {
  std::vector<int> signals = {SIGQUIT, SIGUSR1, SIGALRM};
#if MZPROBE_USE_REALTIME_SIGNALS
  signals.insert(signals.end(), {SIGRTMIN, SIGRTMAX});  // a build without them handles none
#endif
  for (const int signal : signals) {
    SCOPED_TRACE(signal);
    const auto run = start();
    run->send_signal(signal);
    const RunResult result = run->finish();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.end_signal, signal);
    EXPECT_EQ(file(), enlarged_);
    EXPECT_TRUE(same_mode(run->mode_now(), run->mode_at_start()));
    EXPECT_TRUE(run->terminal_output().ends_with(paste_off));
  }
}

TEST_F(HostileTerminal, AFullOutputCannotKeepARunThatASignalEndedFromItsEnd) {
  // Standard output takes the question and no more: the answer line, once
  // SIGTERM has ended the wait, waits for room that never comes. The signals
  // that follow must end that wait, not the run.
  write_bytes(dir_ / "hello.exe", enlarged_);
  PtyRun run(MZPROBE_BINARY, {"hello"}, dir_.path(), PtyRun::Job::session_leader,
             {.output_room = asked.size()});
  ASSERT_TRUE(run.wait_for_raw_mode());
  // Raw, then asleep: the question, which had room, is written, and the key awaited.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!asleep(run.pid())) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (::kill(run.pid(), 0) == 0 && state_of(run.pid()) != 'Z' &&
         std::chrono::steady_clock::now() < deadline) {
    run.send_signal(SIGTERM);
  }
  const RunResult result = run.finish();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.end_signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, asked);
  EXPECT_EQ(file(), enlarged_);
  EXPECT_TRUE(same_mode(run.mode_now(), run.mode_at_start()));
}

TEST_F(HostileTerminal, OnlyATerminalThatDeclaresATypeGetsTheSwitchesOfBracketedPaste) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> types[] = {
      {{"TERM", "dumb"}}, {{"TERM", std::nullopt}}, {{"TERM", ""}}};
  for (const auto& environment : types) {
    SCOPED_TRACE(environment[0].second.value_or("unset"));
    const auto run = start({.environment = environment});
    run->type("n");
    const RunResult result = run->finish();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, asked + "N\r\n");
    EXPECT_EQ(run->terminal_output(), "") << "a switch, or an echo";
    EXPECT_TRUE(same_mode(run->mode_now(), run->mode_at_start()));
  }
}

TEST(EchoedName, ControlBytesAreShownAsQuestionMarksOnATerminalAndKeptElsewhere) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"A" + enq + "B.EXE", "A?B.EXE"},      // ENQ: the answerback
      {"\x1b(0.EXE", "?(0.EXE"},             // the line-drawing set
      {"\x1b]0;T\x07.EXE", "?]0;T?.EXE"},    // a window title
      {"\x1b G.EXE", "? G.EXE"},             // 7-bit controls announced
      {"\x1b[2J\x7f.EXE", "?[2J?.EXE"},      // a clear screen, DEL
      {csi8 + "2J\x85.EXE", "?2J?.EXE"},     // 8-bit CSI, NEL
      {csi_utf8 + "2J.EXE", "\xc2?2J.EXE"},  // CSI in UTF-8: a control, no letter
      {"\xc3\x9c\xc4\x80\xe2\x80\x9c.EXE", "\xc3\x9c\xc4\x80\xe2\x80\x9c.EXE"},  // letters
      {"\xe0\x9b\xa0\xff.EXE", "\xe0?\xa0\xff.EXE"},  // no UTF-8 letter: E0 needs A0h up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    PtyRun run(MZPROBE_BINARY, {c.name}, dir.path(), PtyRun::Job::session_leader,
               {.change_mode = [](termios& mode) { mode.c_oflag &= ~static_cast<tcflag_t>(OPOST); },
                .output_to_terminal = true});
    const RunResult result = run.finish();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(run.wait_for_terminal_output(lines::echo(c.shown) + lines::cannot_open,
                                             std::chrono::seconds(3)))
        << run.terminal_output();

    RunOptions options;
    options.args = {c.name};
    options.directory = dir.path();
    EXPECT_EQ(run_binary(MZPROBE_BINARY, options).output, lines::echo(c.name) + lines::cannot_open)
        << "to a pipe the name is written as it stands";
  }
}

TEST(EchoedName, WhereTheLocaleIsNotUtf8EveryByteFrom80hTo9FhIsShownAsAQuestionMark) {
  // C3 9B is a UTF-8 letter; on a Latin-1 terminal 9Bh is CSI, and "2J" after
  // it clears the screen.
  const std::string name =
      "A\xc3\x9b"
      "2J";
  using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;
  const struct {
    Environment environment;
    std::string shown;
  } cases[] = {
      {{},
       "A\xc3\x9b"
       "2J.EXE"},  // LANG=C.UTF-8
      {{{"LANG", "C"}}, "A\xc3?2J.EXE"},
      {{{"LANG", std::nullopt}}, "A\xc3?2J.EXE"},
      {{{"LC_ALL", "C"}}, "A\xc3?2J.EXE"},
      {{{"LC_CTYPE", "POSIX"}}, "A\xc3?2J.EXE"},
      {{{"LANG", "de_DE.ISO-8859-1"}}, "A\xc3?2J.EXE"},  // not installed: the C locale
      {{{"LANG", "C"}, {"LC_CTYPE", "C.UTF-8"}},
       "A\xc3\x9b"
       "2J.EXE"},
      {{{"LANG", "C"}, {"LC_ALL", "C.UTF-8"}},
       "A\xc3\x9b"
       "2J.EXE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment.empty() ? "LANG=C.UTF-8" : c.environment.back().first);
    const ScratchDir dir;
    PtyRun run(MZPROBE_BINARY, {name}, dir.path(), PtyRun::Job::session_leader,
               {.change_mode = [](termios& mode) { mode.c_oflag &= ~static_cast<tcflag_t>(OPOST); },
                .output_to_terminal = true,
                .environment = c.environment});
    const RunResult result = run.finish();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(run.wait_for_terminal_output(lines::echo(c.shown) + lines::cannot_open,
                                             std::chrono::seconds(3)))
        << run.terminal_output();
  }
}

}  // namespace
