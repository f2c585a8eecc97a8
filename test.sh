#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: each test in a process of its own
# (ctest), then every test binary once whole (scripts/test-binaries.sh), so that a test
# leaving state behind for the next one fails.
#   ./test.sh              the normal build (build/); then, where clang is installed, every
#                          libFuzzer target built (build-fuzz/) and run for a few seconds
#   ./test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   ./test.sh --tsan       ThreadSanitizer (build-tsan/)
# Extra arguments after the mode go to ctest (for example -R pack); the whole binaries and
# the fuzz targets then stay out.
set -euo pipefail
cd "$(dirname "$0")"

mode=normal
case "${1:-}" in
  --sanitize) mode=asan; shift ;;
  --tsan) mode=tsan; shift ;;
esac

scripts/install-deps.sh

jobs=$(nproc)
case $mode in
  normal) dir=build;      flags=() ;;
  asan)   dir=build-asan; flags=(-DQV_SANITIZE=ON -DQV_BENCH=OFF) ;;
  tsan)   dir=build-tsan; flags=(-DQV_TSAN=ON -DQV_BENCH=OFF) ;;
esac

cmake -S . -B "$dir" -G Ninja -DQV_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"

source scripts/sanitizer-options.sh
(cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")

if [ $# -eq 0 ]; then
  scripts/test-binaries.sh --jobs "$jobs" "$dir"
fi

# The libFuzzer build must keep building and running, not only the seeded stand-in driver
# that ctest runs (scripts/fuzz.sh runs them for longer).
if [ $mode = normal ] && [ $# -eq 0 ] && command -v clang++ >/dev/null; then
  scripts/fuzz.sh --time 3 --jobs "$jobs"
fi
