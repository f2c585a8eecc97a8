// The window commands (slots 103 to 105). Command 103 applies its parameters in one fixed
// order, each only when given, and stops at the first that fails; its window number is
// checked first in all three commands, whatever the compiled command list checks. Positions
// are the frame's outer corner, as the desktop's window rectangles are on Windows.
#include "shell/window_commands.h"

#include "foundation/err.h"
#include "foundation/tree.h"
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "include/display_sizes.h"
#include "include/engine_state.h"
#include "include/layer_record.h"
#include "include/player_settings.h"
#include "include/project_settings.h"
#include "include/system_info.h"
#include "include/window_record.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "platform/desktop.h"
#include "platform/window.h"
#include "render/device.h"
#include "shell/display.h"
#include "shell/frame.h"
#include "shell/menu.h"
#include "shell/window.h"
#include "vm/arg.h"
#include "vm/var.h"
#include "vm/vm_errors.h"

#include <algorithm>

namespace {

// Command 103's parameters.
enum SetParam : int {
    P_WINDOW = 0,
    P_TITLE = 1,
    P_ALPHA = 2,
    P_VISIBLE = 3,
    P_X = 4,
    P_Y = 5,
    P_STACKING = 6,
    P_LOGICAL_WIDTH = 7,
    P_LOGICAL_HEIGHT = 8,
    P_WINDOW_WIDTH = 9,
    P_WINDOW_HEIGHT = 10,
    P_FOREGROUND = 11,
    P_MAXIMIZE_BOX = 12,
    P_FULL_SCREEN = 13,
    P_MINIMIZE = 14,
    P_MAXIMIZE = 15,
    P_MAXIMIZE_ALLOWED = 16,
    P_MINIMIZE_ALLOWED = 17,
    P_CLOSE_MODE = 18,
    P_FLASH_COUNT = 19,
    P_FLASH_INTERVAL = 20,
    P_LAYER_SET = 21,
    P_MENU = 22,
    P_REGION = 23,
    P_HIT_TEST = 24,
    P_RESIZABLE = 25,
};
// Command 105's: the target and the questions, asked in this order.
constexpr int P_TARGET = 1;
constexpr int QUESTION_ORDER[] = {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 14, 17};

enum Stacking : int64_t { STACK_TOP = 0, STACK_TOPMOST = 1, STACK_BOTTOM = 2, STACK_BELOW_MAIN = 3 };
constexpr int32_t NEW_WINDOW_SIDE = 128;

// The window number of parameter 0: its record, or null after reporting a number outside
// 0..3 as a range error (nothing reads a record out of bounds).
WindowRecord* WindowOf(int code)
{
    const int64_t n = Arg_Given(P_WINDOW) ? Arg_Number(P_WINDOW) : 0;
    if (n >= 0 && n < WND_COUNT && g_windows[n]) return g_windows[n];
    Err_ReportScriptf(ERR_ARG_RANGE, 1, Arg_CommandName(code), Arg_ParamName(code, P_WINDOW), n, int32_t{0},
                      int32_t{WND_COUNT - 1});
    return nullptr;
}

bool Created(const WindowRecord* r)
{
    return g_windowSlotState[r->index] != WND_SLOT_CLOSED && r->handle != WND_NO_HANDLE;
}

void ReportValue(int code, int p)
{
    Err_ReportScriptf(ERR_WINDOW_VALUE, 1, Arg_CommandName(code), Arg_ParamName(code, p), Arg_Number(p));
}

// The layer a path parameter names (a group for a layer set, else a leaf), normalised
// against the current layer path; null after a report (100242 for a bad path, 101250 for a
// layer that is not there).
TreeNode* LayerOf(int p, bool group)
{
    char path[TREE_PATH_BYTES];
    if (Tree_NormalizePath(path, Arg_String(p), g_layerPath, 0) < 0) return nullptr;
    TreeNode* node = g_layerRoot ? Tree_FindPath(g_layerRoot, path, group ? 1 : 0) : nullptr;
    if (!node) Err_ReportScriptf(ERR_LAYER_NOT_FOUND, 1, Arg_CommandName(CMD_WINDOW_SET), path);
    return node;
}

// A logical side parameter: its value, or 0 when not given or below 1 (no size at all).
int32_t LogicalSide(int p)
{
    return Arg_Given(p) && Arg_Number(p) >= 1
               ? static_cast<int32_t>(std::min<int64_t>(Arg_Number(p), INT32_MAX))
               : 0;
}

// Steps 1 to 3 for a created window: the logical size, and the window's size by its width
// or height.
void ApplySizes(WindowRecord* r)
{
    if (g_fullScreen || g_maximized) return;
    const int32_t askedW = LogicalSide(P_LOGICAL_WIDTH), askedH = LogicalSide(P_LOGICAL_HEIGHT);
    // The window's own size, its other side by the logical aspect (the size before step 3).
    const int64_t lw = std::max(1, r->logicalWidth), lh = std::max(1, r->logicalHeight);
    if (Arg_Given(P_WINDOW_WIDTH)) {
        const int64_t w =
            std::min<int64_t>(Arg_Number(P_WINDOW_WIDTH), g_screenWidth > 0 ? g_screenWidth : INT32_MAX);
        Disp_RequestClientSize(r, static_cast<int32_t>(w),
                               static_cast<int32_t>(std::max<int64_t>(0, w) * lh / lw));
    }
    if (Arg_Given(P_WINDOW_HEIGHT)) {
        const int64_t h =
            std::min<int64_t>(Arg_Number(P_WINDOW_HEIGHT), g_screenHeight > 0 ? g_screenHeight : INT32_MAX);
        Disp_RequestClientSize(r, static_cast<int32_t>(std::max<int64_t>(0, h) * lw / lh),
                               static_cast<int32_t>(h));
    }
    if (!askedW && !askedH) return;
    const int32_t width = askedW ? askedW : r->logicalWidth, height = askedH ? askedH : r->logicalHeight;
    if (width == r->logicalWidth && height == r->logicalHeight) return;
    r->logicalWidth = width;
    r->logicalHeight = height;
    r->offsetX = r->offsetY = 0;
    r->clientWidth = width;
    r->clientHeight = height;
    if (r->index == 0) {
        // The main window's logical size is the picture's: one size, not two.
        g_logicalWidth = width;
        g_logicalHeight = height;
        g_clientWidth = g_outputWidth = width;
        g_clientHeight = g_outputHeight = height;
        Disp_AllocScreenBuffer(width, height);
    }
    // The frame stays around the new picture.
    Disp_RequestClientSize(r, width, height);
}

// Step 4: a window not created yet is made, hidden until step 7 of its own.
int Create(WindowRecord* r)
{
    if (!Arg_Given(P_TITLE)) {
        Err_ReportScriptf(ERR_WINDOW_NO_TITLE, 1, Arg_CommandName(CMD_WINDOW_SET));
        return -1;
    }
    r->x = r->y = 0;
    r->logicalWidth = LogicalSide(P_LOGICAL_WIDTH) ? LogicalSide(P_LOGICAL_WIDTH) : NEW_WINDOW_SIDE;
    r->logicalHeight = LogicalSide(P_LOGICAL_HEIGHT) ? LogicalSide(P_LOGICAL_HEIGHT) : NEW_WINDOW_SIDE;
    if (Wnd_Create(r, Arg_String(P_TITLE)) != 1) return -1;
    if (r->index > 0) Plat_WindowShow(r->handle);
    Wnd_InitRecord(r, Arg_String(P_TITLE));
    g_windowSlotState[r->index] = WND_SLOT_CREATED;
    return 0;
}

void ApplyStacking(WindowRecord* r, int64_t value)
{
    const int32_t handle = r->handle;
    if (value == STACK_TOPMOST) {
        Plat_WindowSetTopmost(handle, true);
        return;
    }
    Plat_WindowSetTopmost(handle, false);
    if (value == STACK_TOP)
        Plat_WindowRaise(handle);
    else if (value == STACK_BOTTOM)
        Plat_WindowStack(handle, PLAT_STACK_BOTTOM);
    else if (value == STACK_BELOW_MAIN)
        Plat_WindowStack(handle, PLAT_STACK_BELOW_MAIN);
}

// Step 13: the layer set the window shows.
int ApplyLayerSet(WindowRecord* r)
{
    char path[TREE_PATH_BYTES];
    if (Tree_NormalizePath(path, Arg_String(P_LAYER_SET), g_layerPath, 0) < 0) return -1;
    if (LayerRecord* old = Layer_Record(r->layerNode)) old->windowRoot = 0;
    TreeNode* node = g_layerRoot ? Tree_FindPath(g_layerRoot, path, 1) : nullptr;
    if (!node) {
        Err_ReportScriptf(ERR_LAYER_NOT_FOUND, 1, Arg_CommandName(CMD_WINDOW_SET), path);
        return -1;
    }
    r->layerNode = node;
    LayerRecord* root = Layer_Record(node);
    if (root) root->windowRoot = 1;
    Layer_MarkDirty(node);
    if (!root || root->width == 0 || root->height == 0) {
        Msg_Box("", "サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。");
        r->layerNode = nullptr;
        g_stopFlag = 1;
        return -1;
    }
    Wnd_MarkLayerSetChanged(r);
    return 0;
}

int ApplyMenu(WindowRecord* r)
{
    r->menuPath[0] = '\0';
    const char* path = Arg_String(P_MENU);
    if (path[0] && Tree_NormalizePath(r->menuPath, path, g_menuPath, 0) < 0) {
        r->menuPath[0] = '\0';
        return -1;
    }
    return Menu_BuildMenuBar(r->menuPath, r) != 0 ? -1 : 0;
}

// Step 22: the sizing frame of the main window's settings, put on window n.
void ApplyResizable(WindowRecord* r, uint8_t value)
{
    if (value == g_resizable) return;
    g_resizable = value;
    if (g_fullScreen) return;
    Disp_KeepFrameExtra(r);
    Wnd_SetStyle(r, value != 0);
    Disp_FrameChanged(r);
    if (g_gpuPresent && g_changeResolution) g_deviceResetPending = 1;
}

// Command 105's answer: a number into whatever number variable the target is.
int StoreNumber(int32_t v, int64_t e, int64_t value)
{
    if (Var_SetInt(v, e, value) == 0) return 0;
    // -1 is either an element outside the variable (nothing to store) or a report (101140
    // for a string variable), which ends the turn.
    const VarRecord* rec = Var_Record(v);
    return !rec || e < 0 || e >= rec->count ? 0 : -1;
}

} // namespace

