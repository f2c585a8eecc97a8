// Stand-in for the menus: no menu bar, strip or popup exists yet, so there is nothing to
// destroy or open, and the strip is never shown. The menu commands stop the program as an
// unassigned command code does, so a game that uses them is never run half-understood. The
// menus replace this file.
#include "shell/menu.h"

#include "foundation/err.h"
#include "vm/command_table.h"
#include "vm/vm_errors.h"

std::atomic<uint8_t> g_menuStripShown{1};
std::atomic<int32_t> g_popupMenuSlot{0};
std::atomic<ScreenPoint> g_popupPos{ScreenPoint{0, 0}};

void Menu_DestroySlot(int) {}

int Menu_BuildMenuBar(const char* menuPath, WindowRecord*)
{
    // No bar is a bar that is not there; any other is reported rather than pretended.
    if (!menuPath || !menuPath[0]) return 0;
    Err_ReportScriptf(VM_ERR_NOT_BUILT, 1, "メニュー");
    return -1;
}

void Menu_TakeOffMenuBar(WindowRecord*)
{
    // No menu bar is ever attached yet.
}

void Menu_ClearStripMenu()
{
    // No strip exists to hold a menu.
}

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
