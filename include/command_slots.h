// The command slot table's contents. Every script instruction names a command by its code
// (include/command_codes.h); the shell, which sees every subsystem, lists the handler of each
// code, and the command list loader copies that list into g_cmdTable (vm/command_table.h).
#pragma once
#include "include/command_codes.h"

#include <array>

// A command handler reads its arguments from the argument slots and returns 0 to go on with
// the next instruction, or nonzero (normally -1) to end the thread's turn: a wait, a yield
// or an error already reported. Only the low byte counts.
using CmdHandler = int (*)();

// Null where no handler is assigned (the slot then runs Cmd_Unknown). Defined in
// shell/command_table.cpp.
extern const std::array<CmdHandler, CMD_SLOTS> g_cmdSlotHandlers;
