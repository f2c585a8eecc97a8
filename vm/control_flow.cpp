// Labels, jumps, calls, blocks and loops. The compiler writes every branch target into the
// length field of a record, so these handlers read their records directly; only break,
// restart, loop begin, call, return and the label test bind their arguments. Each stack
// holds at most NEST_LIMIT frames; the frame at the current depth always exists, so opening
// the next block, loop or call finds it.
#include "foundation/err.h"
#include "include/command_codes.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/expr.h"
#include "vm/expr_program_ops.h"
#include "vm/script_body.h"
#include "vm/thread.h"
#include "vm/var.h"
#include "vm/vm_commands.h"
#include "vm/vm_errors.h"

#include <cstdlib>
#include <cstring>

namespace {

// Call arguments and return values by parameter number: p1..p16 integers, p17..p32 reals,
// p33..p48 strings for a call; one lower for a return, whose p0 is the first integer.
constexpr int CALL_FIRST_INT = 1;
constexpr int RETURN_FIRST_INT = 0;

char g_labelName[EXPR_STRING_BYTES];

int NotOpen(int command, int opener)
{
    Err_ReportScriptf(ERR_NOT_OPEN, 1, g_cmdNames[command], g_cmdNames[command], g_cmdNames[opener]);
    return -1;
}

int NestLimit(int command)
{
    Err_ReportScriptf(ERR_NEST_LIMIT, 1, g_cmdNames[command], g_cmdNames[command], NEST_LIMIT);
    return -1;
}

int Malformed(int command)
{
    Err_ReportScriptf(VM_ERR_ARG_SHAPE, 1, g_cmdNames[command]);
    return -1;
}

int32_t FindLabel(const char* name)
{
    int32_t label = Label_Find(name, std::strlen(name));
    if (label < 0) Err_ReportScriptf(ERR_NO_LABEL, 1, name);
    return label;
}

// Goes on at instruction `pc` of script file `script`, entering the file when it differs.
int GoTo(ThreadRecord* rec, int32_t script, uint32_t pc)
{
    if ((script != rec->script || !rec->body) && Vm_EnterScript(rec, script) != 0) return -1;
    rec->pc = pc;
    return 0;
}

// The branch target a record's length field holds.
uint32_t Target(int32_t i)
{
    return Arg_Record(i).length;
}

// Binds a break or restart: how many enclosing frames it leaves (parameter 0, 1 when not
// given). False when binding failed.
bool BindCount(int code, int64_t* n)
{
    if (Arg_Bind(code) != 0) return false;
    *n = g_paramSlot[0] ? g_argValue[g_paramSlot[0]] : 1;
    return true;
}

// Fills values 1..16 of a call's arguments or a return's values from the bound parameters:
// integer k from parameter first + k - 1, real k from first + 15 + k, string k from
// first + 31 + k; a value not given (or beyond the `count` passed) is cleared.
// The values beyond the `count` passed are cleared (an empty text keeps its buffer).
void ClearValues(int count, int64_t* ints, double* reals, FrameString* strings, uint8_t* given)
{
    for (int k = count + 1; k <= CALL_VALUES; ++k) {
        ints[k] = 0;
        reals[k] = 0.0;
        given[k] = 0;
        if (strings[k].text) strings[k].text[0] = '\0';
    }
}

int FillValues(int first, int count, int64_t* ints, double* reals, FrameString* strings, uint8_t* given)
{
    for (int k = 1; k <= count; ++k) {
        const int pInt = first + k - 1, pReal = pInt + CALL_VALUES, pString = pReal + CALL_VALUES;
        ints[k] = 0;
        reals[k] = 0.0;
        given[k] = 0;
        const char* text = nullptr;
        if (int slot = g_paramSlot[pInt]) {
            ints[k] = g_argValue[slot];
            given[k] = 1;
        } else if (int slot = g_paramSlot[pReal]) {
            if (Arg_EvalSlotReal(slot, &reals[k]) != 0) return -1;
            given[k] = 1;
        } else if (int slot = g_paramSlot[pString]) {
            text = g_argString[slot] ? g_argString[slot] : "";
            given[k] = 1;
        }
        if (Arg_SetFrameString(&strings[k], text) != 0) return -1;
    }
    ClearValues(count, ints, reals, strings, given);
    return 0;
}

// The records of a decoded call or return evaluated as binding evaluates them, numbers into
// `numbers` (by record) and strings into their slots' buffers; the slot tables themselves are
// not written, since nothing reads them before the next binding. A string literal that no
// value takes (a resolved label's name) leaves only the registers its evaluation leaves.
// 0, or -1 after a report.
int EvaluateRecords(const CallInstr& c, const ArgPlan& plan, int64_t* numbers)
{
    for (int i = 0; i < plan.count; ++i) {
        const ArgPlanRecord& r = plan.records[i];
        if (r.kind == PARAM_NUMBER) {
            if (!r.value.program || !Expr_RunQuickInt(*r.value.program, numbers[i])) Expr_ArgInt(r.value, &numbers[i]);
        } else if (i < 64 && ((c.unusedLiterals >> i) & 1)) {
            Expr_SetRegisters(*r.value.program, 0);
        } else if (r.kind == PARAM_STRING) {
            char*& buffer = g_argString[i + 1];
            if (!buffer && !(buffer = static_cast<char*>(std::malloc(ARG_STRING_BYTES)))) {
                Err_ReportScript(ERR_NO_MEMORY, 1);
                return -1;
            }
            int32_t length;
            Expr_ArgString(r.value, buffer, &length);
        }
    }
    return 0;
}

// FillValues for a decoded call or return: value k from the record its source names.
inline int FillDecoded(const CallInstr& c, const ArgPlan& plan, const int64_t* numbers, int64_t* ints,
                       double* reals, FrameString* strings, uint8_t* given)
{
    if (c.numbersOnly) {
        // Nothing here can fail. Beyond the values passed only the given bytes can be read
        // (the other values are read up to the count passed, which a later call rewrites), so
        // only those are cleared there.
        std::memset(given + 1, 0, CALL_VALUES * sizeof *given);
        for (int k = 1; k <= c.count; ++k) {
            const bool number = c.sources[k] == CALL_SOURCE_INT;
            ints[k] = number ? numbers[c.records[k]] : 0;
            reals[k] = 0.0;
            given[k] = number;
            if (strings[k].text) strings[k].text[0] = '\0';
        }
        return 0;
    }
    for (int k = 1; k <= c.count; ++k) {
        const int record = c.records[k];
        ints[k] = 0;
        reals[k] = 0.0;
        given[k] = c.sources[k] != CALL_SOURCE_NONE;
        const char* text = nullptr;
        switch (c.sources[k]) {
        case CALL_SOURCE_INT: ints[k] = numbers[record]; break;
        case CALL_SOURCE_REAL:
            if (Expr_ArgReal(plan.records[record].value, &reals[k]) == EXPR_FAILED) {
                given[k] = 0;
                return -1;
            }
            break;
        case CALL_SOURCE_STRING: text = g_argString[record + 1]; break;
        default: break;
        }
        if (Arg_SetFrameString(&strings[k], text) != 0) return -1;
    }
    ClearValues(c.count, ints, reals, strings, given);
    return 0;
}

// The rest of a call once its values are in frame depth + 1: the caller's return state in
// frame `depth`, and on to the label.
int EnterCall(ThreadRecord* rec, int depth, int32_t label)
{
    CallFrame* caller = rec->calls[depth];
    caller->returnPc = g_curPc + 1;
    caller->script = rec->script;
    caller->line = Script_LineAt(rec->body, g_curPc);
    caller->blockDepth = static_cast<uint8_t>(rec->blockDepth);
    caller->loopDepth = static_cast<uint8_t>(rec->loopDepth);
    rec->callDepth = static_cast<int8_t>(depth + 1);
    const LabelRecord* target = g_labels[label];
    return GoTo(rec, target->script, target->pc);
}

// The rest of a return once its values are in the caller's frame: back to the call.
int LeaveCall(ThreadRecord* rec, int depth, int count)
{
    CallFrame* caller = rec->calls[depth - 1];
    caller->returnCount = static_cast<int8_t>(count);
    rec->callDepth = static_cast<int8_t>(depth - 1);
    // Back at the call, the blocks and loops open there are the ones that count again.
    if (Vm_SetDepths(rec, caller->blockDepth, caller->loopDepth) != 0) return -1;
    return GoTo(rec, caller->script, caller->returnPc);
}

// The values a call or return passes: its operand byte, at most CALL_VALUES.
int ValueCount(int command, const ThreadRecord* rec)
{
    const int count = Script_Operand(rec->body, g_curPc);
    if (count > CALL_VALUES) return Malformed(command);
    return count;
}

} // namespace

