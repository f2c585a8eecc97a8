// Menus: the main window's menu bar, the popup and tray menus that scripts build in the menu
// tree "M0", and the strip that stands in for the menu bar in full screen. A choice reaches
// the scripts as the main window's menu command (g_menuCommand).
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

struct TreeNode;

// The three menu slots: the menu bar, the popup of the menu command and the tray menu.
inline constexpr int MENU_SLOT_BAR = 0;
inline constexpr int MENU_SLOT_POPUP = 1;
inline constexpr int MENU_SLOT_TRAY = 2;

// A point on the desktop. Aligned to its size, so that std::atomic<ScreenPoint> is lock-free
// with every compiler (clang would otherwise call into libatomic).
struct alignas(8) ScreenPoint {
    int32_t x;
    int32_t y;
};
static_assert(std::atomic<ScreenPoint>::is_always_lock_free);

extern std::atomic<uint8_t> g_menuStripShown;
extern int32_t g_menuHeight; // the menu bar's and the strip's height in pixels
extern std::atomic<int32_t> g_popupMenuSlot; // a popup the next frame opens (0: none)
extern std::atomic<ScreenPoint> g_popupPos;  // where, on the desktop

// The payload of each node of the menu tree (24 bytes, zeroed at creation).
inline constexpr size_t MENU_CAPTION_BYTES = 261; // 260 bytes and the NUL
struct MenuItemRecord {
    char* caption;   // MENU_CAPTION_BYTES, code page 932; empty for a separator
    uint8_t shown;   // 1: put in menus
    int16_t enabled; // 0: greyed
    uint8_t checked; // 1: check mark
    uint64_t commandId;
};
static_assert(sizeof(MenuItemRecord) == 24);

inline constexpr int MENU_SLOT_COUNT = 3;
inline constexpr int MENU_SLOT_MENUS = 128; // entry 0 the top menu, 1..127 its submenus

// The menu tree's owner: every node gets a MenuItemRecord. Before Tree_CreateRoots.
void Menu_RegisterTreeOwner();
// A record with `caption` (cut to 260 bytes) for the node; null for a null node, or after
// reporting 100010 (fatal).
MenuItemRecord* Tree_AttachMenuItem(TreeNode* node, const char* caption);
// Deletes the node with everything below it / only its children / only the node itself.
void Menu_DeleteItemTree(TreeNode* node);
void Menu_DeleteChildren(TreeNode* node);
void Menu_FreeItemNode(TreeNode* node);
// Fills the next free menu of the slot from the node's shown children (submenus from
// groups with children, each into the next free entry). 0, or -1 when the slot would need
// more than 128 menus.
int Menu_FillFromTree(int slot, TreeNode* node);

void Menu_DestroySlot(int slot);
// Rebuilds a popup slot (1 or 2): a top menu with the single item "MENUSET" (id 1) whose
// submenu is filled from the node. 0, or -1 when the fill ran out of menus (what was filled
// stays).
int Menu_BuildPopupSlot(int slot, TreeNode* node);
// The menus a slot holds, as the platform is given them.
struct PlatMenu;
const std::vector<PlatMenu>& Menu_SlotMenus(int slot);

struct WindowRecord;
// The window's menu bar from the menu-tree path (normalised), or none for an empty path;
// on the window, or while the window is full screen on the strip. 0, or -1 after a report.
int Menu_BuildMenuBar(const char* menuPath, WindowRecord* record);
// Full screen takes the menu bar off the window (it moves to the strip); back to windowed
// the strip's menu goes.
void Menu_TakeOffMenuBar(WindowRecord* record);
void Menu_ClearStripMenu();
// The full-screen menu strip window.
void Menu_CreateMenuStrip();
// Each frame: the full-screen strip shows while the pointer is in the main window's top
// g_menuHeight rows and goes (the picture under it drawn again) when it leaves them.
void Menu_RevealMenuStrip();
// Opens the popup of menu slot `slot` (the submenu of its top menu's single item) at the
// desktop point and waits for a choice: the command id chosen, 0 for none.
uint64_t Menu_TrackPopup(int slot, ScreenPoint at);

// The menu commands: slot 63 sets an item, 64 opens a popup, 65 deletes items, 66 queries
// one; 67 to 69 take their arguments and do nothing.
int Cmd_MenuItemSet();
int Cmd_MenuPopup();
int Cmd_MenuItemDelete();
int Cmd_MenuItemQuery();
int Cmd_MenuNoOpFirst();
int Cmd_MenuNoOpSecond();
int Cmd_MenuNoOpThird();
