// The Flash host as on a machine without the Flash control: command 23 keeps the file, the
// rectangle and the user value and creates the host window, but the control cannot be
// created, so the movie has no frames and never plays; the queries give the answers of a
// host without a control. The host window is a child of the main window that draws nothing
// of its own: its rectangle shows the main window class's black background over the picture
// until command 24 closes it, and the picture is there again at once.
#include "media/flash.h"

#include "foundation/err.h"
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "include/window_record.h"
#include "media/media_place.h"
#include "platform/surface.h"
#include "vm/arg.h"
#include "vm/var.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The host window: its place on the client area while it exists.
struct FlashHostWindow {
    bool exists = false;
    MediaRect place;
};

constexpr size_t FLASH_PATH_BYTES = 261;
// The host window is of the main window's class, whose background brush is black.
constexpr uint32_t HOST_BACKGROUND = 0x000000;

FlashHostWindow g_flashWindow;
MediaRect g_flashRect;
char g_flashPath[FLASH_PATH_BYTES] = "";
uint8_t g_flashOpen = 0;
int64_t g_flashTotalFrames = 0;
int64_t g_flashUserValue = 0;
// Controls created and not yet released: none ever is here.
int32_t g_flashCount = 0;

constexpr int P_FILE = 0;
constexpr int P_CREATE = 1;
constexpr int P_RECT = 2;
constexpr int P_USER_VALUE = 6;
constexpr int Q_PLAYING = 0;
constexpr int Q_VARIABLE = 1;
constexpr int Q_FRAME = 6;
constexpr int Q_USER_VALUE = 7;
constexpr int Q_TOTAL_FRAMES = 8;
constexpr int Q_TARGET = 9;

// The movie's frame count, 0 on any failure: the control is not registered here, so its
// creation always fails, silently.
int64_t Flash_CreateControl(const FlashHostWindow&, const std::string&)
{
    return 0;
}
int64_t Flash_IsPlaying()
{
    return 0; // g_flashCount is never above 0
}
int64_t Flash_CurrentFrame()
{
    return 0;
}
// Without a control a root variable reads as 0, and no box names it.
int64_t Flash_GetVariable(const char*)
{
    return 0;
}

// The main window's slot, or WND_NO_HANDLE.
int32_t MainWindowSlot()
{
    const WindowRecord* main = g_windows[0];
    return main ? main->handle.load() : WND_NO_HANDLE;
}

// The host window over the main window's picture at its place; shown at once when made,
// with the next frame when only moved (a resize draws the window anew anyway).
void ShowHostWindow(bool now)
{
    const int32_t slot = MainWindowSlot();
    if (slot == WND_NO_HANDLE) return;
    const MediaRect& p = g_flashWindow.place;
    Plat_SurfaceCover(slot, p.x, p.y, p.width, p.height, HOST_BACKGROUND);
    if (now) Plat_SurfacePresent(slot);
}

} // namespace

int Flash_WindowRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    if (!g_flashWindow.exists) return -1;
    *x = g_flashRect.x;
    *y = g_flashRect.y;
    *width = g_flashRect.width;
    *height = g_flashRect.height;
    return 0;
}

void Flash_PlaceWindow(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!g_flashWindow.exists) return;
    g_flashWindow.place = MediaRect{x, y, width, height};
    ShowHostWindow(false);
}

void App_ReleaseFlashControl()
{
    if (g_flashCount > 0) --g_flashCount;
}

void Flash_DestroyHostWindow()
{
    if (!g_flashWindow.exists) return;
    g_flashWindow = FlashHostWindow{};
    // What the window kept beneath the host shows again.
    if (const int32_t slot = MainWindowSlot(); slot != WND_NO_HANDLE) {
        Plat_SurfaceUncover(slot);
        Plat_SurfacePresent(slot);
    }
}

void Flash_ResetHost()
{
    Flash_DestroyHostWindow();
    g_flashRect = MediaRect{};
    g_flashPath[0] = '\0';
    g_flashOpen = 0;
    g_flashUserValue = 0;
    g_flashTotalFrames = 0;
    g_flashCount = 0;
}

int Cmd_FlashOpen()
{
    if (Arg_Bind(CMD_FLASH_OPEN) != 0) return -1;
    Media_AssignRect(&g_flashRect, P_RECT);
    const int userSlot = g_paramSlot[P_USER_VALUE];
    const int64_t userValue = userSlot ? g_argValue[userSlot] : 0;

    if (const int slot = g_paramSlot[P_FILE]) {
        Media_DefaultRect(&g_flashRect, P_RECT);
        char name[FLASH_PATH_BYTES];
        std::string real;
        if (!Media_KeepName(g_argString[slot], name, sizeof name) || !Media_FindFile(name, &real)) {
            Err_Reportf(ERR_FILE_MISSING, 1, g_argString[slot]);
            return -1;
        }
        std::memcpy(g_flashPath, name, sizeof name);
        g_flashOpen = 0;
    }
    const int createSlot = g_paramSlot[P_CREATE];
    if (createSlot && g_argValue[createSlot] == 1) {
        g_flashWindow.exists = true;
        g_flashWindow.place = Media_OutputRect(g_flashRect);
        ShowHostWindow(true);
        std::string real;
        Media_FindFile(g_flashPath, &real);
        g_flashTotalFrames = Flash_CreateControl(g_flashWindow, real);
        g_flashUserValue = userValue;
        g_flashOpen = 1;
    }
    return 0;
}

int Cmd_FlashClose()
{
    if (Arg_Bind(CMD_FLASH_CLOSE) != 0) return -1;
    App_ReleaseFlashControl();
    Flash_DestroyHostWindow();
    g_flashPath[0] = '\0';
    g_flashOpen = 0;
    g_flashUserValue = 0;
    g_flashTotalFrames = 0;
    return 0;
}

int Cmd_FlashQuery()
{
    if (Arg_Bind(CMD_FLASH_QUERY) != 0) return -1;
    const int target = g_paramSlot[Q_TARGET];
    const int asked = Media_FirstGiven(Q_PLAYING, Q_TOTAL_FRAMES);
    if (!target || asked < 0) return 0;

    int64_t value = 0;
    switch (asked) {
    case Q_PLAYING: value = Flash_IsPlaying(); break;
    case Q_VARIABLE: value = Flash_GetVariable("velqis"); break;
    case Q_FRAME: value = g_flashOpen ? Flash_CurrentFrame() : 0; break;
    case Q_USER_VALUE: value = g_flashOpen ? g_flashUserValue : 0; break;
    case Q_TOTAL_FRAMES: value = g_flashOpen ? g_flashTotalFrames : 0; break;
    default: {
        const int32_t fields[] = {g_flashRect.x, g_flashRect.y, g_flashRect.width, g_flashRect.height};
        value = fields[asked - P_RECT];
    }
    }
    return Media_StoreAnswer(target, value);
}
