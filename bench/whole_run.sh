#!/usr/bin/env bash
# Builds the optimised tool and its floor programs, then times whole runs.
# Usage: bench/whole_run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target mzprobe floor_sum floor_open whole_run_benchmark >/dev/null
build/release/whole_run_benchmark build/release/mzprobe build/release/floor_sum \
  build/release/floor_open "${1:-51}"
