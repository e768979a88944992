#!/usr/bin/env bash
# Builds the web page and the Linux build beside it (build/web/native, an
# optimised build of the same sources), then times the page against the
# Linux build on the largest file a header can declare (bench/web_run.mjs),
# and gives the renderer's memory on files of 1 and 3 GiB (bench/web_memory.mjs).
# REQUIRES: npm ci --prefix tests/web; Chromium on PATH or in MZPROBE_CHROMIUM.
# Usage: bench/web_run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
export MZPROBE_SITE=$PWD/build/web/site
export MZPROBE_NATIVE=$PWD/build/web/native/mzprobe
export MZPROBE_WRITE_FIXTURES=$PWD/build/web/native/write_web_fixtures
export MZPROBE_SAMPLE=$PWD/samples/HELLO.EXE
export MZPROBE_CHROMIUM=${MZPROBE_CHROMIUM:-$(command -v chromium || command -v chromium-browser)}
node bench/web_run.mjs "${1:-31}"
node bench/web_memory.mjs
