#!/usr/bin/env bash
# Idle CPU in a real window: the demo game waiting at its first click against an SDL program
# waiting for events in its window (bench/startup_reference.cpp with a time), both in one
# Xvfb on the same pinned cores, interleaved, ROUNDS rounds of SECONDS each; medians of the
# processes' CPU time (the sum of their threads' /proc schedstat) as a share of one core, and quorva's busiest
# threads in the last round. Sound goes to SDL's dummy audio driver.
#   bench/idle_bench.sh [BUILD_DIR] [ROUNDS] [SECONDS]      (CPUS=2,3 picks the cores)
set -euo pipefail
. "$(dirname "$0")/xvfb.sh"
build=${1:-build}
rounds=${2:-5}
seconds=${3:-10}
settle=3
cpus=${CPUS:-2,3}
command -v Xvfb >/dev/null || { echo "idle_bench.sh: Xvfb is needed (apt-get install xvfb)" >&2; exit 1; }
cmake --build "$build" --target quorva demo_game startup_reference >/dev/null
tmp=$(mktemp -d)
xvfb_pid=
child=
cleanup() {
  [ -z "$child" ] || kill "$child" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
# The demo runs from a copy, so its saves and report never reach the build's demo folder
# (which the tests copy as their fixture).
cp -r "$build/demo-game" "$tmp/game"
rm -rf "$tmp/game/save" "$tmp/game/info.txt"

start_xvfb "$tmp"
export DISPLAY="$XVFB_DISPLAY" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

# CPU time in ns of every thread of a process (/proc/PID/task/TID/schedstat), one line each:
# "ns name/tid". Threads live for the whole idle wait, so their sum is the process's.
threads() {
  for t in /proc/"$1"/task/*; do
    echo "$(cut -d' ' -f1 "$t/schedstat" 2>/dev/null || echo 0) $(cat "$t/comm" 2>/dev/null)/${t##*/}"
  done
}

# Runs a program for settle+seconds, prints its CPU share over the last `seconds`.
measure() {
  local name=$1; shift
  taskset -c "$cpus" "$@" >/dev/null 2>"$tmp/err" &
  child=$!
  sleep "$settle"
  if ! kill -0 "$child" 2>/dev/null; then
    echo "idle_bench.sh: $name ended early" >&2
    cat "$tmp/err" >&2
    exit 1
  fi
  threads "$child" >"$tmp/threads0"
  sleep "$seconds"
  threads "$child" >"$tmp/threads1"
  kill "$child"
  wait "$child" 2>/dev/null || true
  child=
  awk -v s="$seconds" 'NR == FNR { a -= $1; next } { a += $1 } END { printf "%.3f\n", a / 1e7 / s }' \
    "$tmp/threads0" "$tmp/threads1"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

: >"$tmp/ref"; : >"$tmp/qv"
for ((r = 0; r < rounds; r++)); do
  measure reference "$build/bench/startup_reference" $((settle + seconds + 5)) >>"$tmp/ref"
  measure quorva "$build/quorva" "$tmp/game" >>"$tmp/qv"
done
ref=$(median <"$tmp/ref"); qv=$(median <"$tmp/qv")
echo "medians of $rounds interleaved rounds of $seconds s on cores $cpus, in Xvfb"
printf "%-12s %-12s %s\n" "ref CPU %" "quorva CPU %" ratio
awk -v r="$ref" -v q="$qv" 'BEGIN { printf "%-12.3f %-12.3f %.2f\n", r, q, (r > 0 ? q / r : 0) }'
echo "quorva's threads in the last round, name/id (CPU % of one core; the main thread's id is the process's):"
awk -v s="$seconds" 'NR == FNR { first[$2] += $1; next }
  { seen[$2] += $1 } END { for (n in seen) printf "  %-20s %.3f\n", n, (seen[n] - first[n]) / 1e7 / s }' \
  "$tmp/threads0" "$tmp/threads1" | sort -k2 -nr
