#!/usr/bin/env bash
# The start-up code of a DOS program runs only 8086 instructions until it
# knows the processor is a 386 or later, and on the way out that says it is
# not: no instruction there may begin with a byte that an 8086 does not
# know as the start of that instruction (operand and address size, FS and
# GS prefixes, 0Fh, and the 80186's additions: PUSHA, POPA, BOUND, PUSH and
# IMUL with an immediate, INS, OUTS, shifts by an immediate, ENTER, LEAVE).
# DOSBox has no 8086 to run it on.
# Usage: startup_is_8086_test.sh PROGRAM.ELF
set -euo pipefail
elf=$1
address() { nm "$elf" | awk -v name="$1" '$3 == name { print "0x" $1 }'; }
start=$(address _start) checked=$(address running_on_a_386)
too_old=$(address too_old) text=$(address too_old_text)
for label in start checked too_old text; do
  [ -n "${!label}" ] || { echo "no symbol for $label in $elf"; exit 1; }
done
# One line an instruction: address, its bytes, its text.
instructions() {
  objdump -d -m i8086 --start-address="$1" --stop-address="$2" "$elf" |
    awk -F'\t' '/^ *[0-9a-f]+:\t/ { print $1 "\t" $2 "\t" $3 }'
}
listing=$( (instructions "$start" "$checked"; instructions "$too_old" "$text") )
count=$(grep -c . <<<"$listing")
[ "$count" -ge 20 ] || { echo "only $count instructions found:"; echo "$listing"; exit 1; }
forbidden=$(awk -F'\t' '{ split($2, bytes, " "); b = bytes[1] }
  b ~ /^(0f|6[0-9a-f]|c0|c1|c8|c9)$/ { print }' <<<"$listing")
if [ -n "$forbidden" ]; then
  echo "instructions an 8086 cannot run before the processor check or on the way out:"
  echo "$forbidden"
  exit 1
fi
echo "the $count instructions before the processor check and on the way out are 8086 ones"
