#!/usr/bin/env bash
# The Windows zip as a user gets it: the program, the README and the licence
# in one folder, and the program working on the sample under Wine, in a fresh
# Wine prefix that is removed afterwards.
# Usage: zip_package_test.sh PACKAGE.zip SAMPLE.EXE
set -euo pipefail
package=$1
sample=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tools/wine_prefix.sh
. "$here/tools/wine_prefix.sh"
work=$(mktemp -d)
trap 'stop_wine_prefix "$work/prefix"; rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}

folder=$(basename "$package" .zip)
printf '%s\n' "$folder/LICENSE" "$folder/README.md" "$folder/mzprobe.exe" >"$work/expected-list"
unzip -Z1 "$package" | LC_ALL=C sort >"$work/list"
cmp "$work/expected-list" "$work/list" || fail "the zip holds: $(cat "$work/list")"

unzip -q "$package" -d "$work"
cp "$sample" "$work/$folder/hello.exe"
mkdir "$work/prefix"
start_wine_prefix "$work/prefix"
# No console: the valid sample asks no question.
(cd "$work/$folder" && timeout 60 wine mzprobe.exe hello </dev/null >"$work/output" 2>/dev/null)
printf 'MZPROBE 1.0  Copyright (c) 2026 the mzprobe developers\r\n\r\nHELLO.EXE\r\n%s\r\n%s\r\n' \
  '   Size is ok' '   Checksum is ok' >"$work/expected"
cmp "$work/expected" "$work/output" || fail "mzprobe.exe printed: $(od -c "$work/output")"
cmp "$sample" "$work/$folder/hello.exe" || fail "mzprobe.exe changed the sample"
echo "the zip holds a mzprobe.exe that works under Wine"
