// Window records and the windows on the desktop: allocation, defaults, creation hidden and
// placed as the engine places them, and the destruction at shutdown. The frame's size is
// unknown until the window manager has framed the window, so placement works with the
// client size (the frame counts as 0 until then).
#include "foundation/memory.h"
#include "foundation/str.h"
#include "include/player_settings.h"
#include "include/project_settings.h"
#include "platform/menu.h"
#include "platform/surface.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "shell/package.h"
#include "shell/window.h"
#include "vm/thread.h"

#include <algorithm>
#include <cstring>
#include <new>

WindowRecord* g_windows[WND_COUNT];
std::atomic<int32_t> g_windowSlotState[WND_COUNT] = {WND_SLOT_CLOSED, WND_SLOT_CLOSED, WND_SLOT_CLOSED,
                                                     WND_SLOT_CLOSED};

namespace {

// Copies a code page 932 text into `out` (capacity bytes with the NUL), cut before a
// double-byte character that would not fit whole.
void CopyCut(char* out, size_t capacity, const char* text)
{
    size_t n = 0;
    for (const char* p = text; *p;) {
        size_t len = static_cast<size_t>(Str_CharLen(p));
        if (n + len >= capacity) break;
        std::memcpy(out + n, p, len);
        n += len;
        p += len;
    }
    out[n] = '\0';
}

} // namespace

int Wnd_AllocRecords()
{
    Wnd_ResetMessageState();
    for (int i = 0; i < WND_COUNT; ++i) {
        g_windowSlotState[i] = WND_SLOT_CLOSED;
        if (!g_windows[i]) {
            void* block = Px_AllocZeroed(sizeof(WindowRecord));
            if (!block) return -1;
            g_windows[i] = new (block) WindowRecord{};
        }
        Wnd_ConstructRecord(g_windows[i], i);
    }
    // The scripts pause with the main window and pump its messages while they wait.
    g_vmMainWindowActive = [] {
        return static_cast<uint8_t>(g_windows[0] ? g_windows[0]->active.load() : 0);
    };
    g_vmPumpMessages = Wnd_PumpMessages;
    return 0;
}

void Wnd_ConstructRecord(WindowRecord* record, int index)
{
    record->index = index;
    record->idleHidden = 0;
    record->idleTime = 0;
    record->show = 0;
    record->alpha = 0;
    record->active = 0;
    record->layerNode = nullptr;
    record->menuPath[0] = '\0';
    record->drawn = 0;
    record->classRegistered = 0;
    record->handle = WND_NO_HANDLE;
    g_mouseMoved = 0;
    g_wheelDelta = 0;
}

void Wnd_InitDibHeader(WindowRecord* record)
{
    WndBitmapHeader& h = record->bitmapHeader;
    h = WndBitmapHeader{};
    h.size = 40;
    h.width = record->logicalWidth;
    h.height = record->logicalHeight;
    h.planes = 1;
    h.bitCount = 32;
    h.compression = 0;
}

void Wnd_ClearBlack(WindowRecord* record)
{
    record->bitmapHeader.width = 1;
    record->bitmapHeader.height = 1;
    const int32_t handle = record->handle;
    if (handle == WND_NO_HANDLE) return;
    int32_t width = 0, height = 0;
    Plat_WindowGetClientSize(handle, &width, &height);
    Plat_SurfaceFill(handle, 0, 0, width, height, 0x000000);
    Plat_SurfacePresent(handle);
}

int Wnd_InitRecord(WindowRecord* record, const char* title)
{
    record->offsetX = 0;
    record->offsetY = 0;
    record->clientWidth = record->logicalWidth;
    record->clientHeight = record->logicalHeight;
    Wnd_InitDibHeader(record);
    CopyCut(record->title, sizeof record->title, title ? title : "");
    if (record->index != 0) record->show = 1;
    record->alpha = 256;
    record->closeMode = CLOSE_CONFIRM;
    record->minimizeAllowed = 1;
    record->maximizeAllowed = record->index == 0 ? 1 : 0;
    record->revealOnMove = 1;
    record->revealOnButton = 1;
    record->revealOnWheel = 1;
    return 0;
}

void Wnd_SetTitle(WindowRecord* record, const char* title)
{
    CopyCut(record->title, sizeof record->title, title ? title : "");
    if (record->handle != WND_NO_HANDLE) Plat_WindowSetTitle(record->handle, record->title);
}

int Wnd_Create(WindowRecord* record, const char* title)
{
    const int slot = record->index;
    // Nothing to register on this desktop; the byte keeps its meaning for the other parts.
    record->classRegistered = 1;

    bool mainFramed = g_mainWindowFramed != 0;
    PlatWindowSpec spec;
    spec.bordered = slot != 0 || mainFramed;
    spec.resizable = slot == 0 && mainFramed && g_resizable != 0;
    spec.topmost = slot == 0 && mainFramed && g_screenSaverBuild != 0;
    spec.toolWindow = slot == 0 && !mainFramed;
    spec.title = title ? title : "";
    spec.clientWidth = record->logicalWidth;
    spec.clientHeight = record->logicalHeight;
    if (slot == 0 || !mainFramed) {
        PlatRect work;
        if (Plat_DisplayWorkArea(slot, &work) == 0) {
            spec.clientWidth = std::min(spec.clientWidth, work.width);
            spec.clientHeight = std::min(spec.clientHeight, work.height);
            spec.x = work.width / 2 + work.x - spec.clientWidth / 2;
            spec.y = work.height / 2 + work.y - spec.clientHeight / 2;
        }
    }
    if (Plat_WindowCreate(slot, spec) != 0) return 0;
    record->handle = slot;
    g_windowSlotState[slot] = WND_SLOT_CREATED;
    // A caption double-click the script is to hear of must leave the window as it is.
    Plat_WindowKeepCaptionClicks(slot, g_captionClickToScript != 0);
    if (slot == 0) {
        // The main window's own item of its window menu; the scripts decide what it does.
        PlatMenuSet menus(1);
        menus[0].exists = true;
        PlatMenuItem item;
        item.caption = Plat_Cp932ToUtf8("ウィンドウサイズ初期化");
        item.id = WND_MENU_RESET_SIZE;
        menus[0].items.push_back(item);
        Plat_WindowSetSystemMenu(slot, menus, 0);
    }
    return 1;
}

void Wnd_DestroyAll()
{
    for (WindowRecord* record : g_windows) {
        if (!record) continue;
        int32_t handle = record->handle.exchange(WND_NO_HANDLE);
        if (handle != WND_NO_HANDLE) Plat_WindowDestroy(handle);
        record->active = 0;
        g_windowSlotState[record->index] = WND_SLOT_CLOSED;
    }
}
