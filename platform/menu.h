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
