// Stand-in for the cursor state: showing and hiding through the platform, as the cursor
// commands will. No tray icon exists yet. Replaced by the cursor and desktop commands.
#include "platform/events.h"
#include "shell/pending.h"
#include "shell/window.h"

std::atomic<uint8_t> g_cursorShown{1};
std::atomic<uint8_t> g_cursorRequest{0};
uint8_t g_cursorHideIdle = 1;
int32_t g_cursorIdleDelay = 2500;
uint8_t g_blockScreenSaver = 1;

void Cursor_Reveal()
{
    if (g_cursorShown) return;
    if (g_windows[0]) g_windows[0]->idleHidden = 0;
    g_cursorRequest = 1;
    g_cursorShown = 1;
}

void Cursor_ApplyPending()
{
    uint8_t request = g_cursorRequest.exchange(0);
    if (request == 1) Plat_CursorShow(true);
    if (request == 2) Plat_CursorShow(false);
}

void Wnd_RemoveTrayIcon() {}
