#!/usr/bin/env bash
# Static checks of the whole tree: it follows .clang-format, and clang-tidy
# (.clang-tidy) and cppcheck find nothing. REQUIRES: the default and release
# presets built, for their compile_commands.json.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"
echo "clang-format: the tree follows .clang-format"

# The default build holds every source but the benchmarks, which the release build adds.
run-clang-tidy -p build/default -quiet >/tmp/mzprobe-tidy.log 2>&1 ||
  { grep -E "warning:|error:" /tmp/mzprobe-tidy.log; exit 1; }
# The release build is optimised at link time with GCC's flags, which clang
# does not take; they change nothing that clang-tidy looks at.
run-clang-tidy -p build/release -quiet -extra-arg=-Wno-ignored-optimization-argument \
  'bench/' >>/tmp/mzprobe-tidy.log 2>&1 ||
  { grep -E "warning:|error:" /tmp/mzprobe-tidy.log; exit 1; }
echo "clang-tidy: no findings"

cppcheck --project=build/default/compile_commands.json --library=googletest --library=posix \
  --enable=warning,performance,portability --inline-suppr --suppress=missingIncludeSystem \
  --error-exitcode=1 -q -j "$(nproc)"
echo "cppcheck: no findings"
