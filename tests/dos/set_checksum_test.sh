#!/usr/bin/env bash
# The checksum setter every DOS program passes through: on the sample with its
# checksum word cleared (and with it wrong) it writes back the sample's own
# right word, and on an odd-length program the word the tool finds right; a
# file whose header declares another length than its own, or a header too
# short to hold the fields, is refused and left as it was.
# Usage: set_checksum_test.sh SET_CHECKSUM MZPROBE SAMPLE
set -euo pipefail
set_checksum=$1 mzprobe=$2 sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Writes `byte` (two hex digits) at `offset` of `file`.
put_byte() {
  printf "\\x$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

for word in 0000 ffff; do
  cp "$sample" "$work/cleared.exe"
  put_byte "$work/cleared.exe" 18 "${word:0:2}"
  put_byte "$work/cleared.exe" 19 "${word:2:2}"
  "$set_checksum" "$work/cleared.exe"
  if ! cmp -s "$sample" "$work/cleared.exe"; then
    echo "the checksum set over the word $word is not the sample's"
    failed=1
  fi
done

# 699 bytes declared as 699, the last one not zero: the last page's odd byte
# is summed as a word whose high half is zero, as the tool sums it.
head -c 699 "$sample" >"$work/odd.exe"
put_byte "$work/odd.exe" 2 bb
put_byte "$work/odd.exe" 698 7f
"$set_checksum" "$work/odd.exe"
if ! "$mzprobe" "$work/odd.exe" </dev/null | grep -q "Checksum is ok"; then
  echo "the tool does not find the checksum of an odd-length program right"
  failed=1
fi

cp "$sample" "$work/padded.exe"
head -c 68 /dev/zero | tr '\0' '\032' >>"$work/padded.exe"
cp "$work/padded.exe" "$work/padded.kept"
head -c 32 "$sample" >"$work/short.exe"
cp "$work/short.exe" "$work/short.kept"
for name in padded short; do
  if "$set_checksum" "$work/$name.exe" 2>/dev/null; then
    echo "the $name file was taken"
    failed=1
  fi
  if ! cmp -s "$work/$name.exe" "$work/$name.kept"; then
    echo "the refused $name file was changed"
    failed=1
  fi
done
if "$set_checksum" "$work/missing.exe" 2>/dev/null || [ -e "$work/missing.exe" ]; then
  echo "a missing file was taken or made"
  failed=1
fi
exit "$failed"
