// The interpreter loop: passes over the thread tree, each runnable thread's turn of handler
// calls, the pause while the main window is inactive, the debug-mode corner escape, and the
// script location every located report carries.
#include "foundation/err.h"
#include "foundation/tree.h"
#include "include/engine_state.h"
#include "include/engine_texts.h"
#include "include/project_settings.h"
#include "include/system_info.h"
#include "platform/events.h"
#include "platform/platform.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/script_body.h"
#include "vm/script_timers.h"
#include "vm/thread.h"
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

constexpr int CORNER_CHECK_INTERVAL = 1024;
constexpr int CORNER_MARGIN = 8;

int g_passNesting = 0;

// Handler table 1 runs the instructions; table 0 is the pause trampoline.
int TableIndex()
{
    return (g_runInBackground != 0 || g_vmPaused.load(std::memory_order_relaxed) == 0) ? 1 : 0;
}

// Every 1024 instructions: which corner of the desktop the cursor is in. Once all four
// have been visited, in any order and at any pace, the author is asked whether to quit.
void CheckCorners()
{
    if (++g_debugInstrCount % CORNER_CHECK_INTERVAL != 0) return;
    int x = 0, y = 0;
    g_vmCursorPosition(&x, &y);
    const int right = g_screenWidth - 1 - CORNER_MARGIN, bottom = g_screenHeight - 1 - CORNER_MARGIN;
    if (x <= CORNER_MARGIN && y <= CORNER_MARGIN)
        g_debugCorners |= 1;
    else if (x <= CORNER_MARGIN && y >= bottom)
        g_debugCorners |= 2;
    else if (x >= right && y <= CORNER_MARGIN)
        g_debugCorners |= 4;
    else if (x >= right && y >= bottom)
        g_debugCorners |= 8;
    if (g_debugCorners != 15) return;
    g_debugCorners = 0;
    const PlatBoxButton buttons[2] = {{BOX_ID_YES, reinterpret_cast<const char*>(BOX_LABEL_YES)},
                                      {BOX_ID_NO, reinterpret_cast<const char*>(BOX_LABEL_NO)}};
    const PlatBox box{
        reinterpret_cast<const char*>(u8"[デバッグ機能]"),
        reinterpret_cast<const char*>(
            u8"マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？"),
        buttons, 2, BOX_ID_YES};
    if (g_errShowBox(box) == BOX_ID_YES) g_stopFlag = 1;
}

// A thread pointed outside its body (run off its end, a bad jump target or state string)
// stops the program instead of running what lies behind the tables. The report names the
// instruction that moved it there, or, at the start of a turn, the body's last one.
void PcOutOfRange(const ThreadRecord* rec, uint32_t pc, bool startOfTurn)
{
    const uint32_t count = rec->body ? rec->body->count : 0;
    if (startOfTurn) g_curPc = count > 0 ? count - 1 : 0;
    Err_ReportScriptf(VM_ERR_PC_RANGE, 1, pc, count);
}

// The thread's turn: instructions until a handler's result has a nonzero low byte or the
// stop flag is set.
void RunTurn(ThreadRecord* rec)
{
    const bool debug = g_debugMode != 0;
    bool startOfTurn = true;
    uint8_t result = 0;
    while (result == 0 && !g_stopFlag.load(std::memory_order_relaxed)) {
        const ScriptBody* body = rec->body;
        const uint32_t pc = rec->pc;
        if (!body || pc >= body->count) {
            PcOutOfRange(rec, pc, startOfTurn);
            return;
        }
        startOfTurn = false;
        rec->pc = pc + 1;
        g_curPc = pc;
        g_curInstr.args = body->args[pc];
        g_curInstr.argCount = body->argCounts[pc];
        g_curInstr.expr = body->expr;
        g_curInstr.exprSize = body->exprSize;
        result = static_cast<uint8_t>(body->tables[TableIndex()][pc]());
        if (debug) CheckCorners();
    }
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
    RunTurn(rec);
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
    while (g_vmPaused.load(std::memory_order_relaxed) == 1) {
        Vm_UpdatePause();
        const bool loopEnded = g_vmPumpMessages && g_vmPumpMessages() != 0;
        // The instruction is skipped, which does not matter: the program is ending.
        if (loopEnded || g_stopFlag) return 1;
        if (g_vmPaused.load(std::memory_order_relaxed) != 1) break;
        Plat_SleepMs(10);
    }
    return g_curThread->body->tables[TableIndex()][g_curPc]();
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
