// Display modes: the output size by aspect mode, windowed and full screen, the monitor of the
// main window, and the sizing handlers that keep the main window true to its picture.
//
// The desktop reports sizes after the fact and in pieces (a maximise may come as a new size
// first and the maximised state a moment later), where Windows asks first and answers in one
// go. The window procedure therefore only queues the reports; the frame thread applies them
// in order at its next frame, deciding system commands there, and resizes the main window
// to its aspect only once the desktop has settled on a size. A size that is the engine's own
// request comes back as asked and is taken at once, so the handlers never chase their own
// resizes, and a size the desktop refuses is asked for once only.
#include "shell/display.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/picture_buffer.h"
#include "include/emote_wrapper.h"
#include "include/engine_state.h"
#include "include/engine_texts.h"
#include "include/player_settings.h"
#include "include/project_settings.h"
#include "include/system_info.h"
#include "include/window_record.h"
#include "media/flash.h"
#include "media/motion.h"
#include "media/movie.h"
#include "platform/desktop.h"
#include "platform/events.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/device.h"
#include "shell/menu.h"
#include "shell/window.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

DispRect g_monitorRect;
int32_t g_monitorIndex = 0;

int32_t g_frameExtraWidth = 0;
int32_t g_frameExtraHeight = 0;
uint8_t g_frameExtraKept = 0;
int32_t g_savedClientWidth = 0;
int32_t g_savedClientHeight = 0;
int32_t g_savedOutputWidth = 0;
int32_t g_savedOutputHeight = 0;
uint8_t g_restoreFromMaximized = 0;

