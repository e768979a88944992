#!/bin/sh
# Runs the Windows test program $1 under Wine with standard input on a
# pseudo-terminal, which is what makes Wine give it a console, and standard
# output to a file, since Wine's console host redraws what goes to the
# terminal. Prints the program's output and exits with its status.
# REQUIRES: WINEPREFIX names a prefix with a running wineserver.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MZPROBE_CONSOLE_PROGRAM="$1" MZPROBE_CONSOLE_LOG="$work/log" MZPROBE_CONSOLE_STATUS="$work/status"
echo 125 >"$work/status"
# The program's own status is kept in a file: script reports its shell's.
# Bounded by the test's timeout in CTest, and by 50 seconds here.
timeout 50 script -qec 'wine "$MZPROBE_CONSOLE_PROGRAM" >"$MZPROBE_CONSOLE_LOG" 2>&1; echo $? >"$MZPROBE_CONSOLE_STATUS"' /dev/null </dev/null >/dev/null || true
cat "$work/log"
exit "$(cat "$work/status")"
