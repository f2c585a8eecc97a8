// Pointing a thread at a label needs the thread records and the script bodies, which come
// with the interpreter; until then the start is reported as not available. The interpreter
// replaces this file.
#include "foundation/err.h"
#include "vm/compiled_data.h"
#include "vm/vm_errors.h"

int Vm_StartThreadAtLabel(TreeNode*, int32_t)
{
    Err_Reportf(VM_ERR_NOT_BUILT, 1, "スクリプトの実行");
    return -1;
}
