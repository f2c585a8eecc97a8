// The cursor's state and its requests (see cursor.h): showing and hiding go through the
// platform when input sampling applies them.
#include "shell/cursor.h"

#include "foundation/err.h"
#include "foundation/tree.h"
#include "include/command_codes.h"
#include "include/display_sizes.h"
#include "include/layer_record.h"
#include "layers/layer_args.h"
#include "platform/cursor.h"
#include "platform/desktop.h"
#include "platform/events.h"
#include "platform/text_codec.h"
#include "shell/menu.h"
#include "shell/window.h"
#include "vm/arg.h"
#include "vm/cp932_fold.h"

using layer_args::Has;
using layer_args::Num;
using layer_args::Str;

// Keeps the wanted visibility of the mouse cursor and the state of the tray icon, and runs the two
// script commands that change them. Visibility takes two steps: the wanted state is recorded with
// a request, and Cursor_ApplyPending later passes that request to the platform, so nothing appears
// to change until it is called. Shape, position and picture go to the platform at once. Both
// commands bind their arguments first and return -1 when binding or a path fails, otherwise 0.
// Parameters are applied in turn, so an early return keeps the changes already made.
std::atomic<uint8_t> g_cursorShown{1};
std::atomic<uint8_t> g_cursorRequest{0};
uint8_t g_cursorHideIdle = 1;
int32_t g_cursorIdleDelay = 2500;

void Cursor_Reveal()
{
    if (g_cursorShown) return;
    if (g_windows[0]) g_windows[0]->idleHidden = 0;
    // Overwrites a hide that has not been applied yet: after a hide and a reveal between two
    // applies, only the show reaches the platform.
    g_cursorRequest = 1;
    g_cursorShown = 1;
}

void Cursor_ApplyPending()
{
    // Reading and clearing are one atomic step, so a request stored by another thread meanwhile is
    // kept for the next call instead of being wiped.
    uint8_t request = g_cursorRequest.exchange(0);
    if (request == 1) Plat_CursorShow(true);
    if (request == 2) Plat_CursorShow(false);
}

namespace {

enum : int {
    P_MODE = 0,
    P_IDLE_DELAY = 1,
    P_ON_MOVE = 2,
    P_ON_BUTTON = 3,
    P_ON_WHEEL = 4,
    P_X = 5,
    P_Y = 6,
    P_SHAPE = 7,
    P_HOT_X = 8,
    P_HOT_Y = 9,
    P_LAYER = 10,
};
enum : int { T_ON = 0, T_TIP = 1, T_LAYER = 2, T_MENU = 3 };

constexpr int TRAY_ICON_SIZE = PLAT_TRAY_ICON_SIZE;
constexpr size_t TRAY_TIP_BYTES = 64; // 63 and the NUL

TrayIconState s_tray;

// The program's own icon, for a tray icon without a picture of the game's: a blue disc
// with a light ring.
std::vector<uint8_t> ProgramIcon()
{
    std::vector<uint8_t> bgra(static_cast<size_t>(TRAY_ICON_SIZE) * TRAY_ICON_SIZE * 4, 0);
    for (int y = 0; y < TRAY_ICON_SIZE; ++y)
        for (int x = 0; x < TRAY_ICON_SIZE; ++x) {
            // The centre lies between pixels 7 and 8, which keeps the 16-pixel picture symmetric.
            // In row 7, x = 0 gives d2 = 56.5, over 56.25, and stays transparent; x = 4 gives
            // 12.5, within 9 to 20.25, and is ring.
            const double dx = x - 7.5, dy = y - 7.5, d2 = dx * dx + dy * dy;
            if (d2 > 7.5 * 7.5) continue;
            const bool ring = d2 >= 3.0 * 3.0 && d2 <= 4.5 * 4.5;
            uint8_t* p = &bgra[(static_cast<size_t>(y) * TRAY_ICON_SIZE + x) * 4];
            p[0] = ring ? 0xF0 : 0xD0;
            p[1] = ring ? 0xF0 : 0x60;
            p[2] = ring ? 0xF0 : 0x20;
            p[3] = 0xFF;
        }
    return bgra;
}

// The layer a path parameter names, normalised against the layer path (any node); null when
// there is none, or after a report of the path.
TreeNode* LayerAt(int param, bool* failed)
{
    char path[TREE_PATH_BYTES];
    *failed = false;
    // The flag separates the two null results: callers return -1 for a path that cannot be
    // normalised, but quietly return 0 for a layer that is not found.
    if (Tree_NormalizePath(path, Str(param), g_layerPath, 0) < 0) {
        *failed = true;
        return nullptr;
    }
    return g_layerRoot ? Tree_FindPath(g_layerRoot, path, 2) : nullptr;
}

// A logical coordinate of the main window's picture in client pixels.
int32_t ToClient(int64_t logical, int32_t output, int32_t logicalSize, int32_t offset)
{
    if (logicalSize <= 0) return static_cast<int32_t>(logical) + offset;
    // Multiplies before dividing, in 64 bits, to keep the precision: logical 400 of 800 on an
    // output 1600 wide with offset 100 gives 900.
    return static_cast<int32_t>(logical * output / logicalSize) + offset;
}

} // namespace

