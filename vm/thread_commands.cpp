// The script thread commands: starting, re-targeting and ending threads, asking about
// threads and script files, and waiting. Thread paths are resolved against the current
// thread path and found as leaves of the thread tree; a thread's order value decides where
// it runs among its siblings (higher first).
#include "foundation/err.h"
#include "foundation/tree.h"
#include "include/command_codes.h"
#include "include/emote_wrapper.h"
#include "include/engine_state.h"
#include "platform/platform.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/script_body.h"
#include "vm/thread.h"
#include "vm/var.h"
#include "vm/vm_commands.h"
#include "vm/vm_errors.h"

#include <cstring>
#include <string>

namespace {

constexpr int START_FIRST_INT = 4;   // p4..p13: integer slots 1..10
constexpr int START_FIRST_REAL = 14; // p14..p23: real slots 1..10
constexpr int START_VALUES = 10;
constexpr int START_LABEL = 34;
constexpr int START_STATE = 35;
constexpr int START_EXTRA_PASS = 37;

// The string bound for parameter p, or "" when it is not given.
const char* StringParam(int p)
{
    const int slot = g_paramSlot[p];
    return slot && g_argString[slot] ? g_argString[slot] : "";
}

// The thread node a path names: 0 with the node (null when there is none), or -1 after a
// report (a malformed path, a missing group on the way). `slashEnded` tells a path ending
// with "/".
int FindThread(const char* path, char* normalized, TreeNode** node, bool* slashEnded = nullptr)
{
    *node = nullptr;
    const int r = Tree_NormalizePath(normalized, path, g_threadPath, 0);
    if (r < 0) return -1;
    if (slashEnded) *slashEnded = r == 1;
    if (r == 1) return 0;
    const uint8_t stopBefore = g_stopFlag;
    *node = Tree_FindPath(g_threadRoot, normalized, 0);
    // The lookup reports a missing group segment itself.
    return !*node && g_stopFlag && !stopBefore ? -1 : 0;
}

int NoThread(int code, const char* path)
{
    Err_ReportScriptf(ERR_NO_THREAD, 1, g_cmdNames[code], path);
    return -1;
}

int SystemThread(int code)
{
    Err_ReportScriptf(ERR_SYSTEM_THREAD, 1, g_cmdNames[code]);
    return -1;
}

// The order a thread start asks for, from the base (the node's order, or 1 for a new
// thread) and the parameter's operator. A subtraction, product or quotient below 1 becomes 1.
int64_t OrderValue(int64_t base, int32_t op, int64_t value)
{
    const uint64_t b = static_cast<uint64_t>(base), v = static_cast<uint64_t>(value);
    int64_t order;
    switch (op) {
    case ARG_OP_SET: return value;
    case ARG_OP_ADD: return static_cast<int64_t>(b + v);
    case ARG_OP_SUB: order = static_cast<int64_t>(b - v); break;
    case ARG_OP_MUL: order = static_cast<int64_t>(b * v); break;
    case ARG_OP_DIV: order = value == 0 ? base : base / value; break;
    default: return base;
    }
    return order < 1 ? 1 : order;
}

// Moves a node among its siblings to a new order value.
void SetOrder(TreeNode* node, int64_t order)
{
    TreeNode* parent = node->parent;
    if (!parent) return;
    Tree_UnlinkNode(node);
    Tree_InsertChild(parent, node, order);
}

// A new thread: a leaf named by the path's last segment under the groups the others name.
TreeNode* CreateThread(const char* normalized, int64_t order)
{
    TreeNode* node = Tree_CreateNode(g_threadRoot, normalized, 0, order);
    if (!node) return nullptr;
    if (!Tree_AttachThreadRecord(node)) {
        Tree_UnlinkNode(node);
        Tree_FreeNode(node);
        return nullptr;
    }
    return node;
}

// Points the thread at a label with fresh slots; the given start values fill the first ten.
int StartAtLabel(ThreadRecord* rec, int32_t label)
{
    const LabelRecord* target = g_labels[label];
    if ((target->script != rec->script || !rec->body) && Vm_EnterScript(rec, target->script) != 0) return -1;
    rec->pc = target->pc;
    for (int k = 0; k <= CALL_VALUES; ++k) {
        rec->intSlots[k] = 0;
        rec->realSlots[k] = 0.0;
        Arg_SetFrameString(&rec->stringSlots[k], nullptr);
    }
    for (int k = 1; k <= START_VALUES; ++k) {
        if (const int slot = g_paramSlot[START_FIRST_INT + k - 1]) rec->intSlots[k] = g_argValue[slot];
        if (const int slot = g_paramSlot[START_FIRST_REAL + k - 1])
            rec->realSlots[k] = static_cast<double>(g_argValue[slot]);
    }
    return 0;
}

// Stores into a target element: an element out of range is ignored; -1 only after a report
// (101140 for a variable of the wrong type).
bool InRange(int32_t v, int64_t e)
{
    const VarRecord* rec = Var_Record(v);
    return rec && e >= 0 && e < rec->count;
}

int StoreInt(int32_t v, int64_t e, int64_t value)
{
    return !InRange(v, e) || Var_SetInt(v, e, value) == 0 ? 0 : -1;
}

int StoreText(int32_t v, int64_t e, const char* text, size_t length)
{
    return !InRange(v, e) || Var_SetStringBytes(v, e, text, length) == 0 ? 0 : -1;
}

int StoreText(int32_t v, int64_t e, const char* text)
{
    return StoreText(v, e, text, std::strlen(text));
}

} // namespace

