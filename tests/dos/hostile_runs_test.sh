#!/usr/bin/env bash
# Runs MZPROBE.EXE under DOSBox where its surroundings work against it, and
# checks that the file examined changes only by a Y, and only to its
# declared length:
# - started by LAUNCH.EXE with each set of the standard handles 0-2 closed,
#   on a valid file and on a longer one answered Y and N: the file never
#   takes a standard handle, so no report lands in it; with handle 1 open
#   the report is the one a plain run writes; and HANDLES.EXE, started so,
#   finds NUL on each handle that was closed and the others as they were;
# - the report appended to the file examined by another spelling of its
#   name (.\A.EXE, C:A.EXE, C:\A.EXE, a.exe, A.EXEX, which DOS cuts to
#   A.EXE), answered Y: the cut is refused and the file keeps its bytes;
#   with the file as standard input instead, the Y cuts it;
# - keys typed ahead of two runs: the first run's answer takes one key and
#   leaves the next for the second run; a run that asks nothing takes none;
# - its report redirected into the file examined (>> and >, answered Y and
#   N, also with handle 0 closed and under DOS 2.10): the cut is refused, and
#   the file holds the file as the shell left it, then the Linux build's
#   report of the same run, then the refusal;
# - opens as DOS 2 makes them (LAUNCH D: a mode byte with DOS 3's sharing
#   bits is refused), under DOS 2.10: the length question answered Y cuts
#   the file to its declared length, with the report of the Linux run;
# - one free handle left by the launcher (LAUNCH F), which the file
#   examined takes: the length question answered Y still cuts the file to
#   its declared length, with the report of the Linux run;
# - a name with control bytes (ESC [ 2 J, ...) echoed to the console: the
#   screen shows each control byte as "?" (read back from video memory by
#   SCREEN.EXE); redirected to a file, the echo is the bytes exactly.
# Usage: hostile_runs_test.sh MZPROBE.EXE KEYS.EXE LAUNCH.EXE SCREEN.EXE
#                             HANDLES.EXE LINUX_MZPROBE MAKE_DOS_FIXTURES
set -euo pipefail
here=$(dirname "$0")
dos_tool=$1 keys=$2 launch=$3 screen=$4 handles=$5 linux_tool=$6 make_fixtures=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dos=$work/dos linux=$work/linux
mkdir "$dos" "$linux" "$work/fixtures"
"$make_fixtures" "$work/fixtures"
valid=$work/fixtures/VALID.EXE longer=$work/fixtures/LONGER.EXE
cp "$dos_tool" "$dos/MZPROBE.EXE"
cp "$keys" "$dos/KEYS.EXE"
cp "$launch" "$dos/LAUNCH.EXE"
cp "$screen" "$dos/SCREEN.EXE"
cp "$handles" "$dos/HANDLES.EXE"

closed_sets=(0 1 2 01 02 12 012)
# Each redirected run: its file's name, the keys (1579 y, 316E n), the
# redirection, and the handles LAUNCH closes (- for none).
redirected=("RY|1579|>>|-" "RN|316E|>>|-" "RC|1579|>|-" "RL|1579|>>|0" "RD|1579|>>|-")
# The report appended to the file by another spelling of its name: the
# file's name, and the spelling.
spellings=("SA|.\\SA.EXE" "SB|C:SB.EXE" "SC|C:\\SC.EXE" "SD|sd.exe" "SE|SE.EXEX")
escape=$'Q\e[2J'
controls=$'A\x01\x07\x08\t\n\x0b\x0c\x1a\e\x1f ~\x7f\x80\x9aB'

