// The readers of the system variables (numbers below 1000) until the system variables are
// built: a read is reported as not available, so a script never takes a made-up value for
// the engine's state. The system variables replace this file.
#include "foundation/err.h"
#include "vm/var.h"
#include "vm/vm_errors.h"

int64_t Var_ReadSystemInt(int32_t number, int64_t)
{
    Err_ReportScriptf(VM_ERR_SYSVAR_PENDING, 1, number);
    return 0;
}

double Var_ReadSystemReal(int32_t number, int64_t)
{
    Err_ReportScriptf(VM_ERR_SYSVAR_PENDING, 1, number);
    return 0.0;
}

void Var_ReadSystemString(int32_t number, int64_t, char* buffer)
{
    buffer[0] = '\0';
    Err_ReportScriptf(VM_ERR_SYSVAR_PENDING, 1, number);
}
