// The text display's per-thread step until the text display is built. No command can park a
// thread on a message yet (the message-end command is not built either), so there is
// nothing to release; a thread found parked is reported, never released as if its message
// had been shown. The text display replaces this file.
#include "foundation/err.h"
#include "vm/thread.h"
#include "vm/vm_errors.h"

int Text_StepMessage(ThreadRecord* thread)
{
    if (thread && thread->waitsForMessage) Err_ReportScriptf(VM_ERR_NOT_BUILT, 1, "メッセージの表示");
    return 0;
}
