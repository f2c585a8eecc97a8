// Stand-in for the menus: no menu bar, strip or popup exists yet, so there is nothing to
// destroy or open, and the strip is never shown. The menu commands stop the program as an
// unassigned command code does, so a game that uses them is never run half-understood. The
// menus replace this file.
#include "shell/menu.h"

#include "vm/command_table.h"

std::atomic<uint8_t> g_menuStripShown{1};
std::atomic<int32_t> g_popupMenuSlot{0};
std::atomic<ScreenPoint> g_popupPos{ScreenPoint{0, 0}};

void Menu_DestroySlot(int) {}

void Menu_RevealMenuStrip()
{
    // No strip window exists: in every mode it counts as hidden.
    g_menuStripShown = 0;
}

void Menu_CreateMenuStrip()
{
    // No strip window is made: nothing can be shown in it yet.
}

uint64_t Menu_TrackPopup(int, ScreenPoint)
{
    // No menu exists to open, so nothing is chosen.
    return 0;
}

int Cmd_MenuItemSet()
{
    return Cmd_Unknown();
}
int Cmd_MenuPopup()
{
    return Cmd_Unknown();
}
int Cmd_MenuItemDelete()
{
    return Cmd_Unknown();
}
int Cmd_MenuItemQuery()
{
    return Cmd_Unknown();
}
int Cmd_MenuNoOpFirst()
{
    return Cmd_Unknown();
}
int Cmd_MenuNoOpSecond()
{
    return Cmd_Unknown();
}
int Cmd_MenuNoOpThird()
{
    return Cmd_Unknown();
}
