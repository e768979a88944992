#!/usr/bin/env bash
# Builds the web page and the release build, then times the collection view
# against the release build run once per file on 1,000 generated files, as
# files and as one zip (bench/collection_run.mjs), and gives the page's
# memory on a sparse file of 1 GiB and on 10,000 files (bench/collection_memory.mjs).
# REQUIRES: npm ci --prefix tests/web; Chromium on PATH or in MZPROBE_CHROMIUM; zip.
# Usage: bench/collection_run.sh [FILES] [RUNS] [MEMORY_FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target mzprobe >/dev/null
export MZPROBE_SITE=$PWD/build/web/site
export MZPROBE_NATIVE=$PWD/build/release/mzprobe
export MZPROBE_WRITE_FIXTURES=$PWD/build/web/native/write_web_fixtures
export MZPROBE_SAMPLE=$PWD/samples/HELLO.EXE
export MZPROBE_BROWSER=chromium
export MZPROBE_CHROMIUM=${MZPROBE_CHROMIUM:-$(command -v chromium || command -v chromium-browser)}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
node bench/collection_run.mjs "${1:-1000}" "${2:-11}"
node bench/collection_memory.mjs "${3:-10000}"
