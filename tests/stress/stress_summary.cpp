// Counts the reports by failure kind and signal, and prints them.
#include "tests/stress/stress_summary.h"

#include <array>
#include <map>
#include <string>

namespace {

struct SignalTally {
  std::uint32_t trials = 0;
  std::uint32_t first = 0;  // the trial to look at
};

// For one kind of failure, by what the trial did.
using KindTally = std::map<std::string, SignalTally>;

}  // namespace

bool print_summary(std::ostream& out, const RunTotals& totals, const PoolResult& pool) {
  std::map<std::uint32_t, TrialOutcome> outcomes;  // by trial number
  for (const TrialReport& report : pool.reports) {
    outcomes.emplace(report.index, report.outcome);
  }
  std::array<KindTally, failure_kinds.size()> tallies;
  std::uint32_t failed = 0;
  std::uint32_t awaited = 0;
  for (const auto& [index, outcome] : outcomes) {
    awaited += outcome.awaited ? 1 : 0;
    failed += outcome.failures != 0 ? 1 : 0;
    for (std::size_t kind = 0; kind < failure_kinds.size(); ++kind) {
      if ((outcome.failures & failure_kinds[kind].bit) != 0) {
        SignalTally& tally = tallies[kind][action_name(plan_trial(totals.seed, index))];
        if (tally.trials++ == 0) {
          tally.first = index;
        }
      }
    }
  }
  const auto unreported = static_cast<std::uint32_t>(pool.started - outcomes.size());
  out << "ran " << pool.started << " of " << totals.planned << " trials in "
      << totals.elapsed.count() << " s (at least " << totals.min_trials << " must run)\n"
      << "signal sent while the key was awaited, as seen: " << awaited << " trials\n"
      << "trials without a report (the worker died): " << unreported << "\n"
      << "failed trials: " << failed << "\n";
  for (std::size_t kind = 0; kind < failure_kinds.size(); ++kind) {
    if (tallies[kind].empty()) {
      continue;
    }
    out << "  " << failure_kinds[kind].text << ":\n";
    for (const auto& [name, tally] : tallies[kind]) {
      out << "    " << tally.trials << " " << name << ", e.g. trial " << tally.first << " ("
          << describe(plan_trial(totals.seed, tally.first))
          << "): " << describe(outcomes.at(tally.first)) << "\n";
    }
  }
  const bool enough = pool.started >= totals.min_trials;
  if (!enough) {
    out << "too few trials ran before the time limit\n";
  }
  const bool passed = enough && unreported == 0 && failed == 0;
  out << (passed ? "PASSED" : "FAILED") << std::endl;
  return passed;
}
