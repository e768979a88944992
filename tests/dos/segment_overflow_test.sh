#!/usr/bin/env bash
# The DOS link fails when a program does not fit in its 64 KiB segment: a
# program with a 60,000-byte array is refused with the linker script's
# message, while the same program with a small array links.
# Usage: segment_overflow_test.sh CXX LINKER_SCRIPT START.S
set -euo pipefail
cxx=$1 script=$2 start=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cxx" -m16 -c "$start" -o "$work/start.o"
for size in 1000 60000; do
  printf 'char table[%s];\nint main() { table[5] = 1; return table[7]; }\n' "$size" >"$work/prog$size.cpp"
  "$cxx" -m16 -march=i386 -ffreestanding -fno-exceptions -Os -c "$work/prog$size.cpp" -o "$work/prog$size.o"
done
link() {
  "$cxx" -m16 -nostdlib -static -Wl,--gc-sections -Wl,--no-warn-rwx-segments -Wl,-T,"$script" \
    "$work/start.o" "$work/prog$1.o" -o "$work/prog$1.elf" 2>"$work/link$1.log"
}
if ! link 1000; then
  echo "a program that fits did not link:"
  cat "$work/link1000.log"
  exit 1
fi
if link 60000; then
  echo "a program that does not fit in its segment linked"
  exit 1
fi
if ! grep -q 'does not fit in its 64 KiB segment' "$work/link60000.log"; then
  echo "the link failed, but not for the segment:"
  cat "$work/link60000.log"
  exit 1
fi
echo "the link refused the program that does not fit"