int Cmd_Jump()
{
    if (Arg_Require(CMD_JUMP, 1) != 0) return -1;
    const ArgRecord r = Arg_Record(0);
    int32_t label;
    if (r.length & LABEL_RESOLVED_MASK) {
        label = static_cast<int32_t>(r.length & ~LABEL_RESOLVED_MASK);
        if (label >= g_labelCount) return Malformed(CMD_JUMP);
    } else {
        int32_t length;
        if (Arg_EvalString(r, 18, g_labelName, &length) != 0) return -1;
        if ((label = FindLabel(g_labelName)) < 0) return -1;
    }
    const LabelRecord* target = g_labels[label];
    ThreadRecord* rec = g_curThread;
    // A label's depths count from the start of its subroutine; inside a call, the depths at
    // the call come on top.
    int block = target->blockDepth, loop = target->loopDepth;
    if (rec->callDepth > 0) {
        const CallFrame* call = rec->calls[rec->callDepth - 1];
        block += call->blockDepth;
        loop += call->loopDepth;
    }
    if (Vm_SetDepths(rec, block, loop) != 0) return -1;
    return GoTo(rec, target->script, target->pc);
}

int Cmd_Call()
{
    if (Arg_BindCall(CMD_CALL) != 0) return -1;
    ThreadRecord* rec = g_curThread;
    const int depth = rec->callDepth;
    if (depth + 1 >= NEST_LIMIT) return NestLimit(CMD_CALL);
    const int count = ValueCount(CMD_CALL, rec);
    if (count < 0) return -1;

    // A constant label name was resolved at load; any other is looked up now.
    int32_t label = Script_CallLabel(rec->body, g_curPc);
    if (label >= g_labelCount) label = -1;
    if (label < 0) {
        const int slot = g_paramSlot[0];
        label = FindLabel(slot && g_argString[slot] ? g_argString[slot] : "");
        if (label < 0) return -1;
    }

    CallFrame* callee = Vm_CallFrame(rec, depth + 1);
    if (!callee) return -1;
    if (FillValues(CALL_FIRST_INT, count, callee->ints, callee->reals, callee->strings, callee->argGiven) !=
        0)
        return -1;
    callee->argCount = static_cast<int8_t>(count);
    return EnterCall(rec, depth, label);
}

