#!/usr/bin/env bash
# Builds every libFuzzer target with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (build-fuzz/) and runs each for a while, several at once:
#
#   scripts/fuzz.sh [--time SECONDS] [--jobs N] [--merge | --merge-only] [TARGET...]
#
#   --time        seconds per target (default 600)
#   --jobs        targets run at once (default 4)
#   --merge       afterwards, add to the committed corpus the inputs the run found that
#                 raise coverage over the target's seeds and corpus (libFuzzer -merge=1,
#                 which keeps the smallest inputs that do)
#   --merge-only  the same for what the last run found, without running again
#   --build-only  builds the targets and runs nothing
#
# Every target starts from the seeds its source makes and its committed corpus
# (tests/fuzz/corpus/TARGET/), and grows a working corpus in build-fuzz/corpus/TARGET/.
# Prints one line per target: executions, coverage (edges covered before any mutation, by
# the seeds, the committed corpus and what earlier runs left in the working corpus; then
# edges and features at the end), corpus size, and findings (crash, leak, timeout and out-of-memory inputs, which are kept in
# build-fuzz/findings/TARGET/, with the log in build-fuzz/logs/TARGET.log).
# Exits 1 when a target found something or could not be built or run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=600
jobs=4
merge=0
merge_only=0
build_only=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --merge) merge=1; shift ;;
    --merge-only) merge=1; merge_only=1; shift ;;
    --build-only) build_only=1; shift ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for src in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

dir=$root/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DQV_FUZZ=ON -DQV_SANITIZE=ON -DQV_WERROR=ON \
  -DQV_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
[ $build_only -eq 1 ] && exit 0

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# One target: libFuzzer writes new inputs into the first corpus folder, the working one.
run_one() {
  local t=$1
  local work=$dir/corpus/$t seeds=$dir/seeds/$t findings=$dir/findings/$t
  rm -rf "$seeds" "$findings"
  mkdir -p "$work" "$seeds" "$findings" "$dir/logs" "tests/fuzz/corpus/$t"
  # libFuzzer skips "--dump-seeds" but reads the folder after it as one more corpus.
  "$dir/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" --dump-seeds "$seeds" "$root/tests/fuzz/corpus/$t" \
    >"$dir/logs/$t.log" 2>&1 || true
}

merge_into_corpus() {
  # What the seeds and the committed corpus already cover stands first, so the merge keeps
  # only inputs that add to it; those are copied into the committed corpus.
  local t into before added n f
  for t in "${targets[@]}"; do
    into=$dir/merge/$t
    rm -rf "$into"
    mkdir -p "$into" "tests/fuzz/corpus/$t"
    cp "$dir/seeds/$t/"* "tests/fuzz/corpus/$t/"* "$into/" 2>/dev/null || true
    before=$(ls "$into" | sort)
    "$dir/tests/fuzz/$t" -merge=1 -use_counters=0 "$into" "$dir/corpus/$t" >"$dir/logs/$t.merge.log" 2>&1 || status=1
    added=$(comm -13 <(echo "$before") <(ls "$into" | sort) || true)
    n=0
    for f in $added; do cp "$into/$f" "tests/fuzz/corpus/$t/$f"; n=$((n + 1)); done
    echo "$t: $n inputs added to tests/fuzz/corpus/$t"
  done
}

status=0
if [ $merge_only -eq 1 ]; then
  merge_into_corpus
  exit $status
fi

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

printf '%-24s %12s %12s %8s %8s %8s %s\n' target executions start-edges edges features corpus findings
for t in "${targets[@]}"; do
  log=$dir/logs/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  start=$(grep -E '^#[0-9]+[[:space:]]+INITED .*cov: ' "$log" | head -1 | sed -n 's/.* cov: \([0-9]*\).*/\1/p' || true)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")
  found=$(find "$dir/findings/$t" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
  if [ -z "$execs" ]; then
    found="did not finish (see $log)"
    status=1
  elif [ "$found" -ne 0 ]; then
    found="$found (see $dir/findings/$t)"
    status=1
  fi
  printf '%-24s %12s %12s %8s %8s %8s %s\n' "$t" "${execs:--}" "${start:--}" "${edges:--}" "${features:--}" \
    "${corpus:--}" "$found"
done

[ $merge -eq 1 ] && merge_into_corpus
exit $status
