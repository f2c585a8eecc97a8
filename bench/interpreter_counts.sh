#!/usr/bin/env bash
# Instructions per round of each interpreter benchmark loop beside Lua 5.4's, counted by
# callgrind (exact, whatever else the machine runs): each side runs its loop with R rounds and
# with none, and the difference divided by R is what one round costs.
#   bench/interpreter_counts.sh [BUILD_DIR] [CASE...]
set -euo pipefail
build=${1:-build}
shift || true
bench="$build/bench/interpreter_bench"
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(arith string append array call sysvars sieve collatz mixed subscr callarg)
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The instructions callgrind counts for a command. A count that is not there is never read as
# zero: valgrind's failure (or the program's) ends the script with valgrind's own message.
count() {
  local status=0 refs
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out" "$@" >/dev/null 2>"$tmp/log" || status=$?
  refs=$(grep -o 'refs: *[0-9,]*' "$tmp/log" | tr -d ', ' | cut -d: -f2 || true)
  if [ "$status" -ne 0 ] || [ -z "$refs" ]; then
    {
      echo "interpreter_counts.sh: valgrind failed on: $* (status $status${refs:+, refs $refs}${refs:-, no count})"
      cat "$tmp/log"
    } >&2
    return 1
  fi
  echo "$refs"
}

printf "%-8s %8s %14s %14s %8s\n" loop rounds "engine/round" "lua5.4/round" ratio
for c in "${cases[@]}"; do
  case $c in
    array) rounds=20 work=10000 ;;   # each round is 100x100 inner rounds
    append) rounds=10 work=4000 ;;   # each round builds a 4,000-byte string
    sieve) rounds=2 work=1 ;;        # each round sieves the numbers up to 20,000
    collatz) rounds=5000 work=1 ;;   # each round follows one start value down to 1
    *) rounds=200000 work=1 ;;
  esac
  "$bench" --lua "$c" > "$tmp/$c.lua"
  e1=$(count "$bench" --once "$c" "$rounds") || exit 1
  e0=$(count "$bench" --once "$c" 0) || exit 1
  l1=$(count lua5.4 "$tmp/$c.lua" "$rounds") || exit 1
  l0=$(count lua5.4 "$tmp/$c.lua" 0) || exit 1
  awk -v c="$c" -v r="$rounds" -v w="$work" -v e1="$e1" -v e0="$e0" -v l1="$l1" -v l0="$l0" 'BEGIN {
    e = (e1 - e0) / (r * w); l = (l1 - l0) / (r * w);
    printf "%-8s %8d %14.1f %14.1f %8.2f\n", c, r * w, e, l, l / e }'
done