bool Cursor_FromLayer(WindowRecord*, TreeNode* layer, int32_t width, int32_t height, int32_t hotX, int32_t hotY)
{
    const LayerRecord* r = Layer_Record(layer);
    if (!r || !r->pixels || width <= 0 || height <= 0) {
        Msg_Box("", "CURSOR CreateDIBSection エラー");
        return false;
    }
    if (!Plat_CursorSetPicture(r->pixels, width, height, hotX, hotY)) {
        Msg_Box("", "CURSOR CreateIconIndirect エラー");
        return false;
    }
    return true;
}

int Cmd_MouseCursor()
{
    if (Arg_Bind(CMD_MOUSE_CURSOR) != 0) return -1;
    WindowRecord* main = g_windows[0];
    if (!main) return 0;
    if (Has(P_MODE)) {
        switch (Num(P_MODE)) {
        case 0:
            if (g_cursorShown) {
                g_cursorRequest = 2;
                g_cursorShown = 0;
            }
            // Marks the hide as the script's own. Mode 1 reveals a hidden cursor only while this
            // flag is clear, and leaves one hidden by idling as it is.
            main->idleHidden = 0;
            g_cursorHideIdle = 0;
            break;
        case 1:
            if (!g_cursorShown && !main->idleHidden) Cursor_Reveal();
            g_cursorHideIdle = 1;
            break;
        case 2:
            Cursor_Reveal();
            g_cursorHideIdle = 0;
            break;
        default: break;
        }
    }
    if (Has(P_IDLE_DELAY)) g_cursorIdleDelay = static_cast<int32_t>(Num(P_IDLE_DELAY));
    if (Has(P_ON_MOVE)) main->revealOnMove = static_cast<uint8_t>(Num(P_ON_MOVE));
    if (Has(P_ON_BUTTON)) main->revealOnButton = static_cast<uint8_t>(Num(P_ON_BUTTON));
    if (Has(P_ON_WHEEL)) main->revealOnWheel = static_cast<uint8_t>(Num(P_ON_WHEEL));
    if (Has(P_X) || Has(P_Y)) {
        // The script speaks in the picture's logical pixels; the desktop in the window's.
        int x = 0, y = 0;
        // Starts from the present position, so an axis the script leaves out does not move.
        Plat_CursorClientPosition(main->handle, &x, &y);
        if (Has(P_X)) {
            main->cursorX = static_cast<int32_t>(Num(P_X));
            x = ToClient(Num(P_X), g_outputWidth, g_logicalWidth, g_outputOffsetX);
        }
        if (Has(P_Y)) {
            main->cursorY = static_cast<int32_t>(Num(P_Y));
            y = ToClient(Num(P_Y), g_outputHeight, g_logicalHeight, g_outputOffsetY);
        }
        Plat_CursorMoveInWindow(main->handle, x, y);
    }
    if (Has(P_SHAPE)) {
        const int64_t shape = Num(P_SHAPE);
        Plat_CursorSetShape(shape >= PLAT_CURSOR_IBEAM && shape <= PLAT_CURSOR_HELP ? static_cast<int>(shape)
                                                                                     : PLAT_CURSOR_ARROW);
    }
    if (Has(P_LAYER)) {
        bool failed;
        TreeNode* layer = LayerAt(P_LAYER, &failed);
        if (failed) return -1;
        if (!layer) return 0;
        const LayerRecord* r = Layer_Record(layer);
        // Only the low 16 bits count, read as signed: 65535 becomes -1.
        const int32_t hotX = Has(P_HOT_X) ? static_cast<int16_t>(Num(P_HOT_X)) : 0;
        const int32_t hotY = Has(P_HOT_Y) ? static_cast<int16_t>(Num(P_HOT_Y)) : 0;
        // A layer without a record passes size 0, which ends in the error box; the command still
        // returns 0.
        Cursor_FromLayer(main, layer, r ? r->width : 0, r ? r->height : 0, hotX, hotY);
    }
    return 0;
}

