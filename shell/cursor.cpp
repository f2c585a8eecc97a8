// The cursor's state and its requests (see cursor.h): showing and hiding go through the
// platform when input sampling applies them.
#include "shell/cursor.h"

#include "platform/events.h"
#include "shell/window.h"

std::atomic<uint8_t> g_cursorShown{1};
std::atomic<uint8_t> g_cursorRequest{0};
uint8_t g_cursorHideIdle = 1;
int32_t g_cursorIdleDelay = 2500;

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
