// Project settings that the foundation reads; the project settings loader fills them from
// kvbin\kvcfg.kbn. Until then they hold zero.
#pragma once
#include <cstdint>

// 1 in development builds of a game: the error dialog then offers to open the failing
// script in the author's editor.
extern uint8_t g_debugMode;

// Extensions tried, in order, for picture and sound names given without one.
// Pictures: 1 ".png", 2 ".bmp", 3 ".jpg", 4 ".gif", 5 ".psb"; sounds: 1 ".ogg", 2 ".wav";
// any other byte is skipped.
extern uint8_t g_pictureExtOrder[5];
extern uint8_t g_soundExtOrder[2];
