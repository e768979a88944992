#!/usr/bin/env bash
# Mutation run: changes the product code one compiled mutant at a time (an
# operator, a constant, a removed statement: see tools/mutants.cpp), rebuilds,
# runs the tests, and reports per file how many mutants the tests noticed
# (killed) and which they did not (survived). Not part of CI: a developer runs
# it on the files a change touches, to see whether the tests would notice that
# code behaving otherwise.
#
#   tools/mutation_run.sh [--sample N] [--seed S] [--timeout SECONDS]
#                         [--build-dir DIR] PATH...
#   tools/mutation_run.sh --retry RESULTS [--timeout SECONDS] [--build-dir DIR]
#
# PATH: product files or folders (driver/, doslib/, platform/posix/ ...); the
# tests (*_test.cpp) in them are left alone. --sample N tries N mutants drawn
# at random (seed S, 1 unless told) from all of them; without it every mutant
# is tried. Each run of the tests is cut off after SECONDS (30 unless told,
# ten times what the whole suite takes here), with every process it started;
# a run cut off counts as killed, since the tests did not pass. A mutant that
# does not compile is counted apart and in no score. --retry tries again the
# survivors of an earlier run's RESULTS (its mutation-results.tsv), to see
# which the tests written since then kill; the product files must be as they
# were, since a mutant is known by its number in its file.
#
# The build is a Debug build like the default preset's, in build/mutation
# unless told; the tests are the default preset's (no stress, no packages),
# which must all pass before the first mutant. Every changed file is put back
# when the run ends or is interrupted; only a SIGKILL can leave one changed,
# and then `git diff` shows it. The results are kept in DIR/mutation-results.tsv.
# A mutant takes 4 to 8 s (more in a header that many files include), so a
# sample of 100 takes 7 to 15 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

sample=0
seed=1
timeout_seconds=30
build_dir=build/mutation
retry=""
paths=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sample) sample=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --timeout) timeout_seconds=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --retry) retry=$2; shift 2 ;;
    -*) echo "mutation_run.sh: unknown option $1" >&2; exit 2 ;;
    *) paths+=("$1"); shift ;;
  esac
done
if [ -n "$retry" ]; then
  mapfile -t paths < <(awk -F'\t' '$1 == "survived" { print $2 }' "$retry" | sort -u)
fi
if [ ${#paths[@]} -eq 0 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
fi

mapfile -t files < <(git ls-files -- "${paths[@]}" | grep -E '\.(cpp|h)$' | grep -v '_test\.cpp$')
if [ ${#files[@]} -eq 0 ]; then
  echo "mutation_run.sh: no product code under ${paths[*]}" >&2
  exit 2
fi

backups=$(mktemp -d)
changed=""
put_back() {
  if [ -n "$changed" ]; then
    # A fresh time stamp, so that the build sees the file changed back.
    cp "$backups/original" "$changed"
    changed=""
  fi
}
trap 'put_back; rm -rf "$backups"' EXIT
trap 'exit 130' INT TERM HUP

build() {
  timeout 600 cmake --build "$build_dir" -j 6 </dev/null >"$backups/build.log" 2>&1
}
run_tests() {
  timeout --kill-after=10 "$timeout_seconds" \
    ctest --test-dir "$build_dir" -LE 'stress|package' -j 8 --stop-on-failure \
    </dev/null >"$backups/test.log" 2>&1
}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build_dir" -j 6 --target mutants >/dev/null
if ! build || ! run_tests; then
  echo "mutation_run.sh: the unchanged tree does not build or pass its tests" >&2
  cat "$backups/build.log" "$backups/test.log" >&2
  exit 1
fi

mutants="$build_dir/mutants"
"$mutants" list "${files[@]}" >"$backups/all.tsv"
if [ -n "$retry" ]; then
  awk -F'\t' '$1 == "survived" { printf "%s\t%s\t%s\t%s\n", $2, $3, $4, $5 }' "$retry" \
    >"$backups/chosen.tsv"
elif [ "$sample" -gt 0 ]; then
  shuf -n "$sample" --random-source=<(yes "$seed") "$backups/all.tsv" | sort -t$'\t' -k1,1 -k2,2n \
    >"$backups/chosen.tsv"
else
  cp "$backups/all.tsv" "$backups/chosen.tsv"
fi
total=$(wc -l <"$backups/chosen.tsv")
echo "$total of $(wc -l <"$backups/all.tsv") mutants in ${#files[@]} files"

results="$build_dir/mutation-results.tsv"
# Reads one outcome a line; prints the counts and the score of killed among those that compiled.
tally() {
  awk -v name="$1" '{ n[$1]++ }
    END {
      k = n["killed"] + 0; s = n["survived"] + 0
      printf "%-40s %7d %8d %8d %8s\n", name, k, s, n["unviable"] + 0,
             k + s == 0 ? "-" : sprintf("%.1f %%", 100 * k / (k + s))
    }'
}
: >"$results"
done_count=0
while IFS=$'\t' read -r file number place what; do
  cp -p "$file" "$backups/original"
  changed=$file
  "$mutants" apply "$backups/original" "$number" >"$file"
  if ! build; then
    outcome=unviable
  elif run_tests; then
    outcome=survived
  else
    outcome=killed
  fi
  line=$(sed -n "${place%%:*}p" "$backups/original" | sed 's/^ *//')
  put_back
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$outcome" "$file" "$number" "$place" "$what" "$line" \
    >>"$results"
  done_count=$((done_count + 1))
  printf '%d/%d %s %s:%s %s\n' "$done_count" "$total" "$outcome" "$file" "$place" "$what" >&2
done <"$backups/chosen.tsv"
# The tree as it is again, so that the build directory matches the sources.
build || true

{
  printf '%-40s %7s %8s %8s %8s\n' file killed survived unviable score
  cut -f2 "$results" | sort -u | while read -r file; do
    awk -F'\t' -v file="$file" '$2 == file { print $1 }' "$results" | tally "$file"
  done
  cut -f1 "$results" | tally all
}
if grep -q '^survived' "$results"; then
  echo
  echo "Survived:"
  awk -F'\t' '$1 == "survived" { printf "  %s:%s  %s  (mutant %s)  %s\n", $2, $4, $5, $3, $6 }' \
    "$results"
fi
