#!/usr/bin/env bash
# A Wine prefix started and stopped by tools/wine_prefix.sh leaves nothing
# behind: with TMPDIR set to an empty folder, the prefix made in it and the
# folder Wine's server makes in it are both gone afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=tools/wine_prefix.sh
. tools/wine_prefix.sh

TMPDIR=$(mktemp -d)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
prefix=$(mktemp -d)
start_wine_prefix "$prefix"
stop_wine_prefix "$prefix"
left=$(find "$TMPDIR" -mindepth 1 -maxdepth 1)
if [ -n "$left" ]; then
  echo "left behind in TMPDIR: $left"
  exit 1
fi