int Wnd_Flash(int32_t handle, int32_t intervalMs, int32_t count)
{
    return Plat_WindowFlash(handle, count, intervalMs);
}

bool Wnd_RegionFromBitmap(const uint8_t* pixels, int32_t width, int32_t height, std::vector<PlatRect>* rects)
{
    rects->clear();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * width * 4;
        int32_t x = 0;
        while (x < width) {
            // Opaque black is the hole (alpha forced to 255 first, so only the colour counts).
            const auto black = [&](int32_t i) {
                return row[i * 4] == 0 && row[i * 4 + 1] == 0 && row[i * 4 + 2] == 0;
            };
            while (x < width && black(x)) ++x;
            if (x >= width) break;
            const int32_t start = x;
            while (x < width && !black(x)) ++x;
            if (static_cast<int>(rects->size()) >= WND_REGION_MAX_RECTS) {
                rects->clear();
                return false;
            }
            rects->push_back({start, y, x - start, 1});
        }
    }
    return true;
}

int Wnd_RegionFromLayer(int32_t handle, const LayerRecord* layer)
{
    if (!layer || !layer->pixels || layer->width <= 0 || layer->height <= 0) return -1;
    std::vector<PlatRect> rects;
    if (!Wnd_RegionFromBitmap(layer->pixels, layer->width, layer->height, &rects)) return -1;
    Plat_WindowSetShape(handle, rects.data(), static_cast<int>(rects.size()));
    return 0;
}

