// Stand-in for the start-up sequence's share of the windows: the shared lock, the close
// request and the screen-saver switch. Replaced by the start-up code.
#include "include/engine_state.h"
#include "platform/events.h"
#include "shell/pending.h"
#include "shell/window.h"

std::mutex g_lock;
uint8_t g_screenSaverBuild = 0;

void App_RequestClose()
{
    g_stopFlag = 1;
    WindowRecord* main = g_windows[0];
    if (!main || main->handle == WND_NO_HANDLE) {
        // No main window to close: the message loop ends at once.
        Wnd_PostQuit();
        return;
    }
    main->closeMode = CLOSE_QUIT;
    PlatEvent close;
    close.kind = PLAT_EV_CLOSE_REQUEST;
    close.slot = 0;
    Plat_PostEvent(close);
}
