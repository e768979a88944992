// Random trial plans drawn from the run's seed and the trial's number.
#include "tests/stress/trial_plan.h"

#include <signal.h>
#include <string.h>  // sigabbrev_np

#include <array>
#include <cmath>
#include <random>

namespace {

struct TrialAction {
  Action action;
  int signal;
};
constexpr std::array<TrialAction, 13> trial_actions{{
    {Action::signal, SIGTERM},
    {Action::signal, SIGINT},
    {Action::signal, SIGHUP},
    {Action::signal, SIGQUIT},
    {Action::signal, SIGUSR1},
    {Action::signal, SIGUSR2},
    {Action::signal, SIGALRM},
    {Action::signal, SIGTSTP},
    {Action::signal, SIGTTIN},
    {Action::signal, SIGTTOU},
    {Action::key_flood, SIGINT},   // Ctrl-C (03h)
    {Action::key_flood, SIGQUIT},  // Ctrl-\ (1Ch)
    {Action::stop_and_continue, SIGSTOP},
}};

// From the start, the whole run up to well after the question, which the
// debug build writes 2 to 7 ms in; from the question or raw mode, the next 3 ms.
constexpr std::chrono::microseconds after_start_span{10000};
constexpr std::chrono::microseconds after_event_span{3000};

}  // namespace

TrialPlan plan_trial(std::uint64_t seed, std::uint32_t index) {
  std::seed_seq seeds{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                      index};
  std::mt19937_64 random(seeds);
  TrialPlan plan;
  const TrialAction& action = trial_actions.at(
      std::uniform_int_distribution<std::size_t>(0, trial_actions.size() - 1)(random));
  plan.action = action.action;
  plan.signal = action.signal;
  plan.anchor = static_cast<Anchor>(std::uniform_int_distribution<int>(0, 2)(random));
  const double fraction = std::uniform_real_distribution<double>(0.0, 1.0)(random);
  if (plan.anchor == Anchor::start) {
    plan.delay = std::chrono::microseconds(
        std::llround(fraction * static_cast<double>(after_start_span.count())));
  } else {
    // Cubed, so that one of these trials in eight falls within 5 us of the
    // event, where the handlers are installed, the signals blocked and the
    // mode switched, while the whole span stays covered.
    plan.delay = std::chrono::microseconds(std::llround(
        fraction * fraction * fraction * static_cast<double>(after_event_span.count())));
  }
  return plan;
}

bool ends_the_wait(int signal) { return signal == SIGTERM || signal == SIGINT || signal == SIGHUP; }

std::string signal_name(int signal) {
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                 : "signal " + std::to_string(signal);
}

std::string action_name(const TrialPlan& plan) {
  switch (plan.action) {
    case Action::key_flood:
      return plan.signal == SIGINT ? "Ctrl-C flood" : "Ctrl-\\ flood";
    case Action::stop_and_continue:
      return "SIGSTOP and SIGCONT";
    case Action::signal:
      break;
  }
  return signal_name(plan.signal);
}

std::string describe(const TrialPlan& plan) {
  static constexpr std::array anchor_names{"the start", "the question", "raw mode"};
  return action_name(plan) + " " + std::to_string(plan.delay.count()) + " us after " +
         anchor_names.at(static_cast<std::size_t>(plan.anchor));
}
