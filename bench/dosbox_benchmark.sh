#!/usr/bin/env bash
# Times MZPROBE.EXE under DOSBox on the largest file a header can declare
# (16,809,471 bytes, every word summed) against two floors and an empty
# session (DOSBox's own start and end): SUMBLK.EXE, a DOS program that reads
# the same file in 512-byte blocks and adds up every word of it in a loop
# of lodsw and add, the same work done as tightly as a 386 does it; and
# READBLK.EXE, which only reads it so. Each is a whole headless session,
# timed from outside; the four are run in turn, RUNS times (21 unless told),
# so that the machine's load falls on all of them alike. Gives the median
# and the quartiles of each, and against each floor the ratio of the medians
# and the ratio with the empty session's median taken off both, with the
# time per 512 bytes that it leaves.
# DOSBox runs a fixed number of cycles a millisecond (DOSBOX_CYCLES,
# 1000000 unless told): with cycles=max its throttling slows a program that
# spends its time in DOS calls by up to ten times, which would time DOSBox.
# Usage: bench/dosbox_benchmark.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
export DOSBOX_CYCLES=${DOSBOX_CYCLES:-1000000}
cmake --preset dos >/dev/null
cmake --build --preset dos --target dos_mzprobe dos_read_blocks dos_sum_blocks make_dos_fixtures \
  >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/dos/make_dos_fixtures "$work" --largest
cp build/dos/MZPROBE.EXE build/dos/READBLK.EXE build/dos/SUMBLK.EXE "$work"
blocks=$(($(stat -c %s "$work/LARGEST.EXE") / 512))

# Seconds that one session running `command` takes.
session() {
  printf '%s\r\n' "$1" >"$work/RUN.BAT"
  local start end
  start=$(date +%s.%N)
  tests/dos/dosbox_session.sh "$work" 300 >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

: >"$work/empty.times"
: >"$work/read.times"
: >"$work/sum.times"
: >"$work/tool.times"
for ((i = 0; i < runs; i++)); do
  session "REM" >>"$work/empty.times"
  session "READBLK LARGEST.EXE" >>"$work/read.times"
  session "SUMBLK LARGEST.EXE > SUM.TXT" >>"$work/sum.times"
  session "MZPROBE LARGEST > REPORT.TXT" >>"$work/tool.times"
done
if ! grep -q $'^   Checksum is ok\r$' "$work/REPORT.TXT"; then
  echo "the tool did not sum the whole file:"
  cat "$work/REPORT.TXT"
  exit 1
fi
if [ "$(cat "$work/SUM.TXT")" != $'FFFF\r' ]; then
  echo "the floor did not sum the whole file: $(cat "$work/SUM.TXT")"
  exit 1
fi

# The value at quantile q (0 to 1) of the sorted times in file $1.
quantile() {
  sort -g "$1" | awk -v q="$2" '{ v[NR] = $1 } END {
    p = 1 + q * (NR - 1); i = int(p); f = p - i
    printf "%.3f", (i < NR) ? v[i] + f * (v[i + 1] - v[i]) : v[NR] }'
}
report() {
  printf '  %-52s median %s s, quartiles %s to %s s\n' "$1" "$(quantile "$2" 0.5)" \
    "$(quantile "$2" 0.25)" "$(quantile "$2" 0.75)"
}
echo "DOSBox sessions on the largest declarable file, 16,809,471 bytes; $runs runs each,"
echo "cycles=$DOSBOX_CYCLES:"
report "empty session" "$work/empty.times"
report "READBLK (512-byte reads, nothing else)" "$work/read.times"
report "SUMBLK (512-byte reads, lodsw/add over every word)" "$work/sum.times"
report "MZPROBE (reads and sums every word)" "$work/tool.times"
empty=$(quantile "$work/empty.times" 0.5)
tool=$(quantile "$work/tool.times" 0.5)
# The time per 512 bytes of a median session, the empty session's median taken off.
per_block() { echo "($1 - $empty) * 1000000 / $blocks" | bc -l; }
printf '  per 512 bytes, less the empty session: MZPROBE %.2f us\n' "$(per_block "$tool")"
for floor in sum read; do
  name=$([ "$floor" = sum ] && echo SUMBLK || echo READBLK)
  median=$(quantile "$work/$floor.times" 0.5)
  printf '  MZPROBE / %s: ratio of the medians %.2f; less the empty session %.2f (%s %.2f us per 512 bytes)\n' \
    "$name" "$(echo "$tool / $median" | bc -l)" \
    "$(echo "($tool - $empty) / ($median - $empty)" | bc -l)" "$name" "$(per_block "$median")"
done