int Cmd_WindowSet()
{
    if (Arg_Bind(CMD_WINDOW_SET) != 0) return -1;
    WindowRecord* r = WindowOf(CMD_WINDOW_SET);
    if (!r) return -1;
    const bool isMain = r->index == 0;

    // 1-4. Sizes of a window that exists, or the window made.
    if (Created(r))
        ApplySizes(r);
    else if (Create(r) != 0)
        return -1;
    // 5-8. Title, alpha, visibility, position.
    if (Arg_Given(P_TITLE)) Wnd_SetTitle(r, Arg_String(P_TITLE)[0] ? Arg_String(P_TITLE) : " ");
    if (Arg_Given(P_ALPHA)) r->alpha = static_cast<int32_t>(Arg_Number(P_ALPHA));
    if (Arg_Given(P_VISIBLE)) {
        const uint8_t show = static_cast<uint8_t>(Arg_Number(P_VISIBLE));
        if (show != r->show) {
            r->show = show;
            show < 1 ? Plat_WindowHide(r->handle) : Plat_WindowShow(r->handle);
        }
    }
    if (Arg_Given(P_X)) r->x = static_cast<int32_t>(Arg_Number(P_X));
    if (Arg_Given(P_Y)) r->y = static_cast<int32_t>(Arg_Number(P_Y));
    if ((Arg_Given(P_X) || Arg_Given(P_Y)) && Created(r)) Plat_WindowSetPosition(r->handle, r->x, r->y);
    // 9. Stacking; the main window cannot lie below itself.
    if (Arg_Given(P_STACKING)) {
        if (isMain && Arg_Number(P_STACKING) == STACK_BELOW_MAIN) {
            ReportValue(CMD_WINDOW_SET, P_STACKING);
            return -1;
        }
        if (Created(r)) ApplyStacking(r, Arg_Number(P_STACKING));
    }
    // 10-12. Permissions, close mode, flashing. The main window always ends the run.
    if (Arg_Given(P_MAXIMIZE_ALLOWED))
        r->maximizeAllowed = static_cast<uint8_t>(Arg_Number(P_MAXIMIZE_ALLOWED));
    if (Arg_Given(P_MINIMIZE_ALLOWED))
        r->minimizeAllowed = static_cast<uint8_t>(Arg_Number(P_MINIMIZE_ALLOWED));
    if (Arg_Given(P_CLOSE_MODE)) {
        const int64_t mode = Arg_Number(P_CLOSE_MODE);
        r->closeMode = static_cast<uint8_t>(mode);
        if (isMain && (mode < CLOSE_TELL_SCRIPT || mode > CLOSE_QUIT)) {
            ReportValue(CMD_WINDOW_SET, P_CLOSE_MODE);
            return -1;
        }
    }
    if (Arg_Given(P_FLASH_COUNT))
        Wnd_Flash(r->handle,
                  Arg_Given(P_FLASH_INTERVAL) ? static_cast<int32_t>(Arg_Number(P_FLASH_INTERVAL)) : 0,
                  static_cast<int32_t>(Arg_Number(P_FLASH_COUNT)));
    // 13-16. Layer set, menu bar, region (always the main window's), drag layer.
    if (Arg_Given(P_LAYER_SET) && ApplyLayerSet(r) != 0) return -1;
    if (Arg_Given(P_MENU) && ApplyMenu(r) != 0) return -1;
    if (Arg_Given(P_REGION)) {
        TreeNode* node = LayerOf(P_REGION, false);
        if (!node) return -1;
        if (Wnd_RegionFromLayer(g_windows[0]->handle, Layer_Record(node)) != 0) return 1;
    }
    if (Arg_Given(P_HIT_TEST)) {
        TreeNode* node = LayerOf(P_HIT_TEST, false);
        if (!node) return -1;
        g_hitTestLayer = Layer_Record(node);
        g_hitTestNode = node;
        g_hitTestEnabled = 1;
    }
    // 17-19. Maximise box, foreground, full screen.
    if (Arg_Given(P_MAXIMIZE_BOX) && !g_fullScreen)
        Plat_WindowSetMaximizeBox(r->handle, Arg_Number(P_MAXIMIZE_BOX) == 1);
    if (Arg_Given(P_FOREGROUND) && Arg_Number(P_FOREGROUND) == 1) Plat_WindowRaise(r->handle);
    if (Arg_Given(P_FULL_SCREEN) && isMain &&
        Disp_SetFullScreen(static_cast<uint8_t>(Arg_Number(P_FULL_SCREEN))))
        Wnd_MarkLayerSetChanged(r);
    // 20-21. Minimise and hide, or back; maximise or restore.
    if (Arg_Given(P_MINIMIZE)) {
        if (Arg_Number(P_MINIMIZE) == 1) {
            // Hidden, only the tray icon brings the window back: without one in a
            // notification area it stays on the task bar, minimised.
            if (Plat_TrayShown())
                Plat_WindowMinimizeAndHide(r->handle);
            else
                Plat_WindowMinimize(r->handle);
        } else if (Arg_Number(P_MINIMIZE) == 0) {
            Plat_WindowShow(r->handle);
            Plat_WindowRestore(r->handle);
            g_restoreFromMaximized = 0;
            g_maximized = 0;
            if (g_changeResolution) g_deviceResetPending = 1;
            Wnd_Repaint(r);
        }
    }
    if (Arg_Given(P_MAXIMIZE)) {
        if (g_maximized) {
            Disp_PostSysCommand(r, WND_SC_RESTORE);
            g_desktopRedrawPending = 1;
        } else {
            Disp_PostSysCommand(r, WND_SC_MAXIMIZE);
        }
    }
    // 22. The sizing frame.
    if (Arg_Given(P_RESIZABLE)) ApplyResizable(r, static_cast<uint8_t>(Arg_Number(P_RESIZABLE)));
    return 0;
}

