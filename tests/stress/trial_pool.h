// Runs numbered trials in worker processes, several at once, each trial in a
// process of its own, until all have run or the time limit is reached.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/stress/signal_trial.h"

struct PoolLimits {
  std::uint32_t trials = 0;
  unsigned workers = 1;             // processes at once
  std::chrono::seconds time_limit;  // no trial starts after it
};

struct TrialReport {
  std::uint32_t index = 0;
  TrialOutcome outcome;
};

struct PoolResult {
  std::uint32_t started = 0;
  // In the order they came; a worker that died or threw gives none.
  std::vector<TrialReport> reports;
};

// Calls `trial(index)` for the indexes 0, 1, ... in child processes; a child
// that is still running a minute after its start is killed.
PoolResult run_pool(const PoolLimits& limits,
                    const std::function<TrialOutcome(std::uint32_t index)>& trial);
