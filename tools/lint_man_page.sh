#!/usr/bin/env bash
# Fails unless the manual page PAGE is clean under both formatters: mandoc
# -Tlint and groff -man -ww, which reports its warnings with exit status 0.
# Usage: lint_man_page.sh PAGE
set -euo pipefail
page=$1
mandoc_says=$(mandoc -Tlint "$page" 2>&1) || true
groff_says=$(groff -man -ww -z "$page" 2>&1) || true
if [ -n "$mandoc_says$groff_says" ]; then
  printf '%s\n' "$mandoc_says" "$groff_says"
  exit 1
fi
echo "$page: clean under mandoc -Tlint and groff -man -ww"
