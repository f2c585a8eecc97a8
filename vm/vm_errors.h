// Error codes the script machine reports. The texts of most come from the game's error text
// file; the codes of the machine's own safety checks (VM_ERR_*) also carry texts of their
// own for games whose file predates them (Vm_RegisterErrorTexts).
#pragma once
#include "include/engine_version.h"

enum VmErrCode : int {
    ERR_ARG_RANGE = 101000,          // command, parameter, value, minimum, maximum
    ERR_ARG_MINIMUM = 101010,        // command, parameter, value, minimum
    ERR_ARG_COLOUR_OR_NONE = 101020, // command, parameter, value
    ERR_ARG_COLOUR = 101030,         // command, parameter, value
    ERR_VAR_TOO_LARGE = 101100,      // the element limit
    ERR_VAR_EMPTY = 101110,
    ERR_VAR_TYPE = 101140,
    ERR_SYSVAR_READ_ONLY = 101150,
    ERR_ARG_ABOVE_LIMIT = 101210,   // command, parameter, value, limit
    ERR_ARG_NEGATIVE = 101220,      // command, parameter, value
    ERR_THREAD_PATH_GROUP = 101293, // command, path
    ERR_NOT_OPEN = 101300,          // command, command, the opening command
    ERR_NO_THREAD = 101400,         // command, path
    ERR_SYSTEM_THREAD = 101420,     // command
    ERR_NEST_LIMIT = 101600,        // command, command, the limit
    ERR_STATE_SCRIPT = 102130,      // command, script name
    ERR_ENGINE_VERSION = 105000,
    ERR_SUBSCRIPT = 107010,
    ERR_NO_VARIABLE = 108010,
    ERR_NO_OPEN_LOOP = 108120,
    ERR_NO_LABEL = 108180, // the label name
    ERR_NOT_A_NUMBER = 108210,
    ERR_EXPR_TYPE = 160010,
    ERR_STATE_STRING = 900000,
    ERR_EXPR_OPCODE = 900030,
    ERR_UNKNOWN_COMMAND = 900050,
    ERR_DEF_VARIABLE = 900070,
    ERR_SETTINGS_TITLE = 901000,
    ERR_SETTINGS_VALUE = 901020,
    ERR_SCRIPT_NUMBER = 901030,

    // The machine's own checks.
    VM_ERR_BYTE_CODE = 900031,      // an expression that runs past its end or lacks operands
    VM_ERR_EXPR_LIMIT = 900032,     // what ran out, the limit
    VM_ERR_DIV_OVERFLOW = 900033,   // the smallest 64-bit integer divided by -1
    VM_ERR_SYSVAR_PENDING = 900034, // the variable number
    VM_ERR_ARG_RECORD = 900035,     // command, parameter number
    VM_ERR_NOT_BUILT = 900036,      // what is missing
    VM_ERR_PC_RANGE = 900037,       // the instruction index, the instruction count
    VM_ERR_ARG_SHAPE = 900038,      // command: records missing, too many values, an unknown operator
};


// Gives the VM_ERR_* codes their texts (Err_AddFallbackText).
void Vm_RegisterErrorTexts();
