// Stand-in for the clipboard, registry and screen options commands: each stops the program
// as an unassigned command code does, so a game that uses them is never run
// half-understood. The cursor and desktop commands replace this file.
#include "shell/desktop_commands.h"

#include "vm/command_table.h"

int Cmd_ClipboardPut()
{
    return Cmd_Unknown();
}
int Cmd_ClipboardGet()
{
    return Cmd_Unknown();
}
int Cmd_ClipboardNoOp()
{
    return Cmd_Unknown();
}
int Cmd_RegistryNoOp()
{
    return Cmd_Unknown();
}
int Cmd_RegistryRead()
{
    return Cmd_Unknown();
}
int Cmd_ScreenOptions()
{
    return Cmd_Unknown();
}
