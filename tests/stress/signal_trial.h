// One trial of the signal stress run: the tool on a fresh copy of the padded
// sample, as a shell's foreground job on a pseudo-terminal of its own, one
// signal (or a flood of a signal key, or a stop and a continue) at the
// planned moment, and the checks that every run must pass.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/stress/trial_plan.h"

// The ways a trial fails, one bit each in TrialOutcome::failures.
struct FailureKind {
  std::uint32_t bit;
  const char* text;
};
inline constexpr std::array<FailureKind, 11> failure_kinds{{
    {1U << 0, "ended, stopped or hung before the planned moment"},
    {1U << 1, "still running 10 s after its start (killed)"},
    {1U << 2, "terminal not in its starting mode while stopped"},
    {1U << 3, "terminal not in its starting mode at the end"},
    {1U << 4, "file changed"},
    {1U << 5, "exited with a status other than 0"},
    {1U << 6, "output other than the expected lines"},
    {1U << 7, "ended by a signal other than the one sent"},
    {1U << 8, "killed by an ending signal or a key flood sent while the key was awaited"},
    {1U << 9, "not stopped by SIGTSTP, SIGTTIN, SIGTTOU or SIGSTOP"},
    {1U << 10, "a key flood echoed while the key was awaited"},
}};

// Plain data, so that a worker process can send it through a pipe.
struct TrialOutcome {
  std::uint32_t failures = 0;
  std::int32_t exit_status = -1;  // -1 when it did not exit normally
  std::int32_t end_signal = 0;    // the signal that ended it, if one did
  std::uint32_t stops = 0;
  // The tool was asleep in raw mode, awaiting the key, just before the
  // signal; only looked at when the plan leaves time for the look.
  bool awaited = false;
};

// Runs `tool` on a copy of `padded_sample` named HELLO.EXE, which it must
// question. REQUIRES: a process of its own, which leads the trial's session.
TrialOutcome run_trial(const TrialPlan& plan, const std::string& tool,
                       const std::vector<std::uint8_t>& padded_sample);

// "exited 0 with 1 stop", "killed by SIGQUIT".
std::string describe(const TrialOutcome& outcome);
