// Stand-in for the window commands: each stops the program as an unassigned command code
// does, so a game that uses them is never run half-understood. The window commands replace
// this file.
#include "shell/window_commands.h"

#include "vm/command_table.h"

int Cmd_WindowSet()
{
    return Cmd_Unknown();
}
int Cmd_WindowHide()
{
    return Cmd_Unknown();
}
int Cmd_WindowInfo()
{
    return Cmd_Unknown();
}
