// The interpreter's passes over the thread tree (each runnable thread's turn is in
// vm/turn.cpp), the pause while the main window is inactive, and the script location every
// located report carries.
#include "foundation/err.h"
#include "foundation/tree.h"
#include "include/engine_state.h"
#include "include/project_settings.h"
#include "include/system_info.h"
#include "platform/events.h"
#include "platform/platform.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/script_body.h"
#include "vm/script_timers.h"
#include "vm/thread.h"
#include "vm/turn.h"
#include "vm/vm_errors.h"

ThreadRecord* g_curThread = nullptr;
TreeNode* g_curThreadNode = nullptr;
uint32_t g_curPc = 0;
uint64_t g_vmPassCounter = 0;
int g_vmExtraPass = 0;
std::atomic<uint8_t> g_vmPaused{0};
uint32_t g_vmPauseStart = 0;
uint8_t g_runInBackground = 1;
uint8_t g_timerRunning[SCRIPT_TIMERS] = {1, 1, 1, 1};
uint64_t g_debugInstrCount = 0;
uint8_t g_debugCorners = 0;
uint8_t (*g_vmMainWindowActive)() = nullptr;
int (*g_vmPumpMessages)() = nullptr;
void (*g_vmCursorPosition)(int* x, int* y) = Plat_CursorPosition;

namespace {

int g_passNesting = 0;

// 1: an instruction runs its handler; 0: the pause trampoline.
int TableIndex()
{
    return (g_runInBackground != 0 || g_vmPaused.load(std::memory_order_relaxed) == 0) ? 1 : 0;
}

void RunThread(TreeNode* node, ThreadRecord* rec)
{
    g_curThread = rec;
    g_curThreadNode = node;
    // A thread runs at most once per pass, even when its node moved among its siblings.
    if (rec->passStamp == g_vmPassCounter) return;
    rec->passStamp = g_vmPassCounter;
    Text_StepMessage(rec);
    if (rec->waitsForMessage) return;
    if (rec->frameWait) --rec->frameWait;
    if (rec->hasDeadline && Plat_TickReached(Plat_TickMs(), rec->deadline)) rec->hasDeadline = 0;
    if (rec->frameWait || rec->hasDeadline) return;
    Vm_RunTurn(rec);
}

} // namespace

int Vm_LocateScript(const char** scriptName, int* line)
{
    const ThreadRecord* rec = g_curThread;
    if (!rec || !g_scriptNames || rec->script >= g_scriptCount) return 0;
    *scriptName = g_scriptNames[rec->script];
    *line = static_cast<int>(Script_LineAt(rec->body, g_curPc));
    return 1;
}

int Vm_RunThreads(TreeNode* group)
{
    if (!group) return 0;
    ++g_passNesting;
    // From the last child to the first: the highest order runs first. Children are taken by
    // position, so threads started or ended during the pass shift what comes next.
    for (int k = group->childCount; k >= 1; --k) {
        TreeNode* node = Tree_ChildAt(group, k);
        if (!node) continue;
        auto* rec = static_cast<ThreadRecord*>(node->payload);
        if (!rec || (rec->run1 & rec->run2) == 0) continue;
        if (node->group) {
            Vm_RunThreads(node);
            continue;
        }
        RunThread(node, rec);
    }
    if (--g_passNesting == 0) {
        g_curThread = nullptr;
        g_curThreadNode = nullptr;
        Vm_FreeEndedThreads();
    }
    return 0;
}

int Vm_RunFramePasses()
{
    do {
        g_vmExtraPass = 0;
        ++g_vmPassCounter;
        int result = Vm_RunThreads(g_threadRoot);
        g_stopFlag.fetch_or(static_cast<uint8_t>(result));
        if (g_stopFlag) return 1;
    } while (g_vmExtraPass);
    return 0;
}

int Vm_PumpWhilePaused()
{
    // The instruction is skipped when the program ends first, which does not matter.
    if (Vm_WaitWhilePaused() != 0) return 1;
    return TableIndex() ? Script_Handler(g_curThread->body, g_curPc)() : Vm_PumpWhilePaused();
}

void Vm_UpdatePause()
{
    if (g_runInBackground) {
        g_vmPaused = 0;
        return;
    }
    const uint8_t active = g_vmMainWindowActive ? g_vmMainWindowActive() : 1;
    const uint8_t paused = g_vmPaused.load(std::memory_order_relaxed);
    if (!active && !paused)
        Vm_BeginPause();
    else if (active == 1 && paused == 1)
        Vm_EndPause();
}

void Vm_BeginPause()
{
    g_vmPaused = 1;
    g_vmPauseStart = Plat_TickMs();
}

void Vm_EndPause()
{
    // Running timers do not count the paused time.
    ScriptTimer_SkipPause(Plat_TickMs() - g_vmPauseStart);
    g_vmPaused = 0;
    g_vmPauseStart = 0;
}

int Vm_StartThreadAtLabel(TreeNode* node, int32_t label)
{
    auto* rec = node ? static_cast<ThreadRecord*>(node->payload) : nullptr;
    if (!rec || label < 0 || label >= g_labelCount) return -1;
    const LabelRecord* target = g_labels[label];
    if (Vm_EnterScript(rec, target->script) != 0) return -1;
    rec->pc = target->pc;
    return Vm_SetDepths(rec, target->blockDepth, target->loopDepth);
}
