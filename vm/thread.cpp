// Thread records and their frames: creation, the frames made the first time a depth is
// reached and kept for reuse, entering a script file, ending a thread, and the system
// variables that show the running thread and its calls.
#include "vm/thread.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/tree.h"
#include "include/command_codes.h"
#include "vm/compiled_data.h"
#include "vm/expr.h"
#include "vm/script_body.h"
#include "vm/vm_errors.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Manages what a thread owns: a record with stacks of block, loop and call frames, reached through
// its tree node's payload. Depth 0 is made with the record, deeper frames on demand, and they stay
// until the record is freed. Ending a thread only unlinks its node and queues it here;
// Vm_FreeEndedThreads releases it later. The variable readers at the end work on g_curThread and
// its current call frame, and give 0 or an empty text when there is none.
std::vector<TreeNode*> g_endedThreads;

// Null means either a depth outside 0..NEST_LIMIT - 1, which is not reported here, or no memory,
// which is.
template <class Frame> Frame* FrameAt(Frame** stack, int d)
{
    if (d < 0 || d >= NEST_LIMIT) return nullptr;
    if (!stack[d]) {
        stack[d] = static_cast<Frame*>(Px_AllocZeroed(sizeof(Frame)));
        if (!stack[d]) Err_ReportScript(ERR_NO_MEMORY, 1);
    }
    return stack[d];
}

// The frames made from depth 0 on without a gap.
template <class Frame> uint8_t Leading(Frame* const* stack, uint8_t known)
{
    while (known < NEST_LIMIT && stack[known]) ++known;
    // Stops at the first gap: frames at 0, 1 and 3 give 2. Counting can resume from the known
    // value because frames are not removed while the record lives.
    return known;
}

void FreeString(FrameString& s)
{
    std::free(s.text);
    s = {};
}

int NestLimit(int opener)
{
    Err_ReportScriptf(ERR_NEST_LIMIT, 1, g_cmdNames[opener], g_cmdNames[opener], NEST_LIMIT);
    return -1;
}

// Element e of a frame's values when the frame holds it (1 .. count, or 0), else 0.
bool InCount(int64_t e, int8_t count)
{
    // Bounded by the array as well as by the count. Element 0 passes, so callers reading call
    // values also test e > 0.
    return e >= 0 && e <= CALL_VALUES && e <= count;
}

bool InSlots(int64_t e)
{
    return e >= 0 && e <= CALL_VALUES;
}

const CallFrame* CurrentCall()
{
    return g_curThread ? g_curThread->calls[g_curThread->callDepth] : nullptr;
}

} // namespace

