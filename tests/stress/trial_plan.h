// What one trial of the signal stress run does: which signal it sends or
// which signal key it floods the terminal with, and when, counted from one
// of the moments of the tool's run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

enum class Anchor : std::uint8_t {
  start,     // the tool's process was created
  question,  // the whole question has been read from its output
  raw_mode,  // its terminal has been seen in raw mode
};

enum class Action : std::uint8_t {
  signal,             // `signal` sent once
  key_flood,          // the key that raises `signal` in line mode, typed hundreds of times
  stop_and_continue,  // SIGSTOP; once stopped, the mode reset as a shell resets it, and SIGCONT
};

struct TrialPlan {
  Action action = Action::signal;
  int signal = 0;
  Anchor anchor = Anchor::start;
  std::chrono::microseconds delay{0};  // after the anchor
};

// The plan of trial `index` of the run seeded with `seed`, whichever worker runs it.
TrialPlan plan_trial(std::uint64_t seed, std::uint32_t index);

// SIGTERM, SIGINT and SIGHUP: the signals that end the wait for a key.
bool ends_the_wait(int signal);

// "SIGTERM" for SIGTERM.
std::string signal_name(int signal);

// "SIGTERM", "Ctrl-C flood", "SIGSTOP and SIGCONT": what the trial does.
std::string action_name(const TrialPlan& plan);

// "SIGTERM 12 us after raw mode".
std::string describe(const TrialPlan& plan);