namespace {

// How long the main window's size must stay put before a size the desktop chose is made
// true to the picture's aspect.
constexpr uint32_t SIZE_SETTLE_MS = 120;

std::mutex s_eventLock;
std::deque<DispEvent> s_events;

// Per window, frame thread: a reported size not applied yet, and the engine's last request.
struct PendingSize {
    bool waiting = false;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t since = 0;
    bool requested = false;
    int32_t requestWidth = 0;
    int32_t requestHeight = 0;
};
PendingSize s_pending[WND_COUNT];
// The window whose frame the kept frame extra is, and the sizing frame a restore takes away
// once the window is back at its size.
int s_frameExtraWindow = 0;
bool s_dropSizingFrame = false;
// The main window's smallest client size for the desktop, handed over once the window is
// at rest: SDL moves and resizes a window to its own idea of it when its limits change.
bool s_minSizePending = false;
int32_t s_minWidth = 0;
int32_t s_minHeight = 0;

bool GpuMode()
{
    return g_gpuPresent || g_gpuScene;
}

bool GpuResetsOnModeChange()
{
    return GpuMode() && g_changeResolution;
}

int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// a * b / c in 64 bits, or `otherwise` for a zero divisor.
int32_t MulDiv(int64_t a, int64_t b, int64_t c, int32_t otherwise)
{
    return c != 0 ? Clamp32(a * b / c) : otherwise;
}

// The logical aspect of the main window's picture (1 for a height below 1).
double Aspect()
{
    return g_logicalHeight < 1 ? 1.0 : static_cast<double>(g_logicalWidth) / g_logicalHeight;
}

WindowRecord* MainRecord()
{
    return g_windows[0];
}

// Resizing the client area repaints it whole on Windows: the main window's layer set is
// drawn again at the next frame, at its new place and size.
void RedrawMain()
{
    if (WindowRecord* main = MainRecord(); main && main->layerNode) Wnd_MarkLayerSetChanged(main);
}

void SetClientSize(int32_t width, int32_t height)
{
    if (width == g_clientWidth && height == g_clientHeight) return;
    g_clientWidth = width;
    g_clientHeight = height;
    if (WindowRecord* main = MainRecord()) {
        main->clientWidth = width;
        main->clientHeight = height;
    }
    RedrawMain();
}

// The monitor's centre, where a change of mode puts the cursor.
void CursorToMonitorCentre()
{
    Plat_CursorMoveTo(g_monitorRect.left + g_monitorRect.width / 2,
                      g_monitorRect.top + g_monitorRect.height / 2);
}

void ScreenFromMonitor()
{
    if (g_monitorRect.width > 0 && g_monitorRect.height > 0) {
        g_screenWidth = g_monitorRect.width;
        g_screenHeight = g_monitorRect.height;
    }
}

// The main window's frame as it is kept outside full screen: the project's caption frame,
// and a sizing frame when the settings allow resizing.
void RestoreWindowStyle(WindowRecord* record)
{
    // Only what differs: SDL puts a window back at its own idea of its place with each change.
    const unsigned flags = Plat_WindowFlags(record->handle);
    if (((flags & PLAT_WINDOW_BORDERED) != 0) != (g_mainWindowFramed != 0))
        Plat_WindowSetBordered(record->handle, g_mainWindowFramed != 0);
    if (((flags & PLAT_WINDOW_RESIZABLE) != 0) != (g_resizable != 0))
        Plat_WindowSetResizable(record->handle, g_resizable != 0);
}

// The engine's part of a posted system command that passed: what DefWindowProc would do.
void CarryOut(WindowRecord* record, uint32_t command)
{
    switch (command) {
    case WND_SC_MAXIMIZE: Plat_WindowMaximize(record->handle); break;
    case WND_SC_RESTORE: Plat_WindowRestore(record->handle); break;
    case WND_SC_MINIMIZE: Plat_WindowMinimize(record->handle); break;
    default: break;
    }
}

void ApplySysCommand(WindowRecord* record, const DispEvent& e)
{
    if (!e.done) {
        if (Wnd_OnSysCommand(record, e.command)) CarryOut(record, e.command);
        return;
    }
    // The desktop did it already: a command the engine refuses is taken back.
    if (e.command == WND_SC_MAXIMIZE) {
        if (!Wnd_OnSysCommand(record, WND_SC_MAXIMIZE)) Plat_WindowRestore(record->handle);
    } else if (e.command == WND_SC_RESTORE && !e.fromMinimized) {
        Wnd_OnSysCommand(record, WND_SC_RESTORE);
    }
}

// The main window, windowed at a size the desktop chose, waits until that size has held
// for a moment; everything else is applied at once.
bool MustSettle(const WindowRecord* record, const PendingSize& p)
{
    if (record->index != 0 || g_fullScreen || g_maximized || g_restoreFromMaximized) return false;
    if (p.requested && p.width == p.requestWidth && p.height == p.requestHeight) return false;
    return static_cast<uint32_t>(Plat_TickMs() - p.since) < SIZE_SETTLE_MS;
}

} // namespace

// ---- Output size and screen buffer.

int Disp_AllocScreenBuffer(int32_t width, int32_t height)
{
    Px_Free(g_screenBuffer);
    g_screenBuffer = Px_AllocPicture(nullptr, width, height, "", PX_PICTURE_CLEAR);
    return g_screenBuffer ? 0 : -1;
}

int Disp_ComputeOutputSize(int32_t lw, int32_t lh, int32_t cw, int32_t ch)
{
    int32_t width = g_outputWidth, height = g_outputHeight;
    // Compared in floating point, with a zero logical width counting as 1.
    const bool clientTaller = static_cast<double>(ch) > static_cast<double>(lh) * cw / (lw == 0 ? 1 : lw);
    const auto fitWidth = [&] {
        g_outputMode = OUTPUT_FIT_WIDTH;
        width = cw;
        height = MulDiv(lh, cw, lw, ch);
    };
    const auto fitHeight = [&] {
        g_outputMode = OUTPUT_FIT_HEIGHT;
        width = MulDiv(lw, ch, lh, cw);
        height = ch;
    };
    if (g_aspectMode == ASPECT_FIT || (g_maximized && !g_fullScreen)) {
        clientTaller ? fitWidth() : fitHeight();
    } else if (g_aspectMode == ASPECT_FILL) {
        // The other side fits, so the picture covers the client area; the output cuts it.
        clientTaller ? fitHeight() : fitWidth();
    } else if (g_aspectMode == ASPECT_STRETCH) {
        g_outputMode = OUTPUT_STRETCH;
        width = cw;
        height = ch;
    } else if (g_aspectMode == ASPECT_NONE) {
        g_outputMode = OUTPUT_UNSCALED;
        width = lw;
        height = lh;
    }
    if (g_aspectMode != ASPECT_FILL && (width > g_screenWidth || height > g_screenHeight)) {
        width = g_screenWidth / 2;
        height = g_screenHeight / 2;
    }
    if (width != g_outputWidth || height != g_outputHeight) {
        g_outputWidth = width;
        g_outputHeight = height;
        Disp_AllocScreenBuffer(width, height);
        RedrawMain();
    }
    return 0;
}

