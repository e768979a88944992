#!/usr/bin/env bash
# Builds the optimised tool, its floor programs and the benchmarks, then
# gives the word sum's speed and times whole runs.
# Usage: bench/whole_run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release \
  --target mzprobe floor_sum floor_copy floor_open floor_empty whole_run_benchmark word_sum_benchmark \
  read_path_benchmark >/dev/null
echo "(d) word_sum on 512-byte blocks, 25 repetitions:"
build/release/word_sum_benchmark --benchmark_repetitions=25 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_(median|stddev) '
echo "(e) the checksum pass over the largest file in one process, 25 interleaved repetitions:"
build/release/read_path_benchmark --benchmark_repetitions=25 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_(median|stddev) '
build/release/whole_run_benchmark build/release/mzprobe build/release/floor_sum \
  build/release/floor_copy build/release/floor_open build/release/floor_empty "${1:-51}"
