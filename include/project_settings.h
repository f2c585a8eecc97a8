// Project settings that several subsystems read; the project settings loader fills them from
// kvbin\kvcfg.kbn (vm/compiled_data.h). Until then they hold zero.
#pragma once
#include <cstddef>
#include <cstdint>

// 1 in development builds of a game: the error dialog then offers to open the failing
// script in the author's editor.
extern uint8_t g_debugMode;

// Extensions tried, in order, for picture and sound names given without one.
// Pictures: 1 ".png", 2 ".bmp", 3 ".jpg", 4 ".gif", 5 ".psb"; sounds: 1 ".ogg", 2 ".wav";
// any other byte is skipped.
extern uint8_t g_pictureExtOrder[5];
extern uint8_t g_soundExtOrder[2];

inline constexpr size_t PROJECT_TITLE_MAX = 128; // bytes, without the NUL

// 1: frame steps run on an engine thread of their own.
extern uint8_t g_threadedMode;
// How the sound thread drives its buffers.
extern uint8_t g_soundMode;
// 1: the main window has a sizing frame.
extern uint8_t g_resizable;
// 0: the main window is a borderless popup.
extern uint8_t g_mainWindowFramed;
// The window title, code page 932; never empty (an empty title is one space).
extern char g_title[PROJECT_TITLE_MAX + 1];
// The main window's logical size and whether it shows at the first frame, as loaded: the
// window records take them from here.
extern int32_t g_logicalWidth;
extern int32_t g_logicalHeight;
extern uint8_t g_showAtFirstFrame;
// The size of the frame texture: the least power of two from 256 to 2048 not below the
// logical size, else 4096. Set once, by the first load.
extern int32_t g_frameTexWidth;
extern int32_t g_frameTexHeight;

// The desktop size the start-up measured (include/system_info.h) stands for a project size
// of 0 by 0.

// Where checks of script arguments read the main window's current logical size: the window
// records point this at the main window once they exist; while it is null the loaded size
// counts.
extern void (*g_mainLogicalSize)(int32_t* width, int32_t* height);
