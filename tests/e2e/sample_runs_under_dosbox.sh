#!/usr/bin/env bash
# Runs the sample program under DOSBox, headless, and checks the line it prints.
# Usage: sample_runs_under_dosbox.sh SAMPLE.EXE
set -euo pipefail
sample=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$sample" "$work/HELLO.EXE"
printf 'HELLO.EXE > OUT.TXT\r\n' >"$work/RUN.BAT"
"$(dirname "$0")/../dos/dosbox_session.sh" "$work" 120
expected=$'MZPROBE sample program ran\r'
actual=$(cat "$work/OUT.TXT")
if [ "$actual" != "$expected" ]; then
  echo "the sample printed: $(od -c "$work/OUT.TXT" | head -5)"
  cat "$work/DOSBOX.LOG"
  exit 1
fi
echo "the sample ran under DOSBox and printed its line"