// ---- Monitors.

int Disp_LoadMonitorApi()
{
    return Plat_DisplayCount() > 0 ? 1 : 0;
}

int Disp_GetMonitorInfo(int monitor, DispMonitorInfo* info)
{
    PlatRect bounds, work;
    if (Disp_LoadMonitorApi()) {
        if (Plat_DisplayInfo(monitor, &bounds, &work) != 0) return 0;
        info->primary = monitor == 0;
    } else {
        // The one pseudo-monitor: the desktop the start-up measured.
        bounds = work = {0, 0, g_screenWidth, g_screenHeight};
        info->primary = true;
        monitor = 0;
    }
    info->monitor = {bounds.x, bounds.y, bounds.width, bounds.height};
    info->work = {work.x, work.y, work.width, work.height};
    char device[32];
    std::snprintf(device, sizeof device, "\\\\.\\DISPLAY%d", monitor + 1);
    info->device = device;
    return 1;
}

int Disp_FindMonitor(int32_t handle, std::string* name)
{
    if (handle == WND_NO_HANDLE || !Plat_WindowExists(handle)) return 0;
    const int monitor = std::max(0, Plat_WindowDisplay(handle));
    DispMonitorInfo info;
    if (!Disp_GetMonitorInfo(monitor, &info)) {
        int x = 0, y = 0;
        Plat_WindowGetPosition(handle, &x, &y);
        g_monitorRect = {x, y, 0, 0};
        return 0;
    }
    if (info.device.empty()) return 0;
    g_monitorRect = info.monitor;
    if (name) *name = info.device;
    return monitor;
}

int Disp_SaveOtherWindows()
{
    return Plat_SaveOtherWindows(DISP_MAX_SAVED_WINDOWS);
}

void Disp_RestoreOtherWindows()
{
    Plat_RestoreOtherWindows();
}

int Disp_DisableComposition()
{
    // No desktop lets a program switch its compositor off for the session; the compositor
    // is asked to leave the engine's windows alone instead.
    return Plat_BypassCompositor(true);
}

// ---- Windowed and full screen.

bool Disp_ChooseFullScreenMode(const std::vector<PlatScreenMode>& modes, int32_t monitorWidth,
                               int32_t monitorHeight, int32_t logicalWidth, int32_t logicalHeight,
                               int32_t bits, int32_t* width, int32_t* height)
{
    if (monitorHeight <= 0) return false;
    const int64_t shape = static_cast<int64_t>(monitorWidth) * 1000 / monitorHeight;
    bool found = false;
    int32_t bestW = 0, bestH = 0;
    for (const PlatScreenMode& m : modes) {
        if (m.height <= 0 || m.bits != bits || m.width < logicalWidth || m.height < logicalHeight) continue;
        if (static_cast<int64_t>(m.width) * 1000 / m.height != shape) continue;
        if (!found || (m.width < bestW && m.height < bestH)) {
            bestW = m.width;
            bestH = m.height;
            found = true;
        }
    }
    if (found) {
        *width = bestW;
        *height = bestH;
    }
    return found;
}

