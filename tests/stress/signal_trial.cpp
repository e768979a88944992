// A trial: start, the signal, stops continued, the answer typed, the checks.
#include "tests/stress/signal_trial.h"

#include <signal.h>

#include <fstream>
#include <thread>

#include "tests/console_lines.h"
#include "tests/e2e/pty_run.h"
#include "tests/file_bytes.h"
#include "tests/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds trial_bound{10};
// Reading the process's state takes tens of microseconds; it is only done
// when the plan leaves more than this before the signal.
constexpr std::chrono::microseconds look_margin{200};

constexpr std::uint32_t no_planned_moment = failure_kinds[0].bit;
constexpr std::uint32_t hang = failure_kinds[1].bit;
constexpr std::uint32_t mode_while_stopped = failure_kinds[2].bit;
constexpr std::uint32_t mode_at_end = failure_kinds[3].bit;
constexpr std::uint32_t file_changed = failure_kinds[4].bit;
constexpr std::uint32_t exit_status_not_0 = failure_kinds[5].bit;
constexpr std::uint32_t unexpected_output = failure_kinds[6].bit;
constexpr std::uint32_t other_end_signal = failure_kinds[7].bit;
constexpr std::uint32_t killed_while_awaited = failure_kinds[8].bit;
constexpr std::uint32_t not_stopped = failure_kinds[9].bit;

const std::string asked = lines::echo("HELLO.EXE") + lines::checksum_ok + lines::question;

// Asleep in the kernel: with the terminal in raw mode, the tool can only be
// waiting there for the key.
bool asleep(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t name_end = text.rfind(')');  // the state follows the name
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

// Watches closely until the anchor has come; false when the tool ended or
// stopped first, or the deadline passed.
bool reach(PtyRun& run, Anchor anchor, Clock::time_point deadline) {
  for (;;) {
    if (anchor == Anchor::start ||
        (anchor == Anchor::question ? run.output().find(asked) != std::string::npos
                                    : run.in_raw_mode())) {
      return true;
    }
    if (run.wait_for_change(std::chrono::microseconds(0)) != PtyRun::State::running ||
        Clock::now() > deadline) {
      return false;
    }
  }
}

// Lets the run go on after the signal until it ends or the deadline passes:
// each stop has its terminal mode checked and is continued, and unless the
// signal ends the wait, n is typed once raw mode is seen.
void follow(PtyRun& run, int signal, Clock::time_point deadline, TrialOutcome& outcome) {
  const bool answer = !ends_the_wait(signal);
  bool typed = false;
  while (Clock::now() <= deadline) {
    const PtyRun::State state = run.wait_for_change(std::chrono::milliseconds(1));
    if (state == PtyRun::State::ended) {
      return;
    }
    if (state == PtyRun::State::stopped) {
      ++outcome.stops;
      if (!same_mode(run.mode_now(), run.mode_at_start())) {
        outcome.failures |= mode_while_stopped;
      }
      run.send_signal(SIGCONT);
    } else if (answer && !typed && run.in_raw_mode()) {
      run.type("n");
      typed = true;
    }
  }
}

// How the run ended, against what the signal allows.
std::uint32_t check_end(const TrialPlan& plan, const TrialOutcome& outcome,
                        const RunResult& result) {
  const std::string expected = asked + (ends_the_wait(plan.signal) ? " " : "N") + "\r\n";
  std::uint32_t failures = 0;
  if (result.exit_status >= 0) {
    if (result.exit_status != 0) {
      failures |= exit_status_not_0;
    }
    if (result.output != expected) {
      failures |= unexpected_output;
    }
  } else {
    if (result.end_signal != plan.signal) {
      failures |= other_end_signal;
    }
    if (expected.compare(0, result.output.size(), result.output) != 0) {
      failures |= unexpected_output;  // a killed run has written a beginning of the lines
    }
    if (outcome.awaited && ends_the_wait(plan.signal)) {
      failures |= killed_while_awaited;
    }
  }
  if (plan.signal == SIGTSTP && outcome.stops == 0) {
    failures |= not_stopped;
  }
  return failures;
}

}  // namespace

TrialOutcome run_trial(const TrialPlan& plan, const std::string& tool,
                       const std::vector<std::uint8_t>& padded_sample) {
  TrialOutcome outcome;
  const ScratchDir dir;
  write_bytes(dir / "hello.exe", padded_sample);
  PtyRun run(tool, {"hello"}, dir.path(), PtyRun::Job::foreground);
  const auto deadline = Clock::now() + trial_bound;
  const bool reached = reach(run, plan.anchor, deadline);
  if (reached) {
    const auto moment = Clock::now() + plan.delay;
    if (plan.delay > look_margin) {
      outcome.awaited = run.in_raw_mode() && asleep(run.pid());
    }
    while (Clock::now() < moment) {
      std::this_thread::yield();
    }
    run.send_signal(plan.signal);
    follow(run, plan.signal, deadline, outcome);
  } else {
    outcome.failures |= no_planned_moment;
  }
  const RunResult result = run.finish(std::chrono::milliseconds(0));
  outcome.exit_status = result.exit_status;
  outcome.end_signal = result.end_signal;
  if (!same_mode(run.mode_now(), run.mode_at_start())) {
    outcome.failures |= mode_at_end;
  }
  if (read_bytes(dir / "hello.exe") != padded_sample) {
    outcome.failures |= file_changed;
  }
  if (reached && result.timed_out) {
    outcome.failures |= hang;
  } else if (reached) {
    outcome.failures |= check_end(plan, outcome, result);
  }
  return outcome;
}

std::string describe(const TrialOutcome& outcome) {
  std::string text = outcome.exit_status >= 0 ? "exited " + std::to_string(outcome.exit_status)
                                              : "killed by " + signal_name(outcome.end_signal);
  if (outcome.stops > 0) {
    text += " after " + std::to_string(outcome.stops) + " stop(s)";
  }
  if (outcome.awaited) {
    text += ", signalled while awaiting the key";
  }
  return text;
}