int Cmd_CallDecoded(const CallInstr& c, const ArgPlan& plan)
{
    ThreadRecord* rec = g_curThread;
    // A label the loader did not resolve is looked up by name: the handler does it.
    if (c.label < 0 || c.label >= g_labelCount) return CMD_USE_HANDLER;
    int64_t numbers[ARG_SLOTS];
    if (EvaluateRecords(c, plan, numbers) != 0) return -1;
    const int depth = rec->callDepth;
    if (depth + 1 >= NEST_LIMIT) return NestLimit(CMD_CALL);
    CallFrame* callee = Vm_CallFrame(rec, depth + 1);
    if (!callee) return -1;
    if (FillDecoded(c, plan, numbers, callee->ints, callee->reals, callee->strings, callee->argGiven) != 0)
        return -1;
    callee->argCount = static_cast<int8_t>(c.count);
    return EnterCall(rec, depth, c.label);
}

int Cmd_Return()
{
    if (Arg_Bind(CMD_RETURN) != 0) return -1;
    ThreadRecord* rec = g_curThread;
    const int depth = rec->callDepth;
    if (depth == 0) {
        if (rec->system) return NotOpen(CMD_RETURN, CMD_CALL);
        // A thread's top-level return ends the thread.
        Vm_EndThread(g_curThreadNode);
        return -1;
    }
    const int count = ValueCount(CMD_RETURN, rec);
    if (count < 0) return -1;
    CallFrame* caller = rec->calls[depth - 1];
    if (FillValues(RETURN_FIRST_INT, count, caller->returnInts, caller->returnReals, caller->returnStrings,
                   caller->returnGiven) != 0)
        return -1;
    return LeaveCall(rec, depth, count);
}

