// The window procedure. The platform reports what the desktop did after the fact (a window
// already minimised or maximised), where Windows asks first; a system command that the
// engine would have refused is therefore undone afterwards. Everything here runs on the
// main thread; what the frame thread must see (repaints, a press on the hit-test layer)
// is handed over through atomics or a small lock, never by touching layers from here.
#include "foundation/err.h"
#include "include/display_sizes.h"
#include "include/engine_state.h"
#include "include/engine_texts.h"
#include "include/player_settings.h"
#include "include/project_settings.h"
#include "media/movie.h"
#include "platform/desktop.h"
#include "platform/events.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "render/device.h"
#include "shell/app.h"
#include "shell/cursor.h"
#include "shell/desktop_commands.h"
#include "shell/display.h"
#include "shell/frame.h"
#include "shell/menu.h"
#include "shell/package.h"
#include "shell/window.h"

#include <algorithm>

std::atomic<uint64_t> g_menuCommand{0};
std::atomic<uint8_t> g_maximizeReport{0};
std::atomic<uint8_t> g_minimizeReport{0};
std::atomic<uint8_t> g_closeReport{0};
std::atomic<uint8_t> g_captionClickReport{0};
std::atomic<int32_t> g_lastKey{0};
std::atomic<int32_t> g_lastMouseButton{0};
std::atomic<uint8_t> g_mouseMoved{0};
std::atomic<int16_t> g_wheelDelta{0};
std::atomic<uint8_t> g_frameFreeze{0};

uint8_t g_hitTestEnabled = 0;
LayerRecord* g_hitTestLayer = nullptr;
TreeNode* g_hitTestNode = nullptr;

// Guarded by g_lock: scripts read the list from the frame thread.
int32_t g_droppedCount = 0;
std::vector<std::string> g_droppedFiles;

