// Stand-in for save data: no record is ever pending, so there is nothing to drop, and the
// save data commands stop the program as an unassigned command code does. The save data
// writer and reader replace this file.
#include "savedata/savedata.h"

#include "vm/command_table.h"

void Sd_DropPending(int) {}

int Cmd_SaveRecords()
{
    return Cmd_Unknown();
}
int Cmd_DropPendingRecords()
{
    return Cmd_Unknown();
}
int Cmd_SaveNoOp()
{
    return Cmd_Unknown();
}
int Cmd_LoadSaveRecord()
{
    return Cmd_Unknown();
}
