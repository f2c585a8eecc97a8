// Stand-in for the multi-frame picture container: its commands stop the program as an
// unassigned command code does, so a game that uses them is never run half-understood. The
// multi-frame container replaces this file.
#include "imagefiles/frame_set.h"

#include "vm/command_table.h"

int Cmd_FrameSet()
{
    return Cmd_Unknown();
}
int Cmd_FrameSetRelease()
{
    return Cmd_Unknown();
}
int Cmd_FrameSetInfo()
{
    return Cmd_Unknown();
}
