// A started video (the dummy driver), fresh window records and input tables for each shell
// test, with the engine's reports and switches back at their start values; helpers that
// open windows as the start-up and the window command do, and run loop turns.
#pragma once
#include "foundation/tree.h"
#include "include/display_sizes.h"
#include "include/engine_state.h"
#include "include/input_codes.h"
#include "include/project_settings.h"
#include "include/system_info.h"
#include "platform/inject.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "platform/window.h"
#include "shell/cursor.h"
#include "shell/display.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/menu.h"
#include "shell/window.h"
#include "vm/thread.h"

#include <gtest/gtest.h>

#include <cstring>

// One loop turn: the messages, the snapshot, and the frame's sampling (which applies what
// the window procedure handed to the frame thread).
inline void ShellFrame()
{
    Wnd_PumpMessages();
    Input_Snapshot();
    Input_SampleFrame();
}

// Loop turns, about 10 ms apart, until `done` holds (true) or `ms` milliseconds pass.
template <class Pred> bool ShellTurnUntil(Pred done, unsigned ms)
{
    for (unsigned waited = 0; waited <= ms; waited += 10) {
        ShellFrame();
        if (done()) return true;
        Plat_SleepMs(10);
    }
    return false;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Plat_VideoStart(), 0);
        ASSERT_EQ(Wnd_AllocRecords(), 0);
        Input_ResetTables();
        Input_RegisterKeyHandlers();
        g_stopFlag = 0;
        g_menuCommand = 0;
        g_maximizeReport = g_minimizeReport = g_closeReport = g_captionClickReport = 0;
        g_lastKey = g_lastMouseButton = 0;
        g_frameFreeze = 0;
        g_keyboardEnabled = g_mouseEnabled = 1;
        g_joystickEnabled = 0;
        g_joystickPresent = 0;
        g_cursorShown = 1;
        g_cursorRequest = 0;
        g_cursorHideIdle = 1;
        g_cursorIdleDelay = 2500;
        g_menuStripShown = 0;
        g_popupMenuSlot = 0;
        g_runInBackground = 1;
        g_vmPaused = 0;
        g_frameTime = 0;
        g_outputOffsetX = g_outputOffsetY = 0;
        g_fullScreen = g_maximized = 0;
        g_resizable = 0;
        g_mainWindowFramed = 1;
        g_restoreFromMaximized = 0;
        g_screenWidth = 1024; // the dummy driver's desktop
        g_screenHeight = 768;
        std::strcpy(g_title, "Title");
    }

    void TearDown() override
    {
        Wnd_DestroyAll();
        Plat_VideoStop();
        g_stopFlag = 0;
    }

    // Window `index` with a logical size, as the start-up (window 0) or the window command
    // opens it; window 0's picture fills its client area unscaled.
    static WindowRecord* Open(int index, int width, int height, const char* title = "Title")
    {
        WindowRecord* r = g_windows[index];
        r->logicalWidth = width;
        r->logicalHeight = height;
        Wnd_InitRecord(r, title);
        if (index == 0) {
            g_logicalWidth = g_clientWidth = g_outputWidth = width;
            g_logicalHeight = g_clientHeight = g_outputHeight = height;
            // As at start-up, the main window shows the layer set "W0" when there is one.
            r->layerNode = g_layerRoot ? g_layerRoot->firstChild : nullptr;
        }
        EXPECT_EQ(Wnd_Create(r, title), 1);
        Wnd_PumpMessages();
        return r;
    }

    static void Frame() { ShellFrame(); }
    template <class Pred> static bool TurnUntil(Pred done, unsigned ms) { return ShellTurnUntil(done, ms); }

    static void Activate(int index)
    {
        Plat_InjectWindowEvent(index, PLAT_EV_FOCUS_GAINED);
        Wnd_PumpMessages();
    }
};
