#!/usr/bin/env bash
# The DOS zip as a user gets it: APPINFO/MZPROBE.LSM, BIN/MZPROBE.EXE and
# DOC/MZPROBE/ with the README and the licence, every name 8.3 and every
# text file CR LF; its MZPROBE.EXE, unpacked, examines the sample under
# DOSBox.
# Usage: dos_zip_test.sh PACKAGE.zip SAMPLE.EXE
set -euo pipefail
package=$1
sample=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}

printf '%s\n' APPINFO/MZPROBE.LSM BIN/MZPROBE.EXE DOC/MZPROBE/LICENSE.TXT DOC/MZPROBE/README.TXT \
  >"$work/expected-list"
unzip -Z1 "$package" | grep -v '/$' | LC_ALL=C sort >"$work/list"
cmp -s "$work/expected-list" "$work/list" || fail "the zip holds: $(cat "$work/list")"
while read -r name; do
  IFS=/ read -ra parts <<<"$name"
  for part in "${parts[@]}"; do
    [[ $part =~ ^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$ ]] || fail "$name: $part is no 8.3 name"
  done
done <"$work/list"

mkdir "$work/unpacked"
unzip -q "$package" -d "$work/unpacked"
for text in APPINFO/MZPROBE.LSM DOC/MZPROBE/LICENSE.TXT DOC/MZPROBE/README.TXT; do
  file=$work/unpacked/$text
  [ -s "$file" ] || fail "$text is empty"
  lines=$(wc -l <"$file")
  crlf=$(grep -c $'\r$' "$file" || true)
  [ "$lines" -eq "$crlf" ] || fail "$text: $((lines - crlf)) of its $lines lines do not end in CR LF"
  [ "$(tail -c 1 "$file")" = "" ] || fail "$text does not end with a line end"
done
cmp -s "$here/LICENSE" <(tr -d '\r' <"$work/unpacked/DOC/MZPROBE/LICENSE.TXT") ||
  fail "LICENSE.TXT is not the licence"
grep -q $'^Version: *1\\.0\r$' "$work/unpacked/APPINFO/MZPROBE.LSM" || fail "the LSM names no version 1.0"

mkdir "$work/dos"
cp "$work/unpacked/BIN/MZPROBE.EXE" "$work/dos/MZPROBE.EXE"
cp "$sample" "$work/dos/HELLO.EXE"
printf 'MZPROBE hello > OUT.TXT\r\n' >"$work/dos/RUN.BAT"
"$here/tests/dos/dosbox_session.sh" "$work/dos"
printf 'MZPROBE 1.0  Copyright (c) 2026 the mzprobe developers\r\n\r\nHELLO.EXE\r\n%s\r\n%s\r\n' \
  '   Size is ok' '   Checksum is ok' >"$work/expected"
cmp -s "$work/expected" "$work/dos/OUT.TXT" || fail "MZPROBE.EXE printed: $(od -c "$work/dos/OUT.TXT")"
cmp -s "$sample" "$work/dos/HELLO.EXE" || fail "MZPROBE.EXE changed the sample"
echo "the DOS zip holds a MZPROBE.EXE that works under DOSBox"
