// Menus (see menu.h): the menu tree's records and commands, and the three menu slots filled
// from it. A slot holds up to 128 menus as the platform draws them (platform/menu.h); a
// chosen item's id reaches the scripts as the main window's menu command, all 32 bits of it.
//
// SDL has no menu bars: the platform draws slot 0 as a bar in the top rows of its window,
// or, while the window is full screen, as the strip laid over the picture's top rows, which
// shows while the pointer is there. Popup and tray menus are the platform's popups.
#include "shell/menu.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/tree.h"
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "include/display_sizes.h"
#include "include/window_record.h"
#include "layers/layer.h"
#include "layers/layer_args.h"
#include "platform/events.h"
#include "platform/menu.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "shell/window.h"
#include "vm/arg.h"
#include "vm/cp932_fold.h"
#include "vm/compiled_data.h"
#include "vm/var.h"

#include <array>
#include <cstring>

std::atomic<uint8_t> g_menuStripShown{1};
int32_t g_menuHeight = 0;
std::atomic<int32_t> g_popupMenuSlot{0};
std::atomic<ScreenPoint> g_popupPos{ScreenPoint{0, 0}};

using layer_args::CommandName;
using layer_args::Has;
using layer_args::Num;
using layer_args::Op;
using layer_args::Str;

namespace {

constexpr int ERR_MENU_BAR_NOT_FOUND = 101250; // command, path
constexpr int ERR_MENU_NO_CAPTION = 100260;    // command, path
constexpr int ERR_MENU_NO_ORDER = 100240;      // command
constexpr uint32_t POPUP_HOLDER_ID = 1;
constexpr char POPUP_HOLDER_CAPTION[] = "MENUSET";

std::array<PlatMenuSet, MENU_SLOT_COUNT> s_slots;
int s_fillCount = 0;
// The platform window that shows slot 0 (as its bar or its strip), WND_NO_HANDLE for none.
int32_t s_barWindow = WND_NO_HANDLE;
bool s_barIsStrip = false;

enum : int { P_PATH = 0, P_CAPTION = 1, P_ORDER = 2, P_SHOWN = 3, P_ENABLED = 4, P_CHECKED = 5, P_ID = 6 };
enum : int {
    Q_TARGET = 0,
    Q_PATH = 1,
    Q_CAPTION = 2,
    Q_EXISTS = 3,
    Q_ORDER = 4,
    Q_SHOWN = 5,
    Q_ENABLED = 6,
    Q_CHECKED = 7,
    Q_ID = 8
};

MenuItemRecord* Item(const TreeNode* node)
{
    return node ? static_cast<MenuItemRecord*>(node->payload) : nullptr;
}

void SetCaption(MenuItemRecord* r, const char* caption)
{
    // Longer captions are cut at a character's start, never between a lead and trail byte.
    size_t length = 0;
    while (caption[length] && length < MENU_CAPTION_BYTES - 1) {
        const size_t step = Cp932_CharLen(caption + length);
        if (length + step > MENU_CAPTION_BYTES - 1) break;
        length += step;
    }
    std::memcpy(r->caption, caption, length);
    r->caption[length] = '\0';
}

// The path parameter normalised against the menu path: 1 a group path, 0 a leaf, -1 after a
// report.
int Normalise(char* out, int param)
{
    return Tree_NormalizePath(out, Str(param), g_menuPath, 0);
}

TreeNode* Find(const char* path, int mode)
{
    return g_menuRoot ? Tree_FindPath(g_menuRoot, path, static_cast<uint8_t>(mode)) : nullptr;
}

int AttachRootItem(TreeNode* node)
{
    return Tree_AttachMenuItem(node, "") ? 0 : -1;
}

void ClearSlot(int slot)
{
    s_slots[static_cast<size_t>(slot)].assign(MENU_SLOT_MENUS, PlatMenu{});
}

// Takes slot 0 off the window that shows it.
void DetachBar()
{
    if (s_barWindow != WND_NO_HANDLE) Plat_WindowSetMenuBar(s_barWindow, {}, -1, false);
    s_barWindow = WND_NO_HANDLE;
    s_barIsStrip = false;
    g_menuStripShown = 0;
}

// Slot 0 on the record's window: its bar, or while that window is full screen, its strip.
// Whether it is full screen is asked of the window itself: leaving full screen rebuilds the
// bar before the engine's full-screen flag goes, and the bar belongs on the window then.
void AttachBar(WindowRecord* record)
{
    const int32_t handle = record->handle;
    if (handle == WND_NO_HANDLE) {
        DetachBar();
        return;
    }
    if (s_barWindow != WND_NO_HANDLE && s_barWindow != handle) DetachBar();
    const bool strip = (Plat_WindowFlags(handle) & PLAT_WINDOW_FULLSCREEN) != 0;
    Plat_WindowSetMenuBar(handle, s_slots[MENU_SLOT_BAR], 0, strip);
    s_barWindow = handle;
    s_barIsStrip = strip;
    g_menuStripShown = 0;
}

} // namespace