int Disp_ChangeDisplayMode(WindowRecord* record, int display)
{
    const bool gpu = GpuMode();
    if (GpuResetsOnModeChange()) g_deviceResetPending = 1;
    bool listed = true;
    int result = 0;
    if (g_changeResolution) {
        // The first listed mode of the client size and the desktop's depth.
        listed = false;
        for (const PlatScreenMode& m : Plat_ScreenModes(display))
            if (m.width == g_clientWidth && m.height == g_clientHeight && m.bits == g_fullScreenBits)
                listed = true;
        if (listed)
            result = Plat_WindowSetFullScreen(record->handle, PLAT_FULLSCREEN_MODE, g_clientWidth,
                                              g_clientHeight, g_fullScreenBits);
    } else {
        // Without a change the client size is the monitor's: the desktop's own mode.
        result = Plat_WindowSetFullScreen(record->handle, PLAT_FULLSCREEN_DESKTOP);
    }
    if (listed && result == 0) return 0;
    if (gpu) g_deviceResetPending = 0;
    g_fullScreen = 0;
    Disp_RestoreDesktopMode(record);
    if (!listed)
        Msg_Box("", "PC環境が %d x %d 解像度でのフルスクリーンに対応していません。", g_clientWidth,
                g_clientHeight);
    else
        Err_Report(ERR_DISPLAY_MODE_REFUSED, 0);
    return -1;
}

int Disp_EnterFullScreen(WindowRecord* record)
{
    const int display = Disp_FindMonitor(record->handle, nullptr);
    ScreenFromMonitor();
    Disp_SaveOtherWindows();
    Menu_TakeOffMenuBar(record);
    int32_t width = g_monitorRect.width, height = g_monitorRect.height;
    if (g_changeResolution) {
        int32_t w = 0, h = 0;
        if (Disp_ChooseFullScreenMode(Plat_ScreenModes(display), g_monitorRect.width, g_monitorRect.height,
                                      g_logicalWidth, g_logicalHeight, g_fullScreenBits, &w, &h)) {
            width = w;
            height = h;
        }
    }
    SetClientSize(width, height);
    Disp_ComputeOutputSize(g_logicalWidth, g_logicalHeight, width, height);
    // The frame goes with full screen itself: the desktop shows a full-screen window bare,
    // at the monitor's top-left corner.
    if (Disp_ChangeDisplayMode(record, display) != 0) return -1;
    CursorToMonitorCentre();
    Menu_BuildMenuBar(record->menuPath, record);
    RedrawMain();
    return 0;
}

void Disp_RestoreDesktopMode(WindowRecord* record)
{
    Plat_WindowSetFullScreen(record->handle, PLAT_FULLSCREEN_OFF);
    if (!g_stopFlag) RestoreWindowStyle(record);
    Disp_RestoreOtherWindows();
    if (g_maximized == 1) {
        PlatRect work;
        if (Plat_DisplayWorkArea(record->handle, &work) == 0)
            Plat_WindowSetPosition(record->handle, work.x + (work.width - record->logicalWidth) / 2,
                                   work.y + (work.height - record->logicalHeight) / 2);
        Disp_PostSysCommand(record, WND_SC_RESTORE);
    }
    if (!g_stopFlag) Menu_BuildMenuBar(record->menuPath, record);
}

int Disp_EnterWindowed(WindowRecord* record)
{
    Menu_ClearStripMenu();
    g_outputWidth = g_logicalWidth;
    g_outputHeight = g_logicalHeight;
    SetClientSize(g_logicalWidth, g_logicalHeight);
    Disp_RestoreDesktopMode(record);
    if (GpuResetsOnModeChange()) g_deviceResetPending = 1;
    Disp_AllocScreenBuffer(g_outputWidth, g_outputHeight);
    Disp_FindMonitor(record->handle, nullptr);
    ScreenFromMonitor();
    CursorToMonitorCentre();
    Wnd_OnGetMinMaxInfo(record);
    RedrawMain();
    return 0;
}

