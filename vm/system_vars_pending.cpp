// The system variables (numbers below 1000) until they are built. What the running thread
// and its calls show (call arguments and return values, thread slots, the loop counter, the
// pass counter, the thread's name and path) is read already; every other read is reported as
// not available, so a script never takes a made-up value for the engine's state. Writes are
// refused with 101150 where no value may be written, and reported as not available where
// one may. The system variables replace this file.
#include "foundation/err.h"
#include "vm/thread.h"
#include "vm/var.h"
#include "vm/vm_errors.h"

namespace {

// The numbers a script may assign.
bool Writable(int32_t number)
{
    return number == 15 || (number >= 110 && number <= 113) || number == 115 || number == 116 ||
           number == 121 || number == 124 || number == 125 || (number >= 137 && number <= 407);
}

int Write(int32_t number)
{
    if (!Writable(number)) {
        Err_ReportScript(ERR_SYSVAR_READ_ONLY, 1);
        return -1;
    }
    Err_ReportScriptf(VM_ERR_NOT_BUILT, 1, "システム変数への代入");
    return -1;
}

} // namespace

int64_t Var_ReadSystemInt(int32_t number, int64_t element)
{
    int64_t value;
    if (Vm_ThreadVarInt(number, element, &value)) return value;
    Err_ReportScriptf(VM_ERR_SYSVAR_PENDING, 1, number);
    return 0;
}

double Var_ReadSystemReal(int32_t number, int64_t element)
{
    double value;
    if (Vm_ThreadVarReal(number, element, &value)) return value;
    Err_ReportScriptf(VM_ERR_SYSVAR_PENDING, 1, number);
    return 0.0;
}

void Var_ReadSystemString(int32_t number, int64_t element, char* buffer)
{
    buffer[0] = '\0';
    if (Vm_ThreadVarString(number, element, buffer, VAR_SYSTEM_TEXT_BYTES)) return;
    Err_ReportScriptf(VM_ERR_SYSVAR_PENDING, 1, number);
}

int Var_WriteSystemInt(int32_t number, int64_t, int64_t)
{
    return Write(number);
}

int Var_WriteSystemString(int32_t number, int64_t, const char*)
{
    return Write(number);
}
