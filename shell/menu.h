// Menus: the main window's menu bar, the popup and tray menus that scripts build in the menu
// tree "M0", and the strip that stands in for the menu bar in full screen. A choice reaches
// the scripts as the main window's menu command (g_menuCommand).
#pragma once
#include <atomic>
#include <cstdint>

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
extern std::atomic<int32_t> g_popupMenuSlot; // a popup the next frame opens (0: none)
extern std::atomic<ScreenPoint> g_popupPos;  // where, on the desktop

void Menu_DestroySlot(int slot);
// The full-screen menu strip window.
void Menu_CreateMenuStrip();
// Hides the full-screen menu strip in windowed mode, shows it near the top in full screen.
void Menu_RevealMenuStrip();
// Opens the popup of menu slot `slot` at the desktop point and waits for a choice: the
// command id chosen, 0 for none.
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