int Disp_SetFullScreen(uint8_t value)
{
    if (value == g_fullScreen) return 0;
    WindowRecord* main = MainRecord();
    if (value == 1) {
        g_fullScreen = 1;
        Disp_EnterFullScreen(main);
    } else {
        Disp_EnterWindowed(main);
        g_fullScreen = 0;
        g_maximized = 0;
    }
    return 1;
}

// ---- Sizing handlers.

void Wnd_GetFrameExtra(WindowRecord* record, int32_t* width, int32_t* height)
{
    const PlatInsets in = Plat_WindowFrameInsets(record->handle);
    *width = in.left + in.right;
    *height = in.top + in.bottom;
}

void Wnd_SetStyle(WindowRecord* record, bool resizable)
{
    Plat_WindowSetResizable(record->handle, resizable);
}

void Disp_KeepFrameExtra(WindowRecord* record)
{
    Wnd_GetFrameExtra(record, &g_frameExtraWidth, &g_frameExtraHeight);
    g_frameExtraKept = 1;
    s_frameExtraWindow = record->index;
    s_dropSizingFrame = false;
}

void Disp_AcceptMaximize(WindowRecord* record)
{
    if (!g_resizable) {
        Disp_KeepFrameExtra(record);
        // A window manager maximises only what it may resize.
        Wnd_SetStyle(record, true);
    }
    g_maximized = 1;
    g_savedClientWidth = g_clientWidth;
    g_savedClientHeight = g_clientHeight;
    g_savedOutputWidth = g_outputWidth;
    g_savedOutputHeight = g_outputHeight;
    if (GpuResetsOnModeChange()) g_deviceResetPending = 1;
}

void Disp_AcceptRestore(WindowRecord* record)
{
    if (!g_resizable) {
        Disp_KeepFrameExtra(record);
        // Taken away only once the window is back at its size: a fixed frame set while the
        // window is still maximised would hold it at the maximised size.
        s_dropSizingFrame = true;
    }
    g_restoreFromMaximized = 1;
}

void Wnd_OnSizing(uint8_t edge, int32_t* width, int32_t* height)
{
    const double a = Aspect();
    const int32_t fromHeight = static_cast<int32_t>(a * *height + 0.5);
    if (edge == SIZING_LEFT_RIGHT || (edge == SIZING_CORNER && fromHeight <= *width))
        *height = static_cast<int32_t>(*width / a + 0.5);
    else
        *width = fromHeight;
}

void Wnd_OnSize(WindowRecord* record, int32_t cw, int32_t ch)
{
    const int32_t handle = record->handle;
    if (handle == WND_NO_HANDLE || Wnd_IsMinimized(record)) return;
    const bool main = record->index == 0;
    const bool kept = g_frameExtraKept && s_frameExtraWindow == record->index;
    if (!kept && !g_fullScreen && !g_maximized && main) {
        // Within the screen, and true to the picture's aspect.
        const int32_t availW = g_screenWidth > 0 ? std::min(g_screenWidth, cw) : cw;
        const int32_t availH = g_screenHeight > 0 ? std::min(g_screenHeight, ch) : ch;
        if (availW < 1 || availH < 1) return;
        const double a = Aspect();
        int32_t w = availW, h = availH;
        if (a < static_cast<double>(availW) / availH)
            w = static_cast<int32_t>(a * availH + 0.5);
        else
            h = static_cast<int32_t>(availW / a + 0.5);
        // A size a pixel off the aspect is the aspect's own rounding: it stands.
        if (std::abs(w - cw) <= 1 && std::abs(h - ch) <= 1) {
            w = cw;
            h = ch;
        } else {
            Disp_RequestClientSize(record, w, h);
        }
        SetClientSize(w, h);
        if (w != g_outputWidth || h != g_outputHeight) {
            g_outputWidth = w;
            g_outputHeight = h;
            Disp_AllocScreenBuffer(w, h);
            RedrawMain();
        }
    } else {
        if (kept) {
            // The desktop keeps the client area in place when the frame changes, so nothing
            // has to move; the record has done its work.
            g_frameExtraKept = 0;
            if (main && s_dropSizingFrame && !g_maximized && !g_fullScreen) Wnd_SetStyle(record, false);
            s_dropSizingFrame = false;
        }
        const int32_t w = main ? g_clientWidth : record->logicalWidth;
        const int32_t h = main ? g_clientHeight : record->logicalHeight;
        // Full screen and maximised windows have the size the desktop gives them.
        if (!(main && (g_fullScreen || g_maximized)) && (w != cw || h != ch))
            Disp_RequestClientSize(record, w, h);
    }
    if (main) {
        const double sx = g_logicalWidth ? static_cast<double>(g_clientWidth) / g_logicalWidth : 1.0;
        const double sy = g_logicalHeight ? static_cast<double>(g_clientHeight) / g_logicalHeight : 1.0;
        Wnd_PlaceFlashWindow(sx, sy);
        Wnd_PlaceMovieWindow(sx, sy);
    }
    if (g_emoteReady) Emote_InitTransforms();
}

