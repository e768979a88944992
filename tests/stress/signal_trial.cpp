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
constexpr std::uint32_t flood_echoed = failure_kinds[10].bit;

// A flood: four bursts of 64 of the key, as a held-down key repeats.
constexpr int flood_bursts = 4;
constexpr std::size_t flood_burst_length = 64;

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

// Whether the run is to be answered: unless a signal ends the wait.
bool answered(const TrialPlan& plan) {
  return plan.action != Action::signal || !ends_the_wait(plan.signal);
}

// Sends the planned signal, or types the planned flood.
void act(PtyRun& run, const TrialPlan& plan) {
  if (plan.action != Action::key_flood) {
    run.send_signal(plan.action == Action::stop_and_continue ? SIGSTOP : plan.signal);
    return;
  }
  const std::string burst(flood_burst_length, plan.signal == SIGINT ? '\x03' : '\x1c');
  for (int i = 0; i < flood_bursts; ++i) {
    run.type(burst);
  }
}

// Lets the run go on after the signal until it ends or the deadline passes:
// each stop has its terminal mode checked (after SIGSTOP, which no program
// can act on, it is reset as a shell resets it) and is continued, and unless
// the signal ends the wait, n is typed once raw mode is seen (after a
// SIGSTOP, once raw mode is back after it).
void follow(PtyRun& run, const TrialPlan& plan, Clock::time_point deadline, TrialOutcome& outcome) {
  const bool answer = answered(plan);
  // After SIGSTOP, raw mode must come back before n is typed: the n waits for the continue.
  const bool after_stop = plan.action == Action::stop_and_continue;
  bool typed = false;
  while (Clock::now() <= deadline) {
    const PtyRun::State state = run.wait_for_change(std::chrono::milliseconds(1));
    if (state == PtyRun::State::ended) {
      return;
    }
    if (state == PtyRun::State::stopped) {
      ++outcome.stops;
      if (plan.action == Action::stop_and_continue) {
        run.set_mode(run.mode_at_start());
      } else if (!same_mode(run.mode_now(), run.mode_at_start())) {
        outcome.failures |= mode_while_stopped;
      }
      run.send_signal(SIGCONT);
    } else if (answer && !typed && (!after_stop || outcome.stops > 0) && run.in_raw_mode()) {
      run.type("n");
      typed = true;
    }
  }
}

// How the run ended, against what the signal allows.
std::uint32_t check_end(const TrialPlan& plan, const TrialOutcome& outcome, const RunResult& result,
                        const std::string& terminal_output) {
  const std::string expected = asked + (answered(plan) ? "N" : " ") + "\r\n";
  // A Ctrl-C typed before raw mode, once the handlers are in, ends the wait.
  const bool may_end_blank =
      plan.action == Action::key_flood && plan.signal == SIGINT && !outcome.awaited;
  std::uint32_t failures = 0;
  if (result.exit_status >= 0) {
    if (result.exit_status != 0) {
      failures |= exit_status_not_0;
    }
    if (result.output != expected && !(may_end_blank && result.output == asked + " \r\n")) {
      failures |= unexpected_output;
    }
  } else {
    if (result.end_signal != plan.signal || plan.action == Action::stop_and_continue) {
      failures |= other_end_signal;
    }
    // A killed run has written a beginning of the lines; a Ctrl-C flood that
    // ended the wait before raw mode may go on once the terminal is put back.
    const std::string blank = asked + " \r\n";
    if (expected.compare(0, result.output.size(), result.output) != 0 &&
        !(may_end_blank && blank.compare(0, result.output.size(), result.output) == 0)) {
      failures |= unexpected_output;
    }
    if (outcome.awaited && (ends_the_wait(plan.signal) || plan.action == Action::key_flood)) {
      failures |= killed_while_awaited;
    }
  }
  const bool stops = plan.action == Action::stop_and_continue ||
                     (plan.action == Action::signal &&
                      (plan.signal == SIGTSTP || plan.signal == SIGTTIN || plan.signal == SIGTTOU));
  if (stops && outcome.stops == 0) {
    failures |= not_stopped;
  }
  if (plan.action == Action::key_flood && outcome.awaited &&
      !without_paste_switching(terminal_output).empty()) {
    failures |= flood_echoed;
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
    act(run, plan);
    follow(run, plan, deadline, outcome);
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
    outcome.failures |= check_end(plan, outcome, result, run.terminal_output());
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
