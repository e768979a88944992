#!/usr/bin/env bash
# Runs MZPROBE.EXE under DOSBox on a file for each outcome of a run, and on
# the length question answered in each way, and compares every report byte
# for byte with the Linux build's on the same file, and every file after
# the run with the Linux run's copy. Keys reach the DOS tool through the BIOS
# keyboard buffer (KEYS.EXE), the Linux tool's through a pseudo-terminal.
# Every DOS run must end with exit status 0. The last runs are made with
# DOSBox reporting DOS 2.10.
# Usage: outcomes_test.sh MZPROBE.EXE KEYS.EXE LINUX_MZPROBE MAKE_DOS_FIXTURES SAMPLE.EXE
set -euo pipefail
here=$(dirname "$0")
dos_tool=$1 keys=$2 linux_tool=$3 make_fixtures=$4 sample=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/dos" "$work/linux"

# One run a line: its report's name, the command tail, the keys for the DOS
# tool (BIOS words, scan code then character code: 1579 y, 316E n, 1E61 a,
# 3B00 F1, 1C0D Enter, 011B Esc, 2E03 Ctrl-C) and the one the Linux tool
# gets, which answers the question the same way.
runs=(
  "USAGE||-|-"           # no name: the usage text
  "BLANKS|   |-|-"       # blanks only: the usage text too
  "MISSING|missing|-|-"  # no such file
  "TOOSMALL|toosmall|-|-"
  "BADSIG|badsig|-|-"
  "PACKED|packed|-|-"
  "WINDOWS|windows|-|-"
  "TRUNC|trunc|-|-"
  "VALID|valid|-|-"
  "BADSUM|badsum|-|-"
  "NEGPAGES|negpages|-|-"
  "LONGBAD|longbad|-|-"  # longer, but the checksum is bad: no question
  "HELLO|  Hello  |-|-"  # the sample; blanks trimmed, letters upper-cased
  "SELF|mzprobe.exe|-|-" # MZPROBE.EXE on itself
  "YES|yes|1579|y"
  "NO|no|316E|n"
  "OTHER|other|1E61 3B00 1C0D 011B 1559|y"  # other keys are passed over
  "CTRLC|ctrlc|2E03 1579|y"                 # Ctrl-C is passed over
  "ODDLAST|oddlast|1579|y"                  # a last page of odd length
  "PADDED|padded|1579|y"                    # the sample padded by XMODEM
  "DOS2|valid|-|-"                          # under DOS 2.10
  "DOS2YES|dos2yes|1579|y"
)

for dir in "$work/dos" "$work/linux"; do
  "$make_fixtures" "$dir"
  for copy in YES NO OTHER CTRLC DOS2YES; do
    cp "$dir/LONGER.EXE" "$dir/$copy.EXE"
  done
  cp "$sample" "$dir/HELLO.EXE"
  cp "$sample" "$dir/PADDED.EXE"
  head -c 68 /dev/zero | tr '\0' '\032' >>"$dir/PADDED.EXE"
done
cp "$dos_tool" "$work/dos/MZPROBE.EXE"
cp "$dos_tool" "$work/linux/MZPROBE.EXE"
cp "$keys" "$work/dos/KEYS.EXE"
cp "$keys" "$work/linux/KEYS.EXE"
cp -r "$work/dos" "$work/before"

# The DOS session: each run's report in NAME.OUT; a run that ends with
# a status other than 0 stops the batch before DONE is written.
{
  for run in "${runs[@]}"; do
    IFS='|' read -r name tail dos_keys _ <<<"$run"
    if [ "$name" = DOS2 ]; then
      printf 'VER SET 2 10\r\nVER > VER.OUT\r\n'
    fi
    if [ "$dos_keys" != - ]; then
      printf 'KEYS %s\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n' "$dos_keys"
    fi
    printf 'MZPROBE%s > %s.OUT\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n' "${tail:+ $tail}" "$name"
  done
  printf 'ECHO DONE > DONE\r\nGOTO END\r\n:FAILED\r\nECHO A RUN ENDED WITH A STATUS OTHER THAN 0\r\n:END\r\n'
} >"$work/dos/RUN.BAT"
"$here/dosbox_session.sh" "$work/dos"
rm "$work/dos/RUN.BAT" "$work/dos/DOSBOX.CNF" "$work/dos/DOSBOX.LOG"
if [ ! -e "$work/dos/DONE" ]; then
  echo "a DOS run ended with a status other than 0, or a key did not fit"
  ls "$work/dos"
  exit 1
fi
rm "$work/dos/DONE"
if ! grep -q '2\.10' "$work/dos/VER.OUT"; then
  echo "DOSBox did not report DOS 2.10: $(cat "$work/dos/VER.OUT")"
  exit 1
fi
rm "$work/dos/VER.OUT"

failures=0
for run in "${runs[@]}"; do
  IFS='|' read -r name tail _ linux_key <<<"$run"
  # Word splitting makes the tail's words the arguments, which the tool joins again.
  # shellcheck disable=SC2086
  if [ "$linux_key" = - ]; then
    (cd "$work/linux" && "$linux_tool" $tail >"$name.OUT" </dev/null)
  else
    printf '%s' "$linux_key" | (cd "$work/linux" &&
      timeout -k 5 30 script -qec "'$linux_tool' $tail > $name.OUT" /dev/null >/dev/null)
  fi
  if ! cmp -s "$work/dos/$name.OUT" "$work/linux/$name.OUT"; then
    echo "run $name: the DOS report differs from the Linux one"
    diff <(od -c "$work/dos/$name.OUT") <(od -c "$work/linux/$name.OUT") || true
    failures=$((failures + 1))
  fi
done

# MZPROBE.EXE's own header checksum was set by the build.
if ! grep -q $'^   Checksum is ok\r$' "$work/dos/SELF.OUT"; then
  echo "MZPROBE.EXE on itself does not say its checksum is ok: $(od -c "$work/dos/SELF.OUT")"
  failures=$((failures + 1))
fi

# Both tools changed the same files in the same way, and nothing else.
if ! diff -r "$work/dos" "$work/linux" >/dev/null; then
  echo "the files after the DOS runs differ from those after the Linux runs:"
  diff -rq "$work/dos" "$work/linux" || true
  failures=$((failures + 1))
fi
changed=$(cd "$work/before" && for f in *; do cmp -s "$f" "$work/dos/$f" || echo "$f"; done)
expected_changed=$'CTRLC.EXE\nDOS2YES.EXE\nODDLAST.EXE\nOTHER.EXE\nPADDED.EXE\nYES.EXE'
if [ "$changed" != "$expected_changed" ]; then
  echo "the files the DOS runs changed: $(echo $changed); expected: $(echo $expected_changed)"
  failures=$((failures + 1))
fi
if ! cmp -s "$work/dos/PADDED.EXE" "$sample"; then
  echo "the padded sample was not cut back to the sample"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "${#runs[@]} DOS runs reported and changed files as the Linux runs did"
[ "$failures" -eq 0 ]
