// The signal stress run's summary: how many trials ran, and its failures by
// kind and by the signal sent, with one trial of each to look at.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

#include "tests/stress/trial_pool.h"

struct RunTotals {
  std::uint64_t seed = 0;
  std::uint32_t planned = 0;     // trials asked for
  std::uint32_t min_trials = 0;  // fewer prove too little
  std::chrono::duration<double> elapsed{};
};

// Prints the summary; true when the run passes: at least the minimum of
// trials ran, each gave its report, and none failed.
bool print_summary(std::ostream& out, const RunTotals& totals, const PoolResult& pool);
