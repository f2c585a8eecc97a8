// Menus drawn by the engine: SDL has none of its own. A menu set is the menus of one slot
// (the bar, a popup, the tray's), each a list of items; an item may open another menu of the
// same set as its submenu. Captions are UTF-8 with the desktop's "&" mnemonics ("&&" shows
// one "&").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PlatMenuItem {
    std::string caption; // UTF-8; empty for a separator
    uint32_t id = 0;     // reported when chosen
    bool separator = false;
    bool disabled = false;
    bool checked = false;
    int submenu = -1; // index of the menu it opens in the set, -1 none
};

struct PlatMenu {
    bool exists = false; // an entry of the set that holds a menu
    std::vector<PlatMenuItem> items;
};

using PlatMenuSet = std::vector<PlatMenu>;

// Opens menu `top` of the set at the desktop point (x, y) and runs it until the player
// chooses an item (its id), leaves it (0), or no menu can be shown (0). The menu takes the
// keyboard: arrows move, Return chooses, Escape closes, a mnemonic letter chooses its item.
// Any thread; the menu runs on the main thread.
uint32_t Plat_TrackPopupMenu(const PlatMenuSet& set, int top, int x, int y);

// Tests and headless runs: the next popups answer from this list (one id per popup, 0 for
// leaving it) instead of waiting for the player; each popup taken also appends its items'
// captions (as "caption|caption|...", submenus in brackets) to the record Plat_MenusShown
// gives. Any thread.
void Plat_QueueMenuChoice(uint32_t id);
std::vector<std::string> Plat_MenusShown();
void Plat_ResetMenuRecord();

// The text of a menu for the record: its captions in order, separators as "-", disabled
// items with a leading "~", checked ones with a leading "*", submenus in brackets.
std::string Plat_MenuText(const PlatMenuSet& set, int menu);

// A window's menu bar: the items of menu `top` of the set as a row of entries, each opening
// its submenu as a dropdown below it (an entry without one is chosen at once). The bar lies
// in the top rows of the window, above the client area: the window grows by the bar's height
// and the client area keeps its size (a maximised window keeps its size and the client area
// gives up the rows). As a strip (full screen) it takes no rows: it is laid over the
// picture's top rows while it is shown (Plat_WindowShowMenuStrip). A chosen item's id is
// posted to the window as a PLAT_EV_COMMAND record. An empty set (or top -1) takes the bar
// away. Headless the rows and the menus are kept, nothing is drawn. Any thread.
void Plat_WindowSetMenuBar(int slot, const PlatMenuSet& set, int top, bool strip);
void Plat_WindowShowMenuStrip(int slot, bool shown);
// The height of a menu bar and of the strip, in pixels.
int Plat_MenuBarHeight();
// The window menu the engine shows for the window, standing in for the items a program adds
// to the window manager's own menu (which no program can add to here): menu `top` of the
// set, opened at the client area's top-left corner by Alt and Space (or Shift, Alt and
// Space, for window managers that keep Alt and Space). A chosen item's id comes as a
// PLAT_EV_SYS_COMMAND record. An empty set takes it away. Any thread.
void Plat_WindowSetSystemMenu(int slot, const PlatMenuSet& set, int top);
// Test seams: the rows the bar takes above the client area (0 without a bar, and for a
// strip), the bar's entries as Plat_MenuText gives them ("" without a bar), and whether the
// strip is shown.
int Plat_WindowMenuBarRows(int slot);
std::string Plat_WindowMenuBarText(int slot);
bool Plat_WindowMenuStripShown(int slot);
