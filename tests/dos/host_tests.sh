#!/usr/bin/env bash
# Runs HOSTTEST.EXE, the host suite and the far memory test on DOS, under
# DOSBox, and passes when it says "all passed".
# Usage: host_tests.sh HOSTTEST.EXE
set -euo pipefail
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/HOSTTEST.EXE"
printf 'HOSTTEST > RESULT.TXT\r\n' >"$work/RUN.BAT"
"$here/dosbox_session.sh" "$work"
tr -d '\r' <"$work/RESULT.TXT"
[ "$(tail -n 1 "$work/RESULT.TXT")" = $'all passed\r' ]
