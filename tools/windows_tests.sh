#!/usr/bin/env bash
# Builds the Windows preset with mingw-w64 and runs its tests under Wine, in a
# fresh Wine prefix that is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/wine_prefix.sh
. tools/wine_prefix.sh

prefix=$(mktemp -d)
trap 'stop_wine_prefix "$prefix"' EXIT
start_wine_prefix "$prefix"

cmake --preset windows && cmake --build --preset windows && ctest --preset windows
