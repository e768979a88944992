#!/usr/bin/env bash
# The .deb as a user gets it: files owned by root with the usual modes, no
# dependency and a static tool, the binary working on the sample, and the
# manual page rendering without a warning.
# Usage: deb_package_test.sh PACKAGE.deb SAMPLE.EXE
set -euo pipefail
package=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}

dpkg-deb -c "$package" >"$work/contents"
# Owner and mode of every entry: directories 755, the tool 755, the rest 644.
while read -r mode owner _ _ _ path _; do
  case "$path" in
    */) want=drwxr-xr-x ;;
    ./usr/bin/mzprobe) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
  [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
done <"$work/contents"
for path in usr/bin/mzprobe usr/share/man/man1/mzprobe.1.gz usr/share/doc/mzprobe/README.md \
  usr/share/doc/mzprobe/LICENSE usr/share/doc/mzprobe/copyright usr/share/doc/mzprobe/changelog.gz; do
  grep -q " \./$path\$" "$work/contents" || fail "the package lacks /$path"
done
[ "$(dpkg-deb -f "$package" Section)" = utils ] || fail "the section is not utils"
[ -z "$(dpkg-deb -f "$package" Depends Pre-Depends)" ] || fail "the package has dependencies"

dpkg-deb -x "$package" "$work/root"
# No dependency is declared, so the tool must need no loader or library.
if readelf -l "$work/root/usr/bin/mzprobe" | grep -q "program interpreter"; then
  fail "the packaged tool is linked dynamically"
fi

cp "$sample" "$work/hello.exe"
(cd "$work" && timeout 10 "$work/root/usr/bin/mzprobe" hello </dev/null >"$work/output")
printf 'MZPROBE 1.0  Copyright (c) 2026 the mzprobe developers\r\n\r\nHELLO.EXE\r\n%s\r\n%s\r\n' \
  '   Size is ok' '   Checksum is ok' >"$work/expected"
cmp "$work/expected" "$work/output" || fail "the packaged tool printed: $(od -c "$work/output")"
cmp "$sample" "$work/hello.exe" || fail "the packaged tool changed the sample"

gzip -dc "$work/root/usr/share/man/man1/mzprobe.1.gz" >"$work/mzprobe.1"
"$(dirname "$0")/../../tools/lint_man_page.sh" "$work/mzprobe.1" >"$work/lint" ||
  fail "the packaged manual page: $(cat "$work/lint")"
groff -man -Tutf8 -P-cbou "$work/mzprobe.1" >"$work/page"
grep -q "EXIT STATUS" "$work/page" || fail "the manual page rendered without its sections"
echo "the .deb holds a working static tool and a clean manual page"