// The node gets its payload only once the record and all three depth 0 frames exist; on failure
// the partial record is freed and the node is left as it was. Zeroed memory matters, since a null
// frame pointer means the depth has not been made.
ThreadRecord* Tree_AttachThreadRecord(TreeNode* node)
{
    if (!node) return nullptr;
    auto* rec = static_cast<ThreadRecord*>(Px_AllocZeroed(sizeof(ThreadRecord)));
    if (rec) {
        rec->blocks[0] = static_cast<BlockFrame*>(Px_AllocZeroed(sizeof(BlockFrame)));
        rec->calls[0] = static_cast<CallFrame*>(Px_AllocZeroed(sizeof(CallFrame)));
        rec->loops[0] = static_cast<LoopFrame*>(Px_AllocZeroed(sizeof(LoopFrame)));
    }
    if (!rec || !rec->blocks[0] || !rec->calls[0] || !rec->loops[0]) {
        Tree_FreeThreadRecord(rec);
        Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    rec->blockFrames = rec->loopFrames = 1;
    rec->run1 = 1;
    rec->run2 = 1;
    node->payload = rec;
    return rec;
}

// Accepts null and half-built records. It walks all depths rather than the leading counts, because
// frames may exist beyond a gap. Strings go first, as their pointers live inside the call frames,
// and they use std::free to match the realloc in Arg_SetFrameString.
void Tree_FreeThreadRecord(ThreadRecord* rec)
{
    if (!rec) return;
    for (int d = 0; d < NEST_LIMIT; ++d) {
        if (CallFrame* f = rec->calls[d]) {
            for (int k = 0; k <= CALL_VALUES; ++k) {
                FreeString(f->strings[k]);
                FreeString(f->returnStrings[k]);
            }
        }
        Px_Free(rec->calls[d]);
        Px_Free(rec->blocks[d]);
        Px_Free(rec->loops[d]);
    }
    for (auto& s : rec->stringSlots) FreeString(s);
    Px_Free(rec);
}

int Vm_AttachFirstThread(TreeNode* node)
{
    ThreadRecord* rec = Tree_AttachThreadRecord(node);
    if (!rec) return -1;
    // Only a direct child of the thread root with exactly this name is marked; the same name
    // deeper in the tree is not.
    if (node->parent == g_threadRoot && node->name && std::strcmp(node->name, "SYSTEM") == 0) rec->system = 1;
    return 0;
}

// The node and record stay allocated after this, so code still holding them can finish its turn.
// End a node only once: a second entry in the queue would free it twice.
void Vm_EndThread(TreeNode* node)
{
    Tree_UnlinkNode(node);
    node->parent = nullptr;
    g_endedThreads.push_back(node);
}

// Call this when nothing uses the ended threads any more. The record goes before its node, whose
// payload is the way to it.
void Vm_FreeEndedThreads()
{
    for (TreeNode* node : g_endedThreads) {
        Tree_FreeThreadRecord(static_cast<ThreadRecord*>(node->payload));
        Tree_FreeNode(node);
    }
    g_endedThreads.clear();
}

int Vm_EnterScript(ThreadRecord* rec, int32_t script)
{
    // Loading comes first because it also checks the number that indexes g_scriptBodies below; on
    // failure the record keeps its former script and body.
    if (!Script_LoadBody(script)) return -1;
    rec->script = static_cast<uint16_t>(script);
    rec->body = g_scriptBodies[script];
    return 0;
}

BlockFrame* Vm_BlockFrame(ThreadRecord* rec, int d)
{
    BlockFrame* frame = FrameAt(rec->blocks, d);
    // The count grows only over an unbroken run, so a frame made past a gap is not counted until
    // the gap is filled.
    rec->blockFrames = Leading(rec->blocks, rec->blockFrames);
    return frame;
}

LoopFrame* Vm_LoopFrame(ThreadRecord* rec, int d)
{
    LoopFrame* frame = FrameAt(rec->loops, d);
    rec->loopFrames = Leading(rec->loops, rec->loopFrames);
    return frame;
}

// Call frames have no leading count, so callers must check for null here.
CallFrame* Vm_CallFrame(ThreadRecord* rec, int d)
{
    return FrameAt(rec->calls, d);
}

// Changes both depths or neither: they are stored only after both limits and all needed frames are
// settled. Frames made before a failure stay for reuse.
int Vm_SetDepths(ThreadRecord* rec, int block, int loop)
{
    if (block >= NEST_LIMIT) return NestLimit(CMD_BLOCK_BEGIN);
    if (loop >= NEST_LIMIT) return NestLimit(CMD_LOOP_BEGIN);
    // The frame at each depth exists, so opening the next block or loop finds it.
    if (block < rec->blockFrames && loop < rec->loopFrames) {
        rec->blockDepth = static_cast<int8_t>(block);
        rec->loopDepth = static_cast<int8_t>(loop);
        return 0;
    }
    // With one frame in each stack, block 2 and loop 0 miss the quick path above, since 2 is not
    // below 1; blocks 1 and 2 are made here before the depths are stored.
    for (int d = 0; d <= block; ++d)
        if (!rec->blocks[d] && !Vm_BlockFrame(rec, d)) return -1;
    for (int d = 0; d <= loop; ++d)
        if (!rec->loops[d] && !Vm_LoopFrame(rec, d)) return -1;
    rec->blockDepth = static_cast<int8_t>(block);
    rec->loopDepth = static_cast<int8_t>(loop);
    return 0;
}

// Null text empties the string but keeps its buffer for reuse. Capacity counts the NUL, so "abc"
// needs 4 bytes, and a shorter text later fits without reallocating.
int Arg_SetFrameString(FrameString* slot, const char* text)
{
    if (!text) {
        if (slot->text) slot->text[0] = '\0';
        return 0;
    }
    size_t length = std::strlen(text);
    if (!slot->text || slot->capacity < length + 1) {
        // Kept in a separate pointer because a failed realloc leaves the old block allocated, and
        // the slot must still own it.
        auto* grown = static_cast<char*>(std::realloc(slot->text, length + 1));
        if (!grown) {
            Err_ReportScript(ERR_NO_MEMORY, 1);
            return -1;
        }
        slot->text = grown;
        slot->capacity = static_cast<uint32_t>(length + 1);
    }
    std::memcpy(slot->text, text, length + 1);
    return 0;
}

namespace {

int64_t LoopCounterVar(int32_t, int64_t)
{
    const ThreadRecord* rec = g_curThread;
    // The innermost open loop sits one below the depth, so depth 2 reads loops[1]; depth 0 means
    // no loop is open.
    return rec && rec->loopDepth > 0 ? rec->loops[rec->loopDepth - 1]->counter : 0;
}

int64_t CallArgVar(int32_t, int64_t e)
{
    return Vm_CallArgInt(e);
}

int64_t CallArgInfoVar(int32_t, int64_t e)
{
    const CallFrame* call = CurrentCall();
    if (call && e == 0) return call->argCount;
    // Limited by the array, not by argCount, so elements past the count can be asked about too.
    return call && e > 0 && InSlots(e) ? call->argGiven[e] : 0;
}

int64_t ReturnVar(int32_t, int64_t e)
{
    return Vm_ReturnInt(e);
}

int64_t ReturnInfoVar(int32_t, int64_t e)
{
    const CallFrame* call = CurrentCall();
    if (call && e == 0) return call->returnCount;
    return call && e > 0 && InSlots(e) ? call->returnGiven[e] : 0;
}

int64_t IntSlotVar(int32_t, int64_t e)
{
    const ThreadRecord* rec = g_curThread;
    // Element 0 is an ordinary slot here, unlike in the call variables, where it holds the count.
    return rec && InSlots(e) ? rec->intSlots[e] : 0;
}

int64_t PassVar(int32_t, int64_t)
{
    return static_cast<int64_t>(g_vmPassCounter);
}

int64_t ThreadCountVar(int32_t, int64_t)
{
    return g_threadRoot ? g_threadRoot->childCount : 0;
}

} // namespace

// Hands out the reader itself so that callers can look a number up once and keep it; null means
// the number is not an integer variable of the thread.
SysIntReader Vm_ThreadVarIntReader(int32_t number)
{
    switch (number) {
    case 48: return LoopCounterVar;
    case 53: return CallArgVar;
    case 56: return CallArgInfoVar;
    case 57: return ReturnVar;
    case 60: return ReturnInfoVar;
    case 61: return IntSlotVar;
    case 103: return PassVar;
    case 119: return ThreadCountVar;
    default: return nullptr;
    }
}

int Vm_ThreadVarInt(int32_t number, int64_t e, int64_t* value)
{
    const SysIntReader reader = Vm_ThreadVarIntReader(number);
    *value = reader ? reader(number, e) : 0;
    // Tells whether the number belongs here, not whether the element exists: a known number with a
    // bad element gives 1 and the value 0.
    return reader != nullptr;
}

int Vm_ThreadVarReal(int32_t number, int64_t e, double* value)
{
    const CallFrame* call = CurrentCall();
    *value = 0.0;
    switch (number) {
    case 54:
        // With two arguments, elements 1 and 2 are read; 0 and 3 leave 0.0 and still count as
        // answered.
        if (call && e > 0 && InCount(e, call->argCount)) *value = call->reals[e];
        return 1;
    case 58:
        if (call && e > 0 && InCount(e, call->returnCount)) *value = call->returnReals[e];
        return 1;
    case 62:
        if (g_curThread && InSlots(e)) *value = g_curThread->realSlots[e];
        return 1;
    default: return 0;
    }
}

int Vm_ThreadVarString(int32_t number, int64_t e, char* buffer, size_t size)
{
    const CallFrame* call = CurrentCall();
    const char* text = "";
    switch (number) {
    case 55:
        if (call && e > 0 && InCount(e, call->argCount)) text = Vm_FrameText(call->strings[e]);
        break;
    case 59:
        if (call && e > 0 && InCount(e, call->returnCount)) text = Vm_FrameText(call->returnStrings[e]);
        break;
    case 63:
        if (g_curThread && InSlots(e)) text = Vm_FrameText(g_curThread->stringSlots[e]);
        break;
    case 118:
        if (g_curThreadNode && g_curThreadNode->name) text = g_curThreadNode->name;
        break;
    case 123: text = g_threadPath; break;
    // Leaves the buffer untouched, so the caller has to set it beforehand.
    default: return 0;
    }
    // One byte is held back for the NUL, so size must be at least 1.
    size_t length = Expr_FitLength(text, std::strlen(text), size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return 1;
}