namespace {

std::atomic<bool> s_quitPosted{false};
// Handed to the frame thread, which owns the layers and the records' frame fields: windows
// to redraw whole, and windows destroyed since the last frame.
std::atomic<uint8_t> s_repaintPending[WND_COUNT];
std::atomic<uint8_t> s_destroyedPending[WND_COUNT];
// Minimised as the desktop last reported it; a restore from there is no restore from the
// maximised state. Written on the main thread; the frame thread reads it each frame instead
// of asking the desktop through the main thread.
std::atomic<bool> s_minimized[WND_COUNT];

// The last left press, for the hit-test drag: window number + 1 (0: none) and the point.
std::mutex s_pressLock;
int s_pressWindow = 0;
int s_pressX = 0;
int s_pressY = 0;

bool GpuResetsOnModeChange()
{
    return (g_gpuPresent || g_gpuScene) && g_changeResolution;
}

// Asks the player whether to end; frames stand still meanwhile. The box's own answer, or
// -1 when it was closed without one.
int ConfirmClose()
{
    g_frameFreeze = 1;
    Cursor_Reveal();
    std::string caption = Plat_Cp932ToUtf8(g_title);
    std::string text = Plat_Cp932ToUtf8("終了します。よろしいですか？");
    const PlatBoxButton buttons[2] = {{BOX_ID_YES, reinterpret_cast<const char*>(BOX_LABEL_YES)},
                                      {BOX_ID_NO, reinterpret_cast<const char*>(BOX_LABEL_NO)}};
    PlatBox box{caption.c_str(), text.c_str(), buttons, 2, BOX_ID_YES};
    box.icon = PLAT_BOX_ICON_INFO;
    int answer = g_errShowBox(box);
    g_frameFreeze = 0;
    return answer;
}

int OnSysClose(WindowRecord* record)
{
    switch (record->closeMode.load()) {
    case CLOSE_TELL_SCRIPT: g_closeReport = 1; return 0;
    case CLOSE_WINDOW_ONLY: return 1;
    case CLOSE_CONFIRM:
        // Only a Yes ends the run; a box closed some other way keeps the game going.
        if (ConfirmClose() != BOX_ID_YES) return 0;
        [[fallthrough]];
    default: g_stopFlag = 1; return 1;
    }
}

int OnSysMaximize(WindowRecord* record)
{
    g_maximizeReport = static_cast<uint8_t>(record->index + 1);
    if (!record->maximizeAllowed) return 0;
    if (record->index != 0 || g_fullScreen) return 1;
    Disp_AcceptMaximize(record);
    return 1;
}

void OnSysRestore(WindowRecord* record)
{
    if (record->index != 0 || s_minimized[0] || g_fullScreen) return;
    Disp_AcceptRestore(record);
}

// A minimise, maximise or restore the desktop has already carried out. The user's (sys 1)
// go through the system command first; one the engine refuses is undone. A minimise is
// decided here; maximise and restore touch the display sizes, which belong to the frame
// thread, so they are handed to it with what the desktop did.
int OnStateChange(WindowRecord* record, const PlatEvent& event, uint32_t command)
{
    const bool wasMinimized = s_minimized[record->index];
    s_minimized[record->index] = event.kind == PLAT_EV_MINIMIZED;
    if (event.kind != PLAT_EV_MINIMIZED) {
        DispEvent e;
        e.kind = DISP_EV_SYSCOMMAND;
        e.window = record->index;
        // What the engine asked for itself was decided before it asked: only the change of
        // state is told.
        e.command = event.sys ? command : 0;
        e.done = true;
        e.fromMinimized = wasMinimized;
        Disp_QueueWindowEvent(e);
        return 1;
    }
    const int pass = event.sys ? Wnd_OnSysCommand(record, command) : 1;
    if (!pass) Plat_WindowRestore(record->handle);
    return pass;
}

void QueueGeometry(WindowRecord* record, uint8_t kind, int x, int y)
{
    DispEvent e;
    e.kind = kind;
    e.window = record->index;
    e.x = x;
    e.y = y;
    Disp_QueueWindowEvent(e);
}

void OnTray(WindowRecord* record, const PlatEvent& event)
{
    if (event.code == WND_TRAY_LEFT_DOWN) {
        Plat_WindowRaise(record->handle);
        Wnd_Repaint(record);
    } else if (event.code == WND_TRAY_LEFT_DOUBLE || event.code == WND_TRAY_RIGHT_DOWN) {
        Plat_WindowRaise(record->handle);
        s_repaintPending[record->index] = 1;
        // The menu opens where the cursor is on the desktop (was, at the icon's press).
        ScreenPoint at{};
        if (!Plat_TrayMessagePos(&at.x, &at.y)) Plat_CursorPosition(&at.x, &at.y);
        g_popupPos = at;
        g_popupMenuSlot = MENU_SLOT_TRAY;
    }
}

void RecordLeftPress(WindowRecord* record, int x, int y)
{
    std::lock_guard<std::mutex> g(s_pressLock);
    s_pressWindow = record->index + 1;
    s_pressX = x;
    s_pressY = y;
}

} // namespace

void Wnd_ResetMessageState()
{
    Disp_ResetState();
    s_quitPosted = false;
    for (auto& p : s_repaintPending) p = 0;
    for (auto& p : s_destroyedPending) p = 0;
    for (auto& m : s_minimized) m = false;
    std::lock_guard<std::mutex> g(s_pressLock);
    s_pressWindow = 0;
}

void Wnd_PostQuit()
{
    s_quitPosted = true;
}

int Wnd_IsMinimized(const WindowRecord* record)
{
    return record->handle != WND_NO_HANDLE && s_minimized[record->index] ? 1 : 0;
}

int Wnd_QuitPosted()
{
    return s_quitPosted ? 1 : 0;
}

int Wnd_OnSysCommand(WindowRecord* record, uint32_t command)
{
    if (command == WND_MENU_RESET_SIZE) {
        if (GpuResetsOnModeChange()) g_deviceResetPending = 1;
        g_menuCommand = WND_MENU_RESET_SIZE;
        return 0;
    }
    switch (command & ~0xFu) {
    case WND_SC_MINIMIZE:
        g_minimizeReport = static_cast<uint8_t>(record->index + 1);
        return record->minimizeAllowed ? 1 : 0;
    case WND_SC_SCREENSAVE: return g_blockScreenSaver && !g_screenSaverBuild ? 0 : 1;
    case WND_SC_CLOSE: return OnSysClose(record);
    case WND_SC_MAXIMIZE: return OnSysMaximize(record);
    case WND_SC_RESTORE: OnSysRestore(record); return 1;
    default: return 1;
    }
}

