#!/usr/bin/env bash
# Runs the sample program under DOSBox, headless, and checks the line it prints.
# Usage: sample_runs_under_dosbox.sh SAMPLE.EXE
set -euo pipefail
sample=$1
if ! command -v dosbox >/dev/null 2>&1; then
  echo "dosbox is not installed (apt-get install dosbox): skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$sample" "$work/HELLO.EXE"
cat >"$work/dosbox.conf" <<'CONF'
[sdl]
output=surface
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[midi]
mpu401=none
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work" timeout 120 \
  dosbox -conf "$work/dosbox.conf" -c "mount c $work" -c "c:" -c "HELLO.EXE > OUT.TXT" -c "exit" \
  >"$work/dosbox.log" 2>&1
expected=$'MZPROBE sample program ran\r'
actual=$(cat "$work/OUT.TXT")
if [ "$actual" != "$expected" ]; then
  echo "the sample printed: $(od -c "$work/OUT.TXT" | head -5)"
  cat "$work/dosbox.log"
  exit 1
fi
echo "the sample ran under DOSBox and printed its line"