void Wnd_RemoveTrayIcon()
{
    if (!s_tray.added) return;
    s_tray.added = false;
    s_tray.layerIcon = false;
    // The tip is kept, so an icon added later without a tip parameter shows the old one.
    s_tray.picture.clear();
    Plat_TrayRemove();
}

const TrayIconState& Wnd_TrayIcon()
{
    return s_tray;
}

int Cmd_TrayIcon()
{
    if (Arg_Bind(CMD_TRAY_ICON) != 0) return -1;
    TreeNode* layer = nullptr;
    // Resolved before any tray state changes, so a bad or unknown layer path leaves the icon and
    // tip untouched.
    if (Has(T_LAYER)) {
        bool failed;
        layer = LayerAt(T_LAYER, &failed);
        if (failed) return -1;
        if (!layer) return 0;
    }
    if (Has(T_TIP)) {
        // Cut to 63 bytes at a character's start.
        const char* tip = Str(T_TIP);
        // The sum must stay below 64: after 62 bytes a double-byte character would make 64, so the
        // tip ends at 62.
        size_t length = 0;
        while (tip[length] && length + Cp932_CharLen(tip + length) < TRAY_TIP_BYTES) length += Cp932_CharLen(tip + length);
        s_tray.tip.assign(tip, length);
    }
    if (Has(T_ON)) {
        if (Num(T_ON) == 1) {
            // Cleared on each add, so a layer that is refused below falls back to the program's
            // icon, which is still added after the box.
            s_tray.layerIcon = false;
            if (const LayerRecord* r = Layer_Record(layer)) {
                if (r->width != TRAY_ICON_SIZE || r->height != TRAY_ICON_SIZE)
                    Msg_Box("", "ICON ERR.\r\nレイヤサイズが %dx%d ではありません。", TRAY_ICON_SIZE, TRAY_ICON_SIZE);
                else if (!r->pixels)
                    Msg_Box("", "ICON CreateDIBSection エラー");
                else
                    s_tray.layerIcon = true;
                // Copies the pixels, so the icon does not depend on the layer staying alive or
                // unchanged.
                if (s_tray.layerIcon) s_tray.picture.assign(r->pixels, r->pixels + TRAY_ICON_SIZE * TRAY_ICON_SIZE * 4);
            }
            if (!s_tray.layerIcon) s_tray.picture = ProgramIcon();
            PlatTrayIcon icon;
            // Points into s_tray.picture, so the picture must be final before this line.
            icon.bgra = s_tray.picture.data();
            icon.tip = Plat_Cp932ToUtf8(s_tray.tip.c_str());
            // Without a notification area the icon keeps its state and goes in when one starts.
            Plat_TraySet(WND_TRAY_ICON_ID, icon);
            s_tray.added = true;
        } else {
            Wnd_RemoveTrayIcon();
        }
    }
    if (Has(T_MENU)) {
        char path[TREE_PATH_BYTES];
        // The menu is handled apart from the icon, and a bad path here returns -1 with the icon's
        // change already made.
        if (Tree_NormalizePath(path, Str(T_MENU), g_menuPath, 0) < 0) return -1;
        if (TreeNode* node = g_menuRoot ? Tree_FindPath(g_menuRoot, path, 2) : nullptr)
            Menu_BuildPopupSlot(MENU_SLOT_TRAY, node);
    }
    return 0;
}