int Wnd_OnCaptionDoubleClick(WindowRecord* record)
{
    // The window was made to undo the desktop's own action on the double-click when the
    // switch is on (Wnd_Create): the script hears of it instead.
    if (g_captionClickToScript) {
        if (!(Plat_WindowFlags(record->handle) & PLAT_WINDOW_MAXIMIZED))
            g_captionClickReport = static_cast<uint8_t>(record->index + 1);
        return 0;
    }
    g_desktopRedrawPending = 1;
    return 1;
}

void Wnd_OnActivate(WindowRecord* record, bool active)
{
    record->active = active ? 1 : 0;
    Wnd_Repaint(record);
}

void Wnd_OnClose(WindowRecord* record)
{
    g_windowSlotState[record->index] = WND_SLOT_CLOSED;
    int32_t handle = record->handle;
    if (handle == WND_NO_HANDLE) return;
    Plat_WindowDestroy(handle);
    Wnd_OnDestroy(record);
}

void Wnd_OnDestroy(WindowRecord* record)
{
    if (record->index == 0) Wnd_RemoveTrayIcon();
    if (record->closeMode != CLOSE_WINDOW_ONLY) {
        Menu_DestroySlot(MENU_SLOT_BAR);
        Wnd_PostQuit();
    }
    // The desktop window is gone: nothing may reach it through this record any more, and a
    // closed window is neither active nor under the cursor.
    record->handle = WND_NO_HANDLE;
    record->active = 0;
    s_repaintPending[record->index] = 0;
    s_destroyedPending[record->index] = 1;
    s_minimized[record->index] = false;
}

void Wnd_OnDropFiles(WindowRecord*, const std::vector<std::string>& names)
{
    size_t count = std::min(names.size(), WND_MAX_DROPPED_FILES);
    std::lock_guard<std::mutex> g(g_lock);
    g_droppedFiles.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
    g_droppedCount = static_cast<int32_t>(count);
}

std::vector<std::string> Wnd_CopyDroppedFiles()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_droppedFiles;
}

int32_t Wnd_DroppedCount()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_droppedCount;
}

void Wnd_SetDroppedCount(int32_t count)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_droppedCount = count;
}

std::string Wnd_DroppedFile(int64_t index)
{
    std::lock_guard<std::mutex> g(g_lock);
    // A script may have set the count above the names kept.
    if (index < 0 || index >= g_droppedCount || static_cast<uint64_t>(index) >= g_droppedFiles.size())
        return {};
    return g_droppedFiles[static_cast<size_t>(index)];
}

void Wnd_OnMciNotify(int64_t notification)
{
    if (g_movieMciOpen && notification == WND_MCI_NOTIFY_SUCCESSFUL) g_moviePlaying = 0;
}

void Wnd_Repaint(WindowRecord* record)
{
    s_repaintPending[record->index] = 1;
    Wnd_ShowKeptFrame(record);
}

void Wnd_ApplyPendingChanges()
{
    Disp_ApplyWindowEvents();
    for (int i = 0; i < WND_COUNT; ++i) {
        WindowRecord* record = g_windows[i];
        if (!record) continue;
        if (s_destroyedPending[i].exchange(0)) {
            record->drawn = 0;
            record->cursorX = record->cursorY = 0;
            record->outsidePicture = record->outsideClient = 1;
        }
        if (s_repaintPending[i].exchange(0) && record->layerNode) Wnd_MarkLayerSetChanged(record);
    }
}

void Wnd_StartPendingDrag()
{
    int window, x, y;
    {
        std::lock_guard<std::mutex> g(s_pressLock);
        window = s_pressWindow;
        x = s_pressX;
        y = s_pressY;
        s_pressWindow = 0;
    }
    if (window == 0 || !g_hitTestEnabled || !g_hitTestLayer) return;
    WindowRecord* record = g_windows[window - 1];
    int32_t handle = record ? record->handle.load() : WND_NO_HANDLE;
    if (handle == WND_NO_HANDLE) return;
    // Black pixels let the press through; any other colour holds the window.
    if (Wnd_HitTestPixel(record) > 0) Plat_WindowBeginDrag(handle, x, y);
}

