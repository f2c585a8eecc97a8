// Stand-in for the cursor and tray-icon commands: no tray icon is ever added, so there is
// none to remove, and the two commands stop the program as an unassigned command code does.
// The cursor and desktop commands replace this file.
#include "shell/cursor.h"

#include "vm/command_table.h"

void Wnd_RemoveTrayIcon() {}

int Cmd_MouseCursor()
{
    return Cmd_Unknown();
}
int Cmd_TrayIcon()
{
    return Cmd_Unknown();
}