void Menu_RegisterTreeOwner()
{
    g_treeOwners[TREE_MENUS] = {sizeof(MenuItemRecord), nullptr, AttachRootItem};
}

MenuItemRecord* Tree_AttachMenuItem(TreeNode* node, const char* caption)
{
    if (!node) return nullptr;
    auto* r = static_cast<MenuItemRecord*>(Px_AllocZeroed(sizeof(MenuItemRecord)));
    char* text = static_cast<char*>(Px_AllocZeroed(MENU_CAPTION_BYTES));
    if (!r || !text) {
        Px_Free(r);
        Px_Free(text);
        Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    r->caption = text;
    SetCaption(r, caption ? caption : "");
    r->shown = 1;
    r->enabled = 256;
    node->payload = r;
    return r;
}

void Menu_FreeItemNode(TreeNode* node)
{
    if (!node) return;
    Tree_UnlinkNode(node);
    if (MenuItemRecord* r = Item(node)) {
        Px_Free(r->caption);
        Px_Free(r);
    }
    node->payload = nullptr;
    Tree_FreeNode(node);
}

void Menu_DeleteChildren(TreeNode* node)
{
    while (TreeNode* child = node->firstChild) {
        if (child->group) Menu_DeleteChildren(child);
        Menu_FreeItemNode(child);
    }
}

void Menu_DeleteItemTree(TreeNode* node)
{
    if (!node) return;
    Menu_DeleteChildren(node);
    Menu_FreeItemNode(node);
}

int Menu_FillFromTree(int slot, TreeNode* node)
{
    const int i = s_fillCount++;
    if (i >= MENU_SLOT_MENUS - 1) return -1;
    PlatMenuSet& set = s_slots[slot];
    set[static_cast<size_t>(i)].exists = true;
    for (TreeNode* child = node->firstChild; child; child = child->nextSibling) {
        const MenuItemRecord* r = Item(child);
        if (!r || !r->shown) continue;
        PlatMenuItem item;
        item.id = static_cast<uint32_t>(r->commandId);
        item.disabled = r->enabled == 0;
        item.checked = r->checked == 1;
        const bool submenu = r->caption[0] && child->group && child->childCount > 0;
        if (r->caption[0]) {
            item.caption = Plat_Cp932ToUtf8(r->caption);
        } else {
            item.separator = true;
            item.disabled = true;
        }
        if (submenu) {
            item.submenu = s_fillCount;
            set[static_cast<size_t>(s_fillCount)].exists = true;
        }
        set[static_cast<size_t>(i)].items.push_back(item);
        if (submenu && Menu_FillFromTree(slot, child) != 0) return -1;
    }
    return 0;
}

void Menu_DestroySlot(int slot)
{
    if (slot < 0 || slot >= MENU_SLOT_COUNT) return;
    ClearSlot(slot);
    if (slot == MENU_SLOT_BAR) DetachBar();
}

int Menu_BuildPopupSlot(int slot, TreeNode* node)
{
    Menu_DestroySlot(slot);
    PlatMenuSet& set = s_slots[static_cast<size_t>(slot)];
    set[0].exists = true;
    PlatMenuItem holder;
    holder.caption = POPUP_HOLDER_CAPTION;
    holder.id = POPUP_HOLDER_ID;
    holder.submenu = 1;
    set[0].items.push_back(holder);
    set[1].exists = true;
    s_fillCount = 1;
    return Menu_FillFromTree(slot, node);
}

int Menu_BuildMenuBar(const char* menuPath, WindowRecord* record)
{
    if (!menuPath || !menuPath[0]) {
        Menu_DestroySlot(MENU_SLOT_BAR);
        return 0;
    }
    TreeNode* node = Find(menuPath, 2);
    if (!node) {
        Err_ReportScriptf(ERR_MENU_BAR_NOT_FOUND, 1, CommandName(CMD_WINDOW_SET), menuPath);
        return -1;
    }
    // The window keeps its bar while it is filled anew: taking it off and putting it back
    // would resize the window twice.
    ClearSlot(MENU_SLOT_BAR);
    s_fillCount = 0;
    // A bar that ran out of menus is not attached.
    if (Menu_FillFromTree(MENU_SLOT_BAR, node) == 0 && record)
        AttachBar(record);
    else
        DetachBar();
    return 0;
}

void Menu_TakeOffMenuBar(WindowRecord* record)
{
    if (record && record->handle == s_barWindow) DetachBar();
}

void Menu_ClearStripMenu()
{
    if (s_barIsStrip) DetachBar();
}

void Menu_CreateMenuStrip()
{
    // The strip is drawn by the platform over the main window's top rows: there is no window
    // to make, only its height to take.
    g_menuHeight = Plat_MenuBarHeight();
    g_menuStripShown = 0;
}

void Menu_RevealMenuStrip()
{
    if (!s_barIsStrip || s_barWindow == WND_NO_HANDLE) {
        g_menuStripShown = 0;
        return;
    }
    // The pointer in the strip's own pixels (the client area's, from its top edge): the
    // picture's logical rows would put the strip elsewhere once the picture is scaled or
    // set off from the top.
    int x = 0, y = 0;
    Plat_CursorClientPosition(s_barWindow, &x, &y);
    const bool want = y >= 0 && y < g_menuHeight && !s_slots[MENU_SLOT_BAR].empty() && s_slots[MENU_SLOT_BAR][0].exists;
    if (want == (g_menuStripShown != 0)) return;
    g_menuStripShown = want ? 1 : 0;
    Plat_WindowShowMenuStrip(s_barWindow, want);
    // The frame under a strip that goes is drawn again whole.
    if (!want)
        if (WindowRecord* main = g_windows[0]; main && main->layerNode) Wnd_MarkLayerSetChanged(main);
}

uint64_t Menu_TrackPopup(int slot, ScreenPoint at)
{
    if (slot < 0 || slot >= MENU_SLOT_COUNT) return 0;
    const PlatMenuSet& set = s_slots[static_cast<size_t>(slot)];
    if (set.size() < 2 || !set[0].exists || set[0].items.empty()) return 0;
    return Plat_TrackPopupMenu(set, set[0].items[0].submenu, at.x, at.y);
}

// Test seam: the menus of a slot as the platform gets them.
const PlatMenuSet& Menu_SlotMenus(int slot)
{
    return s_slots[static_cast<size_t>(slot)];
}

int Cmd_MenuItemSet()
{
    if (Arg_Bind(CMD_MENU_ITEM_SET) != 0) return -1;
    char path[TREE_PATH_BYTES];
    const int group = Normalise(path, P_PATH);
    if (group < 0) return -1;
    TreeNode* node = Find(path, group);
    bool hasOrder = false;
    int64_t order = 1;
    if (Has(P_ORDER)) {
        order = Layer_AssignOpMin(Op(P_ORDER), node ? node->priority : 1, Num(P_ORDER), 1);
        hasOrder = true;
        if (node) Layer_SetOrder(node, order);
    }
    MenuItemRecord* r = Item(node);
    if (!node) {
        if (!Has(P_CAPTION)) {
            Err_ReportScriptf(ERR_MENU_NO_CAPTION, 1, CommandName(CMD_MENU_ITEM_SET), path);
            return -1;
        }
        if (!hasOrder) {
            Err_ReportScriptf(ERR_MENU_NO_ORDER, 1, CommandName(CMD_MENU_ITEM_SET));
            return -1;
        }
        node = Tree_CreateNode(g_menuRoot, path, static_cast<uint8_t>(group), order);
        if (!node) return -1;
        r = Tree_AttachMenuItem(node, Str(P_CAPTION));
        if (!r) {
            Tree_UnlinkNode(node);
            Tree_FreeNode(node);
            return -1;
        }
    } else if (!r) {
        r = Tree_AttachMenuItem(node, "");
        if (!r) return -1;
    }
    if (Has(P_CAPTION)) SetCaption(r, Str(P_CAPTION));
    if (Has(P_SHOWN)) r->shown = static_cast<uint8_t>(Num(P_SHOWN));
    if (Has(P_ENABLED)) r->enabled = static_cast<int16_t>(Num(P_ENABLED));
    if (Has(P_CHECKED)) r->checked = static_cast<uint8_t>(Num(P_CHECKED));
    if (Has(P_ID)) r->commandId = static_cast<uint64_t>(Num(P_ID));
    return 0;
}

int Cmd_MenuPopup()
{
    if (Arg_Bind(CMD_MENU_POPUP) != 0) return -1;
    char path[TREE_PATH_BYTES];
    if (Normalise(path, P_PATH) < 0) return -1;
    TreeNode* node = Find(path, 2);
    if (!node || !Has(1) || Num(1) != 1) return 0;
    Menu_BuildPopupSlot(MENU_SLOT_POPUP, node);
    // The popup opens with its corner at the pointer (the picture's offset inside the window
    // has nothing to do with where the pointer is on the desktop).
    ScreenPoint at{};
    Plat_CursorPosition(&at.x, &at.y);
    g_popupPos = at;
    g_popupMenuSlot = MENU_SLOT_POPUP;
    return 0;
}

int Cmd_MenuItemDelete()
{
    if (Arg_Bind(CMD_MENU_ITEM_DELETE) != 0) return -1;
    char path[TREE_PATH_BYTES];
    const int group = Normalise(path, P_PATH);
    if (group < 0) return -1;
    TreeNode* node = Find(path, group);
    if (!node) return 0;
    if (group)
        Menu_DeleteItemTree(node);
    else
        Menu_FreeItemNode(node);
    return 0;
}

int Cmd_MenuItemQuery()
{
    if (Arg_Bind(CMD_MENU_ITEM_QUERY) != 0) return -1;
    const int slot = g_paramSlot[Q_TARGET];
    char path[TREE_PATH_BYTES];
    const int group = Normalise(path, Q_PATH);
    if (group < 0) return -1;
    if (!slot) return 0;
    const int32_t v = g_argVarId[slot];
    const int64_t e = g_argVarElem[slot];
    const VarRecord* var = Var_Record(v);
    const TreeNode* node = Find(path, group);
    const MenuItemRecord* r = Item(node);
    if (!node || !r) {
        Var_SetEmpty(v, e);
        return 0;
    }
    // The first given of these is answered.
    for (int p : {Q_EXISTS, Q_SHOWN, Q_ENABLED, Q_ORDER, Q_CHECKED, Q_ID, Q_CAPTION}) {
        if (!Has(p)) continue;
        int64_t value = 0;
        switch (p) {
        case Q_EXISTS: value = 1; break;
        case Q_SHOWN: value = r->shown; break;
        case Q_ENABLED: value = r->enabled; break;
        case Q_ORDER: value = node->priority; break;
        case Q_CHECKED: value = r->checked; break;
        case Q_ID: value = static_cast<int64_t>(r->commandId); break;
        case Q_CAPTION:
            if (var && var->type == VAR_STRING) Var_SetString(v, e, r->caption);
            return 0;
        }
        // An element outside the variable is no error; another type is reported (101140).
        if (Var_SetInt(v, e, value) == 0 || !var || e < 0 || e >= var->count) return 0;
        return -1;
    }
    return 0;
}

int Cmd_MenuNoOpFirst()
{
    return Arg_Bind(CMD_MENU_NO_OP_FIRST) != 0 ? -1 : 0;
}
int Cmd_MenuNoOpSecond()
{
    return Arg_Bind(CMD_MENU_NO_OP_SECOND) != 0 ? -1 : 0;
}
int Cmd_MenuNoOpThird()
{
    return Arg_Bind(CMD_MENU_NO_OP_THIRD) != 0 ? -1 : 0;
}
