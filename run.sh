#!/usr/bin/env bash
# Runs a game: ./run.sh [GAME_FOLDER] [arguments for the game...]
# Without a folder it runs the demo game built from demo/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja >/dev/null
cmake --build "$here/build" -j "$(nproc)" --target quorva >/dev/null

if [ $# -eq 0 ]; then
  if ! cmake --build "$here/build" -j "$(nproc)" --target demo_game >/dev/null 2>&1; then
    echo "run.sh: the demo game is not built yet; name a game folder: ./run.sh GAME_FOLDER" >&2
    exit 1
  fi
  set -- "$here/build/demo-game"
fi
exec "$here/build/quorva" "$@"
