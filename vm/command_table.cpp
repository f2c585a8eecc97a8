// The command table and the handlers that belong to it.
#include "vm/command_table.h"

#include "foundation/err.h"
#include "include/arg_slots.h"
#include "vm/arg.h"
#include "vm/vm_errors.h"

// Gives each command code a callable handler: a code with none in the shell's list falls back to
// the unknown-command report, so after the fill no entry is null.
CmdHandler g_cmdTable[CMD_SLOTS];
uint8_t g_engineSwitches[ENGINE_SWITCHES];

void Script_FillCommandTable()
{
    for (int code = 0; code < CMD_SLOTS; ++code)
        g_cmdTable[code] = g_cmdSlotHandlers[code] ? g_cmdSlotHandlers[code] : Cmd_Unknown;
}

int Cmd_ValidateArguments()
{
    return Arg_Bind(CMD_VALIDATE_ARGUMENTS) == 0 ? 0 : -1;
}

int Cmd_CheckArguments()
{
    return Arg_Bind(CMD_CHECK_ARGUMENTS) == 0 ? 0 : -1;
}

int Cmd_EvaluateArguments()
{
    return Arg_Bind(CMD_EVALUATE_ARGUMENTS) == 0 ? 0 : -1;
}

int Cmd_Ignore()
{
    return 0;
}

int Cmd_SetEngineSwitches()
{
    if (Arg_Bind(CMD_SET_ENGINE_SWITCHES) != 0) return -1;
    // Slot 0 marks a parameter not given, whose switch keeps its value; p = 2 with value 256
    // stores 0 in switch 1.
    for (int p = 2; p < ARG_PARAMS; ++p)
        if (g_paramSlot[p]) g_engineSwitches[p - 1] = static_cast<uint8_t>(g_argValue[g_paramSlot[p]]);
    return 0;
}

int Cmd_Unknown()
{
    Err_ReportScript(ERR_UNKNOWN_COMMAND, 1);
    return -1;
}