# The batch file: a run that ends with a status other than 0 stops it
# before DONE is written.
{
  printf '@ECHO OFF\r\n'
  for run in "${spellings[@]}"; do
    IFS='|' read -r name spelling <<<"$run"
    cp "$longer" "$dos/$name.EXE"
    printf 'KEYS 1579\r\nMZPROBE %s >> %s\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n' "$name" "$spelling"
  done
  for name in SI KA KB KC; do
    cp "$longer" "$dos/$name.EXE"
  done
  cp "$valid" "$dos/KV.EXE"
  printf 'KEYS 1579\r\nMZPROBE SI < SI.EXE > SI.OUT\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n'
  printf 'KEYS 1579 316E\r\nMZPROBE KA > KA.OUT\r\nMZPROBE KB > KB.OUT\r\n'
  printf 'KEYS 1579\r\nMZPROBE KV > KV.OUT\r\nMZPROBE KC > KC.OUT\r\n'
  for set in "${closed_sets[@]}"; do
    cp "$valid" "$dos/V$set.EXE"
    cp "$longer" "$dos/Y$set.EXE"
    cp "$longer" "$dos/N$set.EXE"
    printf 'MZPROBE V%s > P%s.OUT\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n' "$set" "$set"
    printf 'LAUNCH %s MZPROBE.EXE V%s > H%s.OUT\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n' \
      "$set" "$set" "$set"
    printf 'KEYS 1579\r\nLAUNCH %s MZPROBE.EXE Y%s > NUL\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n' \
      "$set" "$set"
    printf 'KEYS 316E\r\nLAUNCH %s MZPROBE.EXE N%s > NUL\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n' \
      "$set" "$set"
    printf 'LAUNCH %s HANDLES.EXE S%s.OUT > STDOUT.TXT\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n' \
      "$set" "$set"
  done
  for run in "${redirected[@]}"; do
    IFS='|' read -r name key redirection closed <<<"$run"
    cp "$longer" "$dos/$name.EXE"
    cp "$longer" "$linux/$name.EXE"
    [ "$name" = RD ] && printf 'VER SET 2 10\r\n'
    printf 'KEYS %s\r\nLAUNCH %s MZPROBE.EXE %s %s %s.EXE\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n' \
      "$key" "$closed" "$name" "$redirection" "$name"
  done
  cp "$longer" "$dos/DOS2Y.EXE"
  cp "$longer" "$linux/DOS2Y.EXE"
  printf 'VER SET 2 10\r\nKEYS 1579\r\nLAUNCH D MZPROBE.EXE DOS2Y > DOS2Y.OUT\r\n'
  printf 'IF ERRORLEVEL 1 GOTO FAILED\r\n'
  printf 'VER SET 5 0\r\n'
  cp "$longer" "$dos/FEWY.EXE"
  cp "$longer" "$linux/FEWY.EXE"
  printf 'KEYS 1579\r\nLAUNCH F MZPROBE.EXE FEWY > FEWY.OUT\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n'
  for name in escape controls; do
    spelled=$(printf '%s' "${!name}" | od -An -v -tx1 | tr -d ' \n' | tr a-f A-F | sed 's/../#&/g')
    printf 'CLS\r\nLAUNCH - MZPROBE.EXE %s\r\nSCREEN > %s.SCR\r\n' "$spelled" "${name^^}"
    printf 'LAUNCH - MZPROBE.EXE %s > %s.OUT\r\n' "$spelled" "${name^^}"
  done
  printf 'ECHO DONE > DONE\r\nGOTO END\r\n:FAILED\r\nECHO A RUN ENDED WITH A STATUS OTHER THAN 0\r\n:END\r\n'
} >"$dos/RUN.BAT"
"$here/dosbox_session.sh" "$dos" 120
if [ ! -e "$dos/DONE" ]; then
  echo "a DOS run ended with a status other than 0, or could not be launched"
  ls "$dos"
  exit 1
fi

failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}

for set in "${closed_sets[@]}"; do
  cmp -s "$dos/V$set.EXE" "$valid" || fail "handles $set closed: the valid file changed"
  cmp -s "$dos/N$set.EXE" "$longer" || fail "handles $set closed: the file answered N changed"
  cmp -s "$dos/Y$set.EXE" <(head -c 512 "$longer") ||
    fail "handles $set closed: the file answered Y is not its declared 512 bytes"
  expected=""
  for handle in 0 1 2; do
    what=CON
    [ "$handle" = 1 ] && what=file  # LAUNCH's standard output is STDOUT.TXT
    [[ $set == *$handle* ]] && what=NUL
    expected+="$handle $what"$'\r\n'
  done
  cmp -s "$dos/S$set.OUT" <(printf '%s' "$expected") ||
    fail "handles $set closed: the handles after the start-up are $(tr -d '\r' <"$dos/S$set.OUT" | tr '\n' ' ')"
  if [[ $set == *1* ]]; then
    [ ! -s "$dos/H$set.OUT" ] || fail "handles $set closed: the report reached a file"
  elif ! cmp -s "$dos/H$set.OUT" "$dos/P$set.OUT"; then
    fail "handles $set closed: the report differs from a plain run's"
    diff <(od -c "$dos/H$set.OUT") <(od -c "$dos/P$set.OUT") || true
  fi
done