int Cmd_ThreadStart()
{
    if (Arg_Bind(CMD_THREAD_START) != 0) return -1;
    const char* path = StringParam(0);
    char normalized[TREE_PATH_BYTES] = "";
    TreeNode* node = g_curThreadNode;
    if (path[0]) {
        bool slashEnded = false;
        if (FindThread(path, normalized, &node, &slashEnded) != 0) return -1;
        if (slashEnded) {
            Err_ReportScriptf(ERR_THREAD_PATH_GROUP, 1, g_cmdNames[CMD_THREAD_START], path);
            return -1;
        }
    }

    const int orderSlot = g_paramSlot[3];
    int64_t order = 1;
    if (orderSlot) {
        const int64_t base = node ? static_cast<int32_t>(node->priority) : 1;
        order = OrderValue(base, g_argOperator[orderSlot], g_argValue[orderSlot]);
        if (node) SetOrder(node, order);
    }

    const int labelSlot = g_paramSlot[START_LABEL];
    if (!node && !labelSlot) return NoThread(CMD_THREAD_START, path);
    if (labelSlot) {
        const char* name = StringParam(START_LABEL);
        const int32_t label = Label_Find(name, std::strlen(name));
        if (label < 0) {
            Err_ReportScriptf(ERR_NO_LABEL, 1, name);
            return -1;
        }
        if (!node && !(node = CreateThread(normalized, order))) return -1;
        // The thread's block, call and loop stacks stay as they are.
        if (StartAtLabel(static_cast<ThreadRecord*>(node->payload), label) != 0) return -1;
    }

    auto* rec = static_cast<ThreadRecord*>(node->payload);
    if (const int slot = g_paramSlot[1]) rec->run1 = static_cast<uint8_t>(g_argValue[slot]);
    if (const int slot = g_paramSlot[2]) rec->run2 = static_cast<uint8_t>(g_argValue[slot]);
    if (g_paramSlot[START_STATE]) {
        const char* state = StringParam(START_STATE);
        if (Script_ParseThreadState(state, std::strlen(state), rec) <= 0) return -1;
        if (!rec->body && Vm_EnterScript(rec, rec->script) != 0) return -1;
    }
    // Another pass in this frame lets the started thread run at once. The order is applied
    // once: the operator of p3 is not applied a second time for it.
    if (g_paramSlot[START_EXTRA_PASS]) g_vmExtraPass = 1;
    return 0;
}

int Cmd_ThreadEnd()
{
    if (Arg_Bind(CMD_THREAD_END) != 0) return -1;
    if (!g_paramSlot[0]) {
        if (g_curThread->system) return SystemThread(CMD_THREAD_END);
        Vm_EndThread(g_curThreadNode);
        return -1;
    }
    const char* path = StringParam(0);
    char normalized[TREE_PATH_BYTES];
    TreeNode* node;
    if (FindThread(path, normalized, &node) != 0) return -1;
    if (std::strcmp(normalized, "SYSTEM") == 0) return SystemThread(CMD_THREAD_END);
    if (!node) return NoThread(CMD_THREAD_END, path);
    if (static_cast<ThreadRecord*>(node->payload)->system) return SystemThread(CMD_THREAD_END);
    const bool self = node == g_curThreadNode;
    Vm_EndThread(node);
    return self ? -1 : 0;
}