int Cmd_ReturnDecoded(const CallInstr& c, const ArgPlan& plan)
{
    ThreadRecord* rec = g_curThread;
    // At the top level the handler binds, then ends the thread or reports.
    const int depth = rec->callDepth;
    if (depth == 0) return CMD_USE_HANDLER;
    int64_t numbers[ARG_SLOTS];
    if (EvaluateRecords(c, plan, numbers) != 0) return -1;
    CallFrame* caller = rec->calls[depth - 1];
    if (FillDecoded(c, plan, numbers, caller->returnInts, caller->returnReals, caller->returnStrings,
                    caller->returnGiven) != 0)
        return -1;
    return LeaveCall(rec, depth, c.count);
}

int Cmd_LabelExists()
{
    if (Arg_Bind(CMD_LABEL_EXISTS) != 0) return -1;
    const int target = g_paramSlot[1];
    if (!target || !g_paramSlot[2]) return 0;
    const int name = g_paramSlot[0];
    const char* text = name && g_argString[name] ? g_argString[name] : "";
    const int32_t v = g_argVarId[target];
    const VarRecord* rec = Var_Record(v);
    if (!rec || (rec->type != VAR_INT && rec->type != VAR_REAL)) {
        Err_ReportScript(ERR_VAR_TYPE, 1);
        return -1;
    }
    Var_SetInt(v, g_argVarElem[target], Label_Find(text, std::strlen(text)) >= 0 ? 1 : 0);
    return 0;
}

int Cmd_BlockBegin()
{
    if (Arg_Require(CMD_BLOCK_BEGIN, 3) != 0) return -1;
    ThreadRecord* rec = g_curThread;
    const int depth = rec->blockDepth;
    if (depth + 1 >= NEST_LIMIT) return NestLimit(CMD_BLOCK_BEGIN);
    if (!Vm_BlockFrame(rec, depth + 1)) return -1;
    BlockFrame* frame = rec->blocks[depth];
    frame->begin = g_curPc;
    frame->loopDepth = static_cast<uint8_t>(rec->loopDepth);
    frame->end = Target(2);
    rec->blockDepth = static_cast<int8_t>(depth + 1);

    const ArgRecord condition = Arg_Record(0);
    const int t = Arg_EvalType(condition);
    int64_t truth;
    if (!t || Arg_EvalInt(condition, t, &truth) != 0) return -1;
    if (truth == 0) rec->pc = Target(1) ? Target(1) : frame->end;
    return 0;
}

int Cmd_ElseBranch()
{
    ThreadRecord* rec = g_curThread;
    if (rec->blockDepth == 0) return NotOpen(CMD_ELSE_BRANCH, CMD_BLOCK_BEGIN);
    if (g_curInstr.argCount == 0) return 0; // a plain else
    if (Arg_Require(CMD_ELSE_BRANCH, 2) != 0) return -1;
    const ArgRecord condition = Arg_Record(0);
    const int t = Arg_EvalType(condition);
    int64_t truth;
    if (!t || Arg_EvalInt(condition, t, &truth) != 0) return -1;
    if (truth == 0) rec->pc = Target(1) ? Target(1) : rec->blocks[rec->blockDepth - 1]->end;
    return 0;
}

int Cmd_JumpToBlockEnd()
{
    ThreadRecord* rec = g_curThread;
    if (rec->blockDepth == 0) return NotOpen(CMD_ELSE_BRANCH, CMD_BLOCK_BEGIN);
    rec->pc = rec->blocks[rec->blockDepth - 1]->end;
    return 0;
}

int Cmd_BlockBreak()
{
    int64_t n;
    if (!BindCount(CMD_BLOCK_BREAK, &n)) return -1;
    if (n <= 0) return 0;
    ThreadRecord* rec = g_curThread;
    const int depth = rec->blockDepth;
    if (n > depth) return NotOpen(CMD_BLOCK_BREAK, CMD_BLOCK_BEGIN);
    // The n-th enclosing block stays open; the instruction at its end closes it.
    const BlockFrame* frame = rec->blocks[depth - n];
    rec->blockDepth = static_cast<int8_t>(depth - n + 1);
    rec->pc = frame->end;
    return Vm_SetDepths(rec, rec->blockDepth, frame->loopDepth);
}