void Wnd_OnGetMinMaxInfo(WindowRecord* record)
{
    if (record->index != 0 || g_fullScreen || g_maximized || g_outputWidth == 0 || g_outputHeight == 0)
        return;
    int32_t ex = 0, ey = 0;
    Wnd_GetFrameExtra(record, &ex, &ey);
    if (ex < 0 || ey < 0 || g_screenWidth < 1 || g_screenHeight < 1) return;
    const double a = Aspect();
    // The largest aspect-true size on the screen: its height, whichever side limits it.
    double h = g_screenWidth / a;
    if (h > g_screenHeight) h = g_screenHeight;
    const double q = std::min(g_logicalWidth, g_logicalHeight) / 4;
    // The desktop is told the smallest size only: a largest size would also keep its
    // maximise below the screen. The size handler keeps the window within the screen.
    s_minWidth = static_cast<int32_t>(a * q);
    s_minHeight = static_cast<int32_t>(q);
    s_minSizePending = true;
    Disp_AllocScreenBuffer(static_cast<int32_t>(a * h), static_cast<int32_t>(h));
}

void Wnd_OnPosChanged(WindowRecord* record, int32_t cw, int32_t ch)
{
    if (record->index != 0 || g_fullScreen) return;
    if (g_restoreFromMaximized) {
        g_restoreFromMaximized = 0;
        g_maximized = 0;
        SetClientSize(g_savedClientWidth, g_savedClientHeight);
        g_outputWidth = g_savedOutputWidth;
        g_outputHeight = g_savedOutputHeight;
        g_savedClientWidth = g_savedClientHeight = g_savedOutputWidth = g_savedOutputHeight = 0;
        Disp_AllocScreenBuffer(g_outputWidth, g_outputHeight);
        if (g_gpuPresent && g_changeResolution) g_deviceResetPending = 1;
        Wnd_OnGetMinMaxInfo(record);
        RedrawMain();
    } else if (g_maximized && (cw != g_clientWidth || ch != g_clientHeight)) {
        SetClientSize(cw, ch);
        Disp_ComputeOutputSize(g_logicalWidth, g_logicalHeight, cw, ch);
    }
}

void Wnd_OnMove(WindowRecord* record, int32_t, int32_t)
{
    if (record->index != 0) return;
    const int monitor = Disp_FindMonitor(record->handle, nullptr);
    const int32_t oldW = g_screenWidth, oldH = g_screenHeight;
    ScreenFromMonitor();
    if (monitor != g_monitorIndex) {
        g_monitorIndex = monitor;
        if (GpuMode() && !g_fullScreen && !g_maximized && g_changeResolution) g_deviceResetPending = 1;
    }
    if (oldW != g_screenWidth || oldH != g_screenHeight) Wnd_OnGetMinMaxInfo(record);
}