int Wnd_HandleMessage(WindowRecord* record, const PlatEvent& event)
{
    switch (event.kind) {
    case PLAT_EV_PAINT: Wnd_Repaint(record); return 1;
    case PLAT_EV_MOVE: QueueGeometry(record, DISP_EV_MOVE, event.x, event.y); return 1;
    case PLAT_EV_SIZE: QueueGeometry(record, DISP_EV_SIZE, event.x, event.y); return 1;
    case PLAT_EV_COMMAND: g_menuCommand = static_cast<uint64_t>(event.code); return 1;
    case PLAT_EV_SYS_COMMAND: return Wnd_OnSysCommand(record, static_cast<uint32_t>(event.code));
    case PLAT_EV_CAPTION_DOUBLE_CLICK: return Wnd_OnCaptionDoubleClick(record);
    case PLAT_EV_CLOSE:
        if (!Wnd_OnSysCommand(record, WND_SC_CLOSE)) return 0;
        Wnd_OnClose(record);
        return 1;
    case PLAT_EV_MINIMIZED: return OnStateChange(record, event, WND_SC_MINIMIZE);
    case PLAT_EV_MAXIMIZED: return OnStateChange(record, event, WND_SC_MAXIMIZE);
    case PLAT_EV_RESTORED: return OnStateChange(record, event, WND_SC_RESTORE);
    case PLAT_EV_FOCUS_GAINED: Wnd_OnActivate(record, true); return 1;
    case PLAT_EV_FOCUS_LOST: Wnd_OnActivate(record, false); return 1;
    case PLAT_EV_APP_ACTIVATED:
    case PLAT_EV_APP_DEACTIVATED: Wnd_Repaint(record); return 0;
    case PLAT_EV_DROP_FILES: Wnd_OnDropFiles(record, event.files); return 1;
    case PLAT_EV_TRAY:
        if (record->index != 0 || event.x != WND_TRAY_ICON_ID) return 1;
        OnTray(record, event);
        return 0;
    case PLAT_EV_KEY_DOWN:
        if (!event.sys) {
            g_lastKey = static_cast<int32_t>(event.code);
            return 1;
        }
        // Alt and F10 would open the system menu; the game keeps them.
        return event.code == 121 || event.code == 18 ? 0 : 1;
    case PLAT_EV_MOUSE_MOVE: g_mouseMoved = 0x80; return 0;
    case PLAT_EV_BUTTON_DOWN:
        if (event.code == 1) RecordLeftPress(record, event.x, event.y);
        if (event.code != 1 && event.code != 2 && event.code != 4) return 1;
        g_lastMouseButton = static_cast<int32_t>(event.code);
        return 0;
    case PLAT_EV_WHEEL:
        g_wheelDelta = static_cast<int16_t>(std::clamp<int64_t>(event.code, INT16_MIN, INT16_MAX));
        return 0;
    case PLAT_EV_MCI_NOTIFY: Wnd_OnMciNotify(event.code); return 0;
    case PLAT_EV_MOVIE:
        if (Wnd_OnMovieEvent() == 1) g_moviePlaying = 0;
        return 1;
    case PLAT_EV_CLOSE_REQUEST: Wnd_OnClose(record); return 0;
    default: return 1;
    }
}

int Wnd_MainProc(const PlatEvent& event)
{
    if (event.kind == PLAT_EV_QUIT) {
        // The desktop ends the session (or a signal came): no question asked.
        App_RequestClose();
        return 1;
    }
    if (event.slot < 0 || event.slot >= WND_COUNT) return 1;
    WindowRecord* record = g_windows[event.slot];
    // Records still queued for a window that is gone find no record.
    if (!record || record->handle != event.slot) return 1;
    return Wnd_HandleMessage(record, event);
}

uint64_t g_wndMessagesHandled = 0;

int Wnd_PumpMessages()
{
    PlatEvent event;
    while (!s_quitPosted && Plat_NextEvent(&event)) {
        ++g_wndMessagesHandled;
        Wnd_MainProc(event);
    }
    return s_quitPosted ? 1 : 0;
}