int Cmd_BlockRestart()
{
    int64_t n;
    if (!BindCount(CMD_BLOCK_RESTART, &n)) return -1;
    if (n <= 0) return 0;
    ThreadRecord* rec = g_curThread;
    const int depth = rec->blockDepth;
    if (n > depth) return NotOpen(CMD_BLOCK_RESTART, CMD_BLOCK_BEGIN);
    // The block-begin instruction opens the block again and tests its condition anew.
    const BlockFrame* frame = rec->blocks[depth - n];
    rec->pc = frame->begin;
    return Vm_SetDepths(rec, static_cast<int>(depth - n), frame->loopDepth);
}

int Cmd_BlockEnd()
{
    ThreadRecord* rec = g_curThread;
    if (rec->blockDepth == 0) return NotOpen(CMD_BLOCK_END, CMD_BLOCK_BEGIN);
    --rec->blockDepth;
    rec->blocks[rec->blockDepth]->end = 0;
    return 0;
}

int Cmd_LoopBegin()
{
    if (Arg_Bind(CMD_LOOP_BEGIN) != 0 || Arg_Require(CMD_LOOP_BEGIN, 2) != 0) return -1;
    ThreadRecord* rec = g_curThread;
    const int depth = rec->loopDepth;
    if (depth + 1 >= NEST_LIMIT) return NestLimit(CMD_LOOP_BEGIN);
    const ArgRecord count = Arg_Record(0);
    const int t = Arg_EvalType(count);
    int64_t limit;
    if (!t || Arg_EvalInt(count, t, &limit) != 0) return -1;
    if (!Vm_LoopFrame(rec, depth + 1)) return -1;
    LoopFrame* frame = rec->loops[depth];
    frame->begin = g_curPc + 1;
    frame->blockDepth = static_cast<uint8_t>(rec->blockDepth);
    frame->end = Target(1);
    frame->counter = 1;
    frame->limit = limit;
    rec->loopDepth = static_cast<int8_t>(depth + 1);
    if (limit == 0) {
        frame->counter = 0;
        rec->pc = frame->end;
    }
    return 0;
}

int Cmd_LoopEnd()
{
    ThreadRecord* rec = g_curThread;
    if (rec->loopDepth == 0) {
        Err_ReportScript(ERR_NO_OPEN_LOOP, 1);
        return -1;
    }
    LoopFrame* frame = rec->loops[rec->loopDepth - 1];
    // A count of n runs the body n times; -1 runs it until broken; any other negative count
    // runs it once.
    if (frame->limit != -1 && frame->counter >= frame->limit) {
        --rec->loopDepth;
        frame->counter = 0;
        frame->limit = 0;
        frame->begin = 0;
        return 0;
    }
    frame->counter = static_cast<int64_t>(static_cast<uint64_t>(frame->counter) + 1);
    rec->pc = frame->begin;
    // The frames up to a saved depth exist: they did when the loop began.
    rec->blockDepth = static_cast<int8_t>(frame->blockDepth);
    return 0;
}

namespace {

// Break and continue leave the n-th enclosing loop open at its loop-end instruction: after a
// break (counter and limit 0) it closes the loop, after a continue it counts on.
int LeaveLoops(int code, bool breaking)
{
    int64_t n;
    if (!BindCount(code, &n)) return -1;
    if (n <= 0) return 0;
    ThreadRecord* rec = g_curThread;
    const int depth = rec->loopDepth;
    if (n > depth) return NotOpen(code, CMD_LOOP_BEGIN);
    LoopFrame* frame = rec->loops[depth - n];
    if (breaking) {
        frame->counter = 0;
        frame->limit = 0;
    }
    rec->pc = frame->end;
    return Vm_SetDepths(rec, frame->blockDepth, static_cast<int>(depth - n + 1));
}

} // namespace

int Cmd_LoopBreak()
{
    return LeaveLoops(CMD_LOOP_BREAK, true);
}

int Cmd_LoopContinue()
{
    return LeaveLoops(CMD_LOOP_CONTINUE, false);
}
