// The cursor's shapes through SDL (see cursor.h). The cursors made are kept until the next
// one replaces them, as SDL needs the current cursor to live. SDL has no upward arrow and no
// help cursor; on X11 they come from the X cursor font, laid over SDL's arrow on each of the
// engine's windows, and laid again wherever SDL sets its own cursor afresh (the pointer
// coming into a window, the cursor shown again).
#include "platform/cursor.h"

#include "platform/sdl_internal.h"
#include "platform/video.h"

#include <SDL.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> s_shape{PLAT_CURSOR_ARROW};
SDL_Cursor* s_current = nullptr;
// Main thread: the X cursor font's shape over SDL's cursor (PLAT_X11_CURSOR_*, 0 none).
int s_fontShape = 0;
std::mutex s_moveLock;
int s_moveSlot = -1, s_moveX = 0, s_moveY = 0;

SDL_SystemCursor SystemCursor(int shape)
{
    switch (shape) {
    case PLAT_CURSOR_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
    case PLAT_CURSOR_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
    case PLAT_CURSOR_CROSS: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    // Under the X cursor font's upward arrow (and where there is none, in its place).
    case PLAT_CURSOR_UPARROW: return SDL_SYSTEM_CURSOR_ARROW;
    case PLAT_CURSOR_SIZENWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case PLAT_CURSOR_SIZENESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case PLAT_CURSOR_SIZEWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case PLAT_CURSOR_SIZENS: return SDL_SYSTEM_CURSOR_SIZENS;
    case PLAT_CURSOR_SIZEALL: return SDL_SYSTEM_CURSOR_SIZEALL;
    case PLAT_CURSOR_NO: return SDL_SYSTEM_CURSOR_NO;
    case PLAT_CURSOR_HAND: return SDL_SYSTEM_CURSOR_HAND;
    case PLAT_CURSOR_APPSTARTING: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// Main thread: makes `cursor` current and lets the previous one go.
void Install(SDL_Cursor* cursor)
{
    if (!cursor) return;
    SDL_SetCursor(cursor);
    if (s_current) SDL_FreeCursor(s_current);
    s_current = cursor;
}

} // namespace

void Plat_CursorSetShape(int shape)
{
    s_shape = shape;
    Plat_RunOnMain([&] {
        if (!Plat_VideoRunning() || Plat_IsHeadless()) return;
        Install(SDL_CreateSystemCursor(SystemCursor(shape)));
        s_fontShape = shape == PLAT_CURSOR_UPARROW ? PLAT_X11_CURSOR_UP_ARROW
                      : shape == PLAT_CURSOR_HELP  ? PLAT_X11_CURSOR_HELP
                                                   : 0;
        for (int slot = 0; slot < PLAT_WINDOW_SLOTS; ++slot) PlatCursorRefresh(slot);
    });
}

void PlatCursorRefresh(int slot)
{
    if (s_fontShape == 0 || slot < 0 || slot >= PLAT_WINDOW_SLOTS || !g_platWindows[slot].window) return;
    if (SDL_ShowCursor(SDL_QUERY) != SDL_ENABLE) return;
    PlatX11DefineFontCursor(g_platWindows[slot].window, s_fontShape);
}

bool Plat_CursorSetPicture(const uint8_t* bgra, int width, int height, int hotX, int hotY)
{
    if (!bgra || width <= 0 || height <= 0) return false;
    bool ok = true;
    Plat_RunOnMain([&] {
        if (!Plat_VideoRunning() || Plat_IsHeadless()) return;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(bgra), width, height, 32,
                                                                  width * 4, SDL_PIXELFORMAT_BGRA32);
        if (!surface) {
            ok = false;
            return;
        }
        SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
        SDL_FreeSurface(surface);
        if (!cursor) {
            ok = false;
            return;
        }
        Install(cursor);
        s_fontShape = 0;
    });
    if (ok) s_shape = PLAT_CURSOR_PICTURE;
    return ok;
}

int Plat_CursorCurrentShape()
{
    return s_shape;
}

void Plat_CursorMoveInWindow(int slot, int x, int y)
{
    {
        std::lock_guard<std::mutex> g(s_moveLock);
        s_moveSlot = slot;
        s_moveX = x;
        s_moveY = y;
    }
    Plat_RunOnMain([&] {
        if (!Plat_VideoRunning() || Plat_IsHeadless() || slot < 0 || slot >= PLAT_WINDOW_SLOTS) return;
        if (SDL_Window* w = g_platWindows[slot].window) SDL_WarpMouseInWindow(w, x, y);
    });
}

void Plat_CursorLastMove(int* slot, int* x, int* y)
{
    std::lock_guard<std::mutex> g(s_moveLock);
    if (slot) *slot = s_moveSlot;
    if (x) *x = s_moveX;
    if (y) *y = s_moveY;
}
