#!/usr/bin/env bash
# Runs every test binary of a build once whole, as one process, the way ctest never does
# (it starts one process per test): a test that leaves state behind for the next one (a
# once-flag, a global, the current folder) fails here.
#
#   scripts/test-binaries.sh [--jobs N] [BUILD_DIR [GTEST_ARGUMENT...]]
#
#   BUILD_DIR        build (default), build-asan, build-tsan, ...
#   --jobs           binaries run at once (default: the processor count)
#   GTEST_ARGUMENT   passed to every binary, e.g. --gtest_shuffle --gtest_repeat=3
#
# Prints one line per binary: the tests it ran, or each test that failed, or the test that
# was running when it crashed or hung. Each binary's whole output is kept in
# BUILD_DIR/whole/BINARY.log. Exits 1 when any binary failed.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
if [ "${1:-}" = --jobs ]; then
  jobs=$2
  shift 2
fi
dir=${1:-build}
[ $# -gt 0 ] && shift
extra=("$@")

source scripts/sanitizer-options.sh

# Far above the slowest binary's time on a loaded machine; a hang still ends.
limit=${QV_WHOLE_TIMEOUT:-1800}
logs=$dir/whole
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.status

binaries=()
for bin in "$dir"/tests/qv_test_*; do
  [ -f "$bin" ] && [ -x "$bin" ] && binaries+=("$(basename "$bin")")
done
if [ ${#binaries[@]} -eq 0 ]; then
  echo "test-binaries.sh: no test binaries in $dir/tests" >&2
  exit 1
fi

# One binary, from the folder ctest runs it in and with the environment ctest gives it.
run_one() {
  local name=$1 started status
  started=$(date +%s.%N)
  (cd "$dir/tests" && SDL_VIDEODRIVER=dummy timeout -k 10 "$limit" "./$name" "${extra[@]}") \
    >"$logs/$name.log" 2>&1
  status=$?
  echo "$status $(date +%s.%N) $started" >"$logs/$name.status"
}

# What one binary's log says: a line that names the binary and what failed.
report() {
  local name=$1 log=$logs/$1.log status seconds ran failed running
  read -r status ended started <"$logs/$name.status"
  seconds=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.1f", b - a }')
  ran=$(grep -a -E '^\[==========\] [0-9]+ tests? from .* ran\.' "$log" |
    awk '{ n += $2 } END { print n + 0 }')
  if [ "$status" -eq 0 ]; then
    echo "$name: $ran tests ran, green (${seconds} s)"
    return 0
  fi
  failed=$(grep -a -E '^\[  FAILED  \] [^ ]+\.[^ ]+' "$log" | grep -a -v ', listed below' |
    awk '{ print $4 }' | sort -u)
  # The test that started and never finished.
  running=$(awk '/^\[ RUN      \]/ { t = $4 } /^\[       OK \]|^\[  FAILED  \]|^\[  SKIPPED \]/ { t = "" }
                 END { print t }' "$log")
  if [ -n "$running" ]; then
    case $status in
      124 | 137) what="timed out after ${limit} s" ;;
      *) what="ended with status $status" ;;
    esac
    [ "$status" -gt 128 ] && [ "$status" -ne 137 ] && what="died of signal $((status - 128))"
    echo "$name: $what in $running"
  fi
  for t in $failed; do echo "$name: FAILED $t"; done
  [ -z "$running" ] && [ -z "$failed" ] && echo "$name: ended with status $status"
  echo "$name: whole output in $log"
  return 1
}

for name in "${binaries[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_one "$name" &
done
wait

failures=0
for name in "${binaries[@]}"; do
  report "$name" || failures=$((failures + 1))
done
if [ $failures -gt 0 ]; then
  echo "test-binaries.sh: $failures of ${#binaries[@]} test binaries failed when run whole"
  exit 1
fi
