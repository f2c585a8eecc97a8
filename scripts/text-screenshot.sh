#!/usr/bin/env bash
# Writes docs/message.png: the first page of the real-window message test (the quorva
# program under Xvfb typing a page of text in a gradient), cut to the game's window.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target qv_test_app quorva >/dev/null
QUORVA_TEXT_SHOT="$PWD/docs/message.png" build/tests/qv_test_app --gtest_filter='MessageXvfb.*'