int Cmd_WindowHide()
{
    if (Arg_Bind(CMD_WINDOW_HIDE) != 0) return -1;
    WindowRecord* r = WindowOf(CMD_WINDOW_HIDE);
    if (!r) return -1;
    if (r->index == 0) {
        Err_ReportScriptf(ERR_WINDOW_HIDE_MAIN, 1, Arg_CommandName(CMD_WINDOW_HIDE),
                          Arg_ParamName(CMD_WINDOW_HIDE, P_WINDOW), int64_t{0});
        return -1;
    }
    if (Created(r)) Plat_WindowHide(r->handle);
    return 0;
}

int Cmd_WindowInfo()
{
    if (Arg_Bind(CMD_WINDOW_INFO) != 0) return -1;
    WindowRecord* r = WindowOf(CMD_WINDOW_INFO);
    if (!r) return -1;
    const int targetSlot = g_paramSlot[P_TARGET];
    const int32_t v = targetSlot ? g_argVarId[targetSlot] : -1;
    const int64_t e = targetSlot ? g_argVarElem[targetSlot] : 0;
    if (!Created(r)) {
        if (targetSlot) Var_SetEmpty(v, e);
        return 0;
    }
    int question = 0;
    for (int p : QUESTION_ORDER)
        if (Arg_Given(p)) {
            question = p;
            break;
        }
    if (!question || !targetSlot) return 0;
    const int32_t handle = r->handle;
    int x = 0, y = 0, w = 0, h = 0;
    switch (question) {
    case 2: return StoreNumber(v, e, 1);
    case 3: return StoreNumber(v, e, r->alpha);
    case 4: return StoreNumber(v, e, r->show);
    case 5: return StoreNumber(v, e, r->active);
    case 6: {
        // Only a string variable takes the title; any other is left alone.
        const VarRecord* rec = Var_Record(v);
        if (rec && rec->type == VAR_STRING && Var_SetString(v, e, r->title) != 0 && e >= 0 && e < rec->count)
            return -1;
        return 0;
    }
    case 7:
    case 8:
        Plat_WindowGetPosition(handle, &x, &y);
        r->x = x;
        r->y = y;
        return StoreNumber(v, e, question == 7 ? x : y);
    case 10: return StoreNumber(v, e, r->logicalWidth);
    case 11: return StoreNumber(v, e, r->logicalHeight);
    case 12:
    case 13: Plat_WindowGetClientSize(handle, &w, &h); return StoreNumber(v, e, question == 12 ? w : h);
    case 14: return StoreNumber(v, e, g_monitorIndex);
    case 15: return StoreNumber(v, e, g_fullScreen);
    case 16: return StoreNumber(v, e, g_maximized);
    case 17: return StoreNumber(v, e, (Plat_WindowFlags(handle) & PLAT_WINDOW_MINIMIZED) ? 1 : 0);
    default: return 0;
    }
}
