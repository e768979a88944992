# shellcheck shell=bash
# Sourced: a fresh Wine prefix, started in the order Wine's console programs
# need: the prefix made and settled, then a persistent wineserver, then one
# warm-up run. Started otherwise, console tests hang or never get keys, and
# listing the tests times out.
#   start_wine_prefix DIR   makes the prefix in the empty directory DIR and
#                           exports WINEPREFIX, WINEDEBUG; unsets DISPLAY
#   stop_wine_prefix DIR    stops its wineserver and removes DIR and the
#                           server's folder

start_wine_prefix() {
  export WINEPREFIX="$1" WINEDEBUG=-all
  unset DISPLAY
  timeout 300 wine wineboot --init >/dev/null 2>&1
  timeout 120 wineserver -w
  wineserver -p
  timeout 60 wine cmd /c exit
}

stop_wine_prefix() {
  WINEPREFIX="$1" wineserver -k 2>/dev/null || true
  # The prefix's wineserver file names the folder of the server's socket,
  # which Wine makes in TMPDIR when it is set.
  if [ -f "$1/wineserver" ]; then
    server_dir=$(cat "$1/wineserver")
    case "$server_dir" in wine-?*) rm -rf "${TMPDIR:-/tmp}/$server_dir" ;; esac
  fi
  rm -rf "$1"
}
