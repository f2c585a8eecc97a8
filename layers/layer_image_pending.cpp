// Stand-in for the layer image command: it stops the program as an unassigned command code
// does, so a game that uses it is never run half-understood. The layer image command
// replaces this file.
#include "layers/layer_commands.h"
#include "vm/command_table.h"

int Cmd_LayerImage()
{
    return Cmd_Unknown();
}
