#!/usr/bin/env bash
# Runs a test program of the DOS host (HOSTTEST.EXE, the host suite;
# DOSTEST.EXE, the far memory and keyboard tests) under DOSBox, and passes
# when it says "all passed".
# Usage: host_tests.sh PROGRAM.EXE
set -euo pipefail
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program=$(basename "$1" .EXE)
cp "$1" "$work/$program.EXE"
printf '%s > RESULT.TXT\r\n' "$program" >"$work/RUN.BAT"
"$here/dosbox_session.sh" "$work"
tr -d '\r' <"$work/RESULT.TXT"
[ "$(tail -n 1 "$work/RESULT.TXT")" = $'all passed\r' ]