int Wnd_OnEraseBackground()
{
    return g_fullScreen || g_maximized ? 0 : 1;
}

void Wnd_PlaceFlashWindow(double sx, double sy)
{
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (Flash_WindowRect(&x, &y, &w, &h) != 0) return;
    Flash_PlaceWindow(static_cast<int32_t>(sx * x + (g_clientWidth - g_outputWidth) / 2),
                      static_cast<int32_t>(sy * y + (g_clientHeight - g_outputHeight) / 2),
                      MulDiv(w, g_outputWidth, g_logicalWidth, w),
                      MulDiv(h, g_outputHeight, g_logicalHeight, h));
}

void Wnd_PlaceMovieWindow(double sx, double sy)
{
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (!g_moviePlaying && !g_movieMciOpen) return;
    if (Movie_Rect(&x, &y, &w, &h) != 0) return;
    const int32_t width = MulDiv(w, g_outputWidth, g_logicalWidth, w);
    const int32_t height = MulDiv(h, g_outputHeight, g_logicalHeight, h);
    if (g_movieDirectShow) {
        Movie_PlaceVideo(static_cast<int32_t>(sx * x + (g_clientWidth - g_outputWidth) / 2),
                         static_cast<int32_t>(sy * y + (g_clientHeight - g_outputHeight) / 2), width, height);
        return;
    }
    // MCI: unscaled offsets from the picture's corner; a filled picture is placed as its fit.
    int32_t offsetX = g_outputOffsetX, offsetY = g_outputOffsetY, outW = g_outputWidth, outH = g_outputHeight;
    if (g_aspectMode == ASPECT_FILL) {
        const bool clientTaller =
            static_cast<double>(g_clientHeight) >
            static_cast<double>(g_logicalHeight) * g_clientWidth / std::max(1, g_logicalWidth);
        outW = clientTaller ? g_clientWidth
                            : MulDiv(g_logicalWidth, g_clientHeight, g_logicalHeight, g_clientWidth);
        outH = clientTaller ? MulDiv(g_logicalHeight, g_clientWidth, g_logicalWidth, g_clientHeight)
                            : g_clientHeight;
        offsetX = (g_clientWidth - outW) / 2;
        offsetY = (g_clientHeight - outH) / 2;
    }
    Movie_PlaceVideo(offsetX + x, offsetY + y, MulDiv(w, outW, g_logicalWidth, w),
                     MulDiv(h, outH, g_logicalHeight, h));
}

// ---- From the window procedure to the frame thread.

void Disp_QueueWindowEvent(const DispEvent& event)
{
    std::lock_guard<std::mutex> g(s_eventLock);
    s_events.push_back(event);
}

void Disp_PostSysCommand(WindowRecord* record, uint32_t command)
{
    DispEvent e;
    e.kind = DISP_EV_SYSCOMMAND;
    e.window = record->index;
    e.command = command;
    Disp_QueueWindowEvent(e);
}

void Disp_RequestClientSize(WindowRecord* record, int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || record->handle == WND_NO_HANDLE) return;
    PendingSize& p = s_pending[record->index];
    // A request still on its way, or one the desktop answered otherwise, is not repeated:
    // the desktop has its reasons.
    if (p.requested && p.requestWidth == width && p.requestHeight == height) return;
    p.requested = true;
    p.requestWidth = width;
    p.requestHeight = height;
    Plat_WindowSetClientSize(record->handle, width, height);
}

void Disp_FrameChanged(WindowRecord* record)
{
    if (record->handle == WND_NO_HANDLE) return;
    DispEvent e;
    e.kind = DISP_EV_SIZE;
    e.window = record->index;
    Plat_WindowGetClientSize(record->handle, &e.x, &e.y);
    // The size as it is: nothing to wait for.
    PendingSize& p = s_pending[record->index];
    p.requested = true;
    p.requestWidth = e.x;
    p.requestHeight = e.y;
    Disp_QueueWindowEvent(e);
}