# The same runs of the Linux build, on a pseudo-terminal for the key, each
# on the file as the shell leaves it before the tool runs (emptied by >)
# with its report written beside it: on Linux the shell's own descriptor
# of the redirected file is a writer, and the file is then not opened at
# all, where DOS without SHARE examines it. The DOS file must be the file
# as the shell left it, then the Linux report, then the refusal of a Y.
refusal=$'...Unable to change file size\r\n'
refused_y=$'Y\r\n'$refusal
for run in "${redirected[@]}"; do
  IFS='|' read -r name key redirection _ <<<"$run"
  answer=y
  [ "$key" = 316E ] && answer=n
  [ "$redirection" = ">" ] && : >"$linux/$name.EXE"
  cp "$linux/$name.EXE" "$linux/$name.BASE"
  printf '%s' "$answer" | (cd "$linux" &&
    timeout -k 5 30 script -qec "'$linux_tool' $name > $name.OUT" /dev/null >/dev/null)
  cat "$linux/$name.BASE" "$linux/$name.OUT" >"$linux/$name.EXPECTED"
  if [ "$answer" = y ] && grep -q '(Y/N)? Y' "$linux/$name.OUT"; then
    printf '%s' "$refusal" >>"$linux/$name.EXPECTED"
  fi
  if ! cmp -s "$dos/$name.EXE" "$linux/$name.EXPECTED"; then
    fail "report redirected into the file ($name, $redirection): the file is not as the shell left it with the report appended"
    diff <(od -c "$dos/$name.EXE") <(od -c "$linux/$name.EXPECTED") || true
  fi
done
cmp -s <(tail -c "${#refused_y}" "$dos/RY.EXE") <(printf '%s' "$refused_y") ||
  fail "report redirected into the file: the cut after Y was not refused"

# DOS 2's opens, and one free handle: the cut is made, and reported as on
# Linux.
for run in "DOS2Y|DOS 2's opens" "FEWY|one free handle"; do
  IFS='|' read -r name what <<<"$run"
  printf y | (cd "$linux" &&
    timeout -k 5 30 script -qec "'$linux_tool' $name > $name.OUT" /dev/null >/dev/null)
  cmp -s "$dos/$name.EXE" <(head -c 512 "$longer") ||
    fail "$what: the file answered Y is $(wc -c <"$dos/$name.EXE") bytes, not its declared 512"
  if ! cmp -s "$dos/$name.OUT" "$linux/$name.OUT"; then
    fail "$what: the report differs from the Linux run's"
    diff <(od -c "$dos/$name.OUT") <(od -c "$linux/$name.OUT") || true
  fi
done

# The echo: on the screen each control byte is "?", in a file the bytes.
# The names reach the tool through LAUNCH.EXE, since DOSBox's shell drops
# some control bytes from a batch line.
for name in escape controls; do
  report=$dos/${name^^}.OUT
  echo_line=$(printf '%s.EXE\r\n' "${!name}")
  banner_length=$(head -n 1 "$report" | wc -c)
  cmp -s <(tail -c +"$((banner_length + 3))" "$report" | head -c "${#echo_line}") \
    <(printf '%s' "$echo_line") ||
    fail "$name: the echo redirected to a file is not the name's bytes: $(od -c "$report")"
  shown=$(printf '%s.EXE' "${!name}" | LC_ALL=C tr '\000-\037\177' '?')
  screen=$(tr -d '\r' <"$dos/${name^^}.SCR")
  [ "$(sed -n '1p' <<<"$screen")" = "$(sed -n '1p' "$report" | tr -d '\r')" ] ||
    fail "$name: the banner is no longer on the screen's first row: $(head -3 <<<"$screen")"
  [ "$(sed -n '3p' <<<"$screen")" = "$shown" ] ||
    fail "$name: the screen's echo is not the name with its control bytes as ?: $(sed -n '3p' <<<"$screen" | od -c)"
done

for run in "${spellings[@]}"; do
  IFS='|' read -r name spelling <<<"$run"
  cmp -s <(head -c "$(wc -c <"$longer")" "$dos/$name.EXE") "$longer" &&
    cmp -s <(tail -c "${#refused_y}" "$dos/$name.EXE") <(printf '%s' "$refused_y") ||
    fail "report appended to the file as $spelling: the cut after Y was not refused, or the file lost bytes"
done
cmp -s "$dos/SI.EXE" <(head -c 512 "$longer") ||
  fail "the file as standard input: the Y did not cut it to its declared 512 bytes"
# KA answered Y, KB N with the key KA left; KV asked nothing and left its Y
# for KC.
answers=$(for name in KA KB KV KC; do grep -ao '(Y/N)? .' "$dos/$name.OUT" || echo -; done | tr '\n' ' ')
[ "$answers" = "(Y/N)? Y (Y/N)? N - (Y/N)? Y " ] ||
  fail "keys typed ahead: the answers of the four runs were $answers"
cmp -s "$dos/KA.EXE" <(head -c 512 "$longer") && cmp -s "$dos/KB.EXE" "$longer" &&
  cmp -s "$dos/KV.EXE" "$valid" && cmp -s "$dos/KC.EXE" <(head -c 512 "$longer") ||
  fail "keys typed ahead: a file changed but by its own Y"

[ "$failures" -eq 0 ] && echo "no file changed but by a Y, to its declared length; no control byte reached the console"
[ "$failures" -eq 0 ]
