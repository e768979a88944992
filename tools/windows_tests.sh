#!/usr/bin/env bash
# Builds the Windows preset with mingw-w64 and runs its tests under Wine, in a
# fresh Wine prefix that is removed afterwards. Wine is started in the order
# its console tests need: the prefix made and settled, then a persistent
# wineserver, then one warm-up run. Started otherwise, console tests hang or
# never get keys, and listing the tests times out.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=$(mktemp -d)
export WINEPREFIX="$prefix" WINEDEBUG=-all
unset DISPLAY
clean_up() {
  wineserver -k 2>/dev/null || true
  # The prefix's wineserver file names the folder of the server's socket.
  if [ -f "$prefix/wineserver" ]; then
    server_dir=$(cat "$prefix/wineserver")
    case "$server_dir" in wine-?*) rm -rf "/tmp/$server_dir" ;; esac
  fi
  rm -rf "$prefix"
}
trap clean_up EXIT

timeout 300 wine wineboot --init >/dev/null 2>&1
timeout 120 wineserver -w
wineserver -p
timeout 60 wine cmd /c exit

cmake --preset windows && cmake --build --preset windows && ctest --preset windows