void Disp_ApplyWindowEvents()
{
    std::deque<DispEvent> events;
    {
        std::lock_guard<std::mutex> g(s_eventLock);
        events.swap(s_events);
    }
    bool changed[WND_COUNT] = {};
    for (const DispEvent& e : events) {
        if (e.window < 0 || e.window >= WND_COUNT) continue;
        WindowRecord* record = g_windows[e.window];
        if (!record || record->handle == WND_NO_HANDLE) continue;
        switch (e.kind) {
        case DISP_EV_MOVE: Wnd_OnMove(record, e.x, e.y); break;
        case DISP_EV_SIZE: {
            PendingSize& p = s_pending[e.window];
            p.waiting = true;
            p.width = e.x;
            p.height = e.y;
            p.since = Plat_TickMs();
            changed[e.window] = true;
            break;
        }
        case DISP_EV_SYSCOMMAND:
            ApplySysCommand(record, e);
            changed[e.window] = true;
            break;
        default: break;
        }
    }
    for (int i = 0; i < WND_COUNT; ++i) {
        WindowRecord* record = g_windows[i];
        PendingSize& p = s_pending[i];
        if (!record || record->handle == WND_NO_HANDLE) {
            p = PendingSize{};
            continue;
        }
        if (changed[i]) {
            int32_t w = p.width, h = p.height;
            if (!p.waiting) Plat_WindowGetClientSize(record->handle, &w, &h);
            Wnd_OnPosChanged(record, w, h);
        }
        if (!p.waiting || MustSettle(record, p)) continue;
        p.waiting = false;
        const bool own = p.requested && p.width == p.requestWidth && p.height == p.requestHeight;
        if (i == 0 && !own && !g_fullScreen && !g_maximized && !g_frameExtraKept) {
            // The player dragged the frame: which edges moved tells what to keep. The size
            // true to the picture is asked for, and handled when it comes back, as Windows
            // corrects a dragged frame before it resizes the window.
            int32_t w = p.width, h = p.height;
            const bool wide = w != g_clientWidth, tall = h != g_clientHeight;
            if (wide || tall)
                Wnd_OnSizing(wide && tall ? SIZING_CORNER
                             : wide       ? SIZING_LEFT_RIGHT
                                          : SIZING_TOP_BOTTOM,
                             &w, &h);
            w = g_screenWidth > 0 ? std::min(w, g_screenWidth) : w;
            h = g_screenHeight > 0 ? std::min(h, g_screenHeight) : h;
            if ((std::abs(w - p.width) > 1 || std::abs(h - p.height) > 1) &&
                !(p.requested && w == p.requestWidth && h == p.requestHeight)) {
                Disp_RequestClientSize(record, w, h);
                continue;
            }
        }
        Wnd_OnSize(record, p.width, p.height);
        // A request that came back as asked is done with; one the desktop answered otherwise
        // stays, so that it is not asked for again.
        if (p.requested && p.width == p.requestWidth && p.height == p.requestHeight) p.requested = false;
    }
    WindowRecord* main = MainRecord();
    if (s_minSizePending && main && main->handle != WND_NO_HANDLE && !s_pending[0].waiting && !g_maximized &&
        !g_fullScreen && !g_restoreFromMaximized) {
        s_minSizePending = false;
        Plat_WindowSetMinMaxClient(main->handle, s_minWidth, s_minHeight, 0, 0);
    }
}

void Disp_ResetState()
{
    {
        std::lock_guard<std::mutex> g(s_eventLock);
        s_events.clear();
    }
    for (PendingSize& p : s_pending) p = PendingSize{};
    s_dropSizingFrame = false;
    s_minSizePending = false;
    g_frameExtraKept = 0;
    g_restoreFromMaximized = 0;
    g_savedClientWidth = g_savedClientHeight = g_savedOutputWidth = g_savedOutputHeight = 0;
    g_monitorRect = DispRect{};
    g_monitorIndex = 0;
}