int Cmd_ThreadInfo()
{
    if (Arg_Bind(CMD_THREAD_INFO) != 0) return -1;
    const int target = g_paramSlot[1];
    if (!target) return 0;
    const int32_t v = g_argVarId[target];
    const int64_t e = g_argVarElem[target];
    TreeNode* node = g_curThreadNode;
    if (g_paramSlot[0]) {
        char normalized[TREE_PATH_BYTES];
        if (FindThread(StringParam(0), normalized, &node) != 0) return -1;
    }
    if (!node) {
        // No such thread: the target reads empty, whatever its type.
        const VarRecord* rec = Var_Record(v);
        if (rec && rec->type == VAR_STRING) return StoreText(v, e, "");
        if (rec && rec->type == VAR_REAL) return !InRange(v, e) || Var_SetReal(v, e, 0.0) == 0 ? 0 : -1;
        return StoreInt(v, e, 0);
    }

    const auto* rec = static_cast<const ThreadRecord*>(node->payload);
    // The line of the instruction being run, or for another thread the last one it ran.
    const uint32_t pc = node == g_curThreadNode ? g_curPc : (rec->pc > 0 ? rec->pc - 1 : 0);
    const uint32_t line = Script_LineAt(rec->body, pc);
    const bool inCall = rec->callDepth > 0;
    const uint32_t topLine = inCall ? rec->calls[0]->line : line;
    const uint16_t topScript = inCall ? rec->calls[0]->script : rec->script;
    auto name = [](uint16_t script) {
        return g_scriptNames && script < g_scriptCount ? g_scriptNames[script] : "";
    };

    const struct {
        int param;
        bool text;
        int64_t number;
        const char* string;
    } selectors[] = {
        {2, false, 1, nullptr},
        {3, false, rec->run1, nullptr},
        {4, false, rec->run2, nullptr},
        {5, false, node->priority, nullptr},
        {6, true, 0, name(rec->script)},
        {9, true, 0, name(topScript)},
        {8, false, line, nullptr},
        {11, false, topLine, nullptr},
        {12, false, rec->messageValue1, nullptr},
        {13, false, rec->messageValue2, nullptr},
        {16, false, rec->blockDepth, nullptr},
        {17, false, rec->callDepth, nullptr},
        {18, false, rec->loopDepth, nullptr},
        {7, false, rec->script, nullptr},
        {10, false, topScript, nullptr},
    };
    for (const auto& s : selectors) {
        if (!g_paramSlot[s.param]) continue;
        return s.text ? StoreText(v, e, s.string) : StoreInt(v, e, s.number);
    }
    if (g_paramSlot[19]) {
        std::string state;
        Script_FormatThreadState(state, rec);
        return StoreText(v, e, state.data(), state.size());
    }
    return 0;
}

int Cmd_ScriptFileInfo()
{
    if (Arg_Bind(CMD_SCRIPT_FILE_INFO) != 0) return -1;
    const int target = g_paramSlot[5];
    if (!target) return 0;
    const int32_t v = g_argVarId[target];
    const int64_t e = g_argVarElem[target];
    const int fileSlot = g_paramSlot[4];
    // Files are numbered from 1 here.
    const int64_t file = fileSlot ? g_argValue[fileSlot] : 0;
    const bool known = file >= 1 && file <= g_scriptCount;
    if (g_paramSlot[1]) return StoreInt(v, e, g_scriptCount);
    if (g_paramSlot[2]) return StoreInt(v, e, known ? g_scriptValues[file - 1] : 0);
    if (g_paramSlot[0]) return StoreText(v, e, known ? g_scriptNames[file - 1] : "");
    if (g_paramSlot[3]) return StoreInt(v, e, g_emoteReady);
    return StoreInt(v, e, 0);
}

int Cmd_Wait()
{
    if (Arg_Bind(CMD_WAIT) != 0) return -1;
    ThreadRecord* rec = g_curThread;
    if (const int slot = g_paramSlot[0]; slot && g_argValue[slot] != 0) {
        rec->frameWait = static_cast<uint32_t>(g_argValue[slot]);
        return -1;
    }
    if (const int slot = g_paramSlot[1]; slot && g_argValue[slot] != 0) {
        rec->deadline = Plat_TickMs() + static_cast<uint32_t>(g_argValue[slot]);
        rec->hasDeadline = 1;
        return -1;
    }
    return 0;
}
