#!/usr/bin/env bash
# Runs a game: ./run.sh [GAME_FOLDER] [arguments for the game...]
# Without a folder it runs the demo game built from demo/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja >/dev/null
targets=(quorva)
[ $# -eq 0 ] && targets+=(demo_game)
cmake --build "$here/build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

[ $# -eq 0 ] && set -- "$here/build/demo-game"
exec "$here/build/quorva" "$@"
