#!/usr/bin/env bash
# Runs C:\RUN.BAT in a headless DOSBox session with DIR as drive C, and ends
# the session at a deadline, since a program waiting for a key that never
# comes would keep it open for ever. Exits 0 when the session ended by
# itself, 1 (saying so) when the deadline ended it, 77 without DOSBox.
# With DOSBOX_CYCLES set (max, or a number), the dynamic core runs that
# many cycles a millisecond instead of DOSBox's default for real mode.
# Usage: dosbox_session.sh DIR [SECONDS]
set -euo pipefail
dir=$1
deadline=${2:-60}
if ! command -v dosbox >/dev/null 2>&1; then
  echo "dosbox is not installed (apt-get install dosbox): skipped"
  exit 77
fi
cat >"$dir/DOSBOX.CNF" <<'CONF'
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
if [ -n "${DOSBOX_CYCLES:-}" ]; then
  printf '[cpu]\ncore=dynamic\ncycles=%s\n' "$DOSBOX_CYCLES" >>"$dir/DOSBOX.CNF"
fi
# A batch file started from -c needs call, or the session never ends.
status=0
env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$dir" \
  timeout -k 5 "$deadline" dosbox -conf "$dir/DOSBOX.CNF" -c "mount c $dir" -c "c:" \
  -c "call RUN.BAT" -c "exit" >"$dir/DOSBOX.LOG" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "the DOSBox session did not end within $deadline seconds (status $status)"
  cat "$dir/DOSBOX.LOG"
  exit 1
fi
