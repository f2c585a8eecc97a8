#!/usr/bin/env bash
# What the start-up costs the kernel: quorva up to its first script instruction (the demo game,
# QUORVA_EXIT_AT_FIRST_INSTRUCTION=1) beside the SDL program that only opens its window
# (bench/startup_reference.cpp), both under SDL's dummy video and audio drivers. System calls
# are counted by strace over one run of each, threads included (the total and the calls the
# start-up is known to make many of); minor page faults are GNU time's count, the median of
# RUNS runs each, interleaved. The game runs once first, so that every counted run finds the
# files an earlier start leaves (its system report), as a player's every start but the first.
#   bench/startup_counts.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-9}
cmake --build "$build" --target quorva demo_game startup_reference >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -r "$build/demo-game" "$tmp/game"
rm -rf "$tmp/game/save" "$tmp/game/info.txt"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
reference=("$build/bench/startup_reference")
quorva=(env QUORVA_EXIT_AT_FIRST_INSTRUCTION=1 "$build/quorva" "$tmp/game")
"${quorva[@]}" >/dev/null 2>&1

strace -f -c -o "$tmp/reference.calls" "${reference[@]}" >/dev/null 2>&1
strace -f -c -o "$tmp/quorva.calls" "${quorva[@]}" >/dev/null 2>&1
calls() { # file, system call ("total" for all): the count strace gives it, 0 when none
  awk -v name="$2" '$NF == name { n = $4 } END { print n + 0 }' "$1"
}
row() { # label, reference value, quorva value
  awk -v l="$1" -v r="$2" -v q="$3" 'BEGIN { printf "%-26s %10d %10d %7s\n", l, r, q, (r > 0 ? sprintf("%.2f", q / r) : "-") }'
}

: >"$tmp/reference.faults"
: >"$tmp/quorva.faults"
for ((i = 0; i < runs; i++)); do
  /usr/bin/time -f %R -o "$tmp/one" "${reference[@]}" >/dev/null 2>&1
  cat "$tmp/one" >>"$tmp/reference.faults"
  /usr/bin/time -f %R -o "$tmp/one" "${quorva[@]}" >/dev/null 2>&1
  cat "$tmp/one" >>"$tmp/quorva.faults"
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

printf "%-26s %10s %10s %7s\n" "dummy driver" reference quorva ratio
row "system calls" "$(calls "$tmp/reference.calls" total)" "$(calls "$tmp/quorva.calls" total)"
for call in pread64 read openat newfstatat close getdents64 mmap mprotect munmap madvise brk clone3 futex \
  clock_nanosleep rename; do
  row "  $call" "$(calls "$tmp/reference.calls" "$call")" "$(calls "$tmp/quorva.calls" "$call")"
done
row "page faults (median of $runs)" "$(median "$tmp/reference.faults")" "$(median "$tmp/quorva.faults")"
