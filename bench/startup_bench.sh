#!/usr/bin/env bash
# Start-up time and peak memory: quorva up to its first script instruction against an SDL
# program that opens its window and quits (bench/startup_reference.cpp), run interleaved on
# the same pinned cores, medians of RUNS runs each. quorva runs the demo game with
# QUORVA_EXIT_AT_FIRST_INSTRUCTION=1, which ends it just before the first instruction.
# Both run under SDL's dummy video driver and, where Xvfb is installed, in a real X server;
# sound goes to SDL's dummy audio driver in both, so no sound server is timed.
#   bench/startup_bench.sh [BUILD_DIR] [RUNS]      (CPUS=2,3 picks the cores)
set -euo pipefail
. "$(dirname "$0")/xvfb.sh"
build=${1:-build}
runs=${2:-9}
cpus=${CPUS:-2,3}
cmake --build "$build" --target quorva demo_game startup_reference startup_timer >/dev/null
timer="$build/bench/startup_timer"
reference="$build/bench/startup_reference"
tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
# The demo runs from a copy, so its saves and report never reach the build's demo folder
# (which the tests copy as their fixture).
cp -r "$build/demo-game" "$tmp/game"
rm -rf "$tmp/game/save" "$tmp/game/info.txt"

# One timed run: appends "ms kb" to FILE; a failed run stops the benchmark with its output.
run() {
  local file=$1; shift
  local line status
  line=$(taskset -c "$cpus" "$timer" "$@" 2>"$tmp/err")
  status=${line##* }
  if [ "$status" != 0 ]; then
    echo "startup_bench.sh: '$*' ended with status $status" >&2
    cat "$tmp/err" >&2
    exit 1
  fi
  echo "${line% *}" >>"$file"
}

median() { # column $2 of file $1
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

measure() { # label, then the environment both programs run in
  local label=$1; shift
  : >"$tmp/ref"; : >"$tmp/qv"
  for ((i = 0; i < runs; i++)); do
    run "$tmp/ref" env "$@" SDL_AUDIODRIVER=dummy "$reference"
    run "$tmp/qv" env "$@" SDL_AUDIODRIVER=dummy QUORVA_EXIT_AT_FIRST_INSTRUCTION=1 "$build/quorva" "$tmp/game"
  done
  local rt qt rm qm
  rt=$(median "$tmp/ref" 1); qt=$(median "$tmp/qv" 1)
  rm=$(median "$tmp/ref" 2); qm=$(median "$tmp/qv" 2)
  awk -v l="$label" -v rt="$rt" -v qt="$qt" -v rm="$rm" -v qm="$qm" 'BEGIN {
    printf "%-7s %12.1f %12.1f %7.2f %12.1f %12.1f %7.2f\n", l, rt, qt, qt / rt, rm / 1024, qm / 1024, qm / rm }'
}

echo "medians of $runs interleaved runs on cores $cpus"
printf "%-7s %12s %12s %7s %12s %12s %7s\n" driver "ref ms" "quorva ms" ratio "ref MB" "quorva MB" ratio
measure dummy SDL_VIDEODRIVER=dummy
if command -v Xvfb >/dev/null; then
  start_xvfb "$tmp"
  measure xvfb SDL_VIDEODRIVER=x11 DISPLAY="$XVFB_DISPLAY"
else
  echo "xvfb    (Xvfb is not installed)"
fi
