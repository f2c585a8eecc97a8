// A thread's turn: instructions until one ends it or the stop flag is set.
//
// A body runs through its decoded instructions (vm/decoded_body.h), each chunk decoded the
// first time the run enters it: the
// program counter stays in a register, the hot commands run in place on their decoded
// operands, and every other instruction calls its handler with the current instruction set
// for it. The globals a report or a handler reads (g_curPc, the thread's pc) are written for
// every instruction, as they were. The stop flag and the pause are read at the start of the
// turn, after every handler, after every expression the byte-code walk evaluated (only a
// walk reports), and on every backward jump, so that a loop ends or pauses when the shell
// asks; a pause noticed there pumps before the next instruction, which then runs once.
//
// A chunk that cannot be decoded (memory ran out) and any body while g_vmRunDecoded is clear
// run through the handlers: one handler call per instruction (or the pause trampoline's), the
// flags read before each. In debug mode both loops check the cursor's corners after every
// instruction.
#include "foundation/err.h"
#include "include/engine_state.h"
#include "include/engine_texts.h"
#include "include/project_settings.h"
#include "include/system_info.h"
#include "platform/events.h"
#include "platform/platform.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/decoded_body.h"
#include "vm/expr_program.h"
#include "vm/expr_program_ops.h"
#include "vm/script_body.h"
#include "vm/thread.h"
#include "vm/turn.h"
#include "vm/var.h"
#include "vm/vm_commands.h"
#include "vm/vm_errors.h"

uint8_t g_vmRunDecoded = 1;

namespace {

constexpr int CORNER_CHECK_INTERVAL = 1024;
constexpr int CORNER_MARGIN = 8;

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

bool Paused()
{
    return g_runInBackground == 0 && g_vmPaused.load(std::memory_order_relaxed) != 0;
}

bool Stopped()
{
    return g_stopFlag.load(std::memory_order_relaxed) != 0;
}

template <bool Debug> void RunTables(ThreadRecord* rec, bool startOfTurn)
{
    uint8_t result = 0;
    while (result == 0 && !Stopped()) {
        const ScriptBody* body = rec->body;
        const uint32_t pc = rec->pc;
        if (!body || pc >= body->count) {
            PcOutOfRange(rec, pc, startOfTurn);
            return;
        }
        startOfTurn = false;
        rec->pc = pc + 1;
        g_curPc = pc;
        g_curInstr = {Script_Args(body, pc), Script_ArgCount(body, pc), body->expr, body->exprSize, nullptr};
        result = static_cast<uint8_t>((Paused() ? Vm_PumpWhilePaused : Script_Handler(body, pc))());
        if (Debug) CheckCorners();
    }
}

// ---- The hot commands ----------------------------------------------------------------------
//
// Each reads its decoded operands and the thread, computes the next instruction into `next`
// (already pc + 1), and says how it went: done, done with an expression walked (the flags
// are due), failed (reported: the turn ends where the instruction left the thread), or left to
// the handler before it changed anything. The checks the handlers make on the state are the
// same, in the same order; what they refuse is refused by the handler itself.

enum Hot : uint8_t { HOT_DONE, HOT_WALKED, HOT_FAILED, HOT_HANDLER };

[[gnu::always_inline]] inline Hot After(ExprRun run)
{
    return run == EXPR_DECODED ? HOT_DONE : (run == EXPR_WALKED ? HOT_WALKED : HOT_FAILED);
}

using expr::Holds;

// An integer evaluation: a one-op program in place, any other through its entry.
[[gnu::always_inline]] inline ExprRun EvalInt(const ExprArg& arg, int64_t* value)
{
    if (arg.program && (Expr_RunQuickInt(*arg.program, *value) || Expr_RunPairInt(*arg.program, *value)))
        return EXPR_DECODED;
    return Expr_ArgInt(arg, value);
}

// A condition: compared in place when CMP names the comparison of a variable or of one quick
// op with an immediate (0: any program).
template <char CMP> [[gnu::always_inline]] inline ExprRun Condition(const BranchInstr& b, int64_t* truth)
{
    if constexpr (CMP != 0) {
        const ExprProgram& p = *b.condition.program;
        int64_t x, element;
        if (b.var) {
            if (expr::UserInt(b.var, 0, x)) {
                expr::IntApply<CMP>(x, b.imm, *truth);
                Expr_SetRegisters(p, 0);
                return EXPR_DECODED;
            }
        } else if (Expr_QuickInt(p.ops[0], x, element)) {
            expr::IntApply<CMP>(x, b.imm, *truth);
            Expr_SetRegisters(p, p.ops[0].keepsElement ? element : 0);
            return EXPR_DECODED;
        }
    }
    return EvalInt(b.condition, truth);
}

template <bool Debug, char CMP>
[[gnu::always_inline]] inline Hot BlockBegin(ThreadRecord* rec, const BranchInstr& b, uint32_t pc, uint32_t& next)
{
    const int depth = rec->blockDepth;
    // The handler reports the limit and makes the next frame.
    if (depth + 1 >= NEST_LIMIT || !rec->blocks[depth + 1]) return HOT_HANDLER;
    BlockFrame* frame = rec->blocks[depth];
    frame->begin = pc;
    frame->loopDepth = static_cast<uint8_t>(rec->loopDepth);
    frame->end = b.end;
    rec->blockDepth = static_cast<int8_t>(depth + 1);
    int64_t truth;
    const ExprRun run = Condition<CMP>(b, &truth);
    if (run == EXPR_FAILED) return HOT_FAILED;
    if (truth == 0) {
        next = b.next ? b.next : b.end;
        if (!Debug && b.skipsElse) next = b.next + 1;
        if (!Debug && b.closesAtEnd) {
            // The block-end instruction, run here: the block closes, the turn goes on after it.
            rec->blockDepth = static_cast<int8_t>(depth);
            frame->end = 0;
            next = b.end + 1;
        }
    }
    return After(run);
}

template <bool Debug, char CMP>
[[gnu::always_inline]] inline Hot ElseIf(ThreadRecord* rec, const BranchInstr& b, uint32_t& next)
{
    if (rec->blockDepth == 0) return HOT_HANDLER;
    int64_t truth;
    const ExprRun run = Condition<CMP>(b, &truth);
    if (run == EXPR_FAILED) return HOT_FAILED;
    if (truth == 0) next = !Debug && b.skipsElse ? b.next + 1 : b.next ? b.next : rec->blocks[rec->blockDepth - 1]->end;
    return After(run);
}

// The end of a taken branch, and the block end it lands on run here at once when that lies
// ahead (outside debug mode, which counts it): the turn goes on after the block.
template <bool Debug>
[[gnu::always_inline]] inline Hot ToBlockEnd(ThreadRecord* rec, const DecodedInstr* code, uint32_t pc, uint32_t count,
                                             uint32_t& next)
{
    const int depth = rec->blockDepth;
    if (depth == 0) return HOT_HANDLER;
    BlockFrame* frame = rec->blocks[depth - 1];
    next = frame->end;
    if (!Debug && next > pc && next < count && code[next].kind == INSTR_BLOCK_END) {
        rec->blockDepth = static_cast<int8_t>(depth - 1);
        frame->end = 0;
        ++next;
    }
    return HOT_DONE;
}

[[gnu::always_inline]] inline Hot LoopEnd(ThreadRecord* rec, uint32_t& next)
{
    const int depth = rec->loopDepth;
    if (depth == 0) return HOT_HANDLER;
    LoopFrame* frame = rec->loops[depth - 1];
    // A count of n runs the body n times; -1 runs it until broken; any other negative count
    // runs it once.
    if (frame->limit != -1 && frame->counter >= frame->limit) {
        rec->loopDepth = static_cast<int8_t>(depth - 1);
        frame->counter = 0;
        frame->limit = 0;
        frame->begin = 0;
        return HOT_DONE;
    }
    frame->counter = static_cast<int64_t>(static_cast<uint64_t>(frame->counter) + 1);
    rec->blockDepth = static_cast<int8_t>(frame->blockDepth);
    next = frame->begin;
    return HOT_DONE;
}

// A while loop's head: a first instruction that tests and closes at its own block end (an if
// around a break), so that the loop end that jumps back to it runs it at once.
[[gnu::always_inline]] inline bool WhileHead(const DecodedInstr& in)
{
    return (in.kind == INSTR_BLOCK_BEGIN || (in.kind >= INSTR_IF_EQ && in.kind <= INSTR_IF_LE)) && in.branch->closesAtEnd;
}

[[gnu::always_inline]] inline Hot RunWhileHead(ThreadRecord* rec, const DecodedInstr& in, uint32_t pc, uint32_t& next)
{
    switch (in.kind) {
#define QV_HEAD(NAME, CH)                                                                                    \
    case INSTR_IF_##NAME: return BlockBegin<false, CH>(rec, *in.branch, pc, next);
        QV_INT_COMPARES(QV_HEAD)
#undef QV_HEAD
    default: return BlockBegin<false, 0>(rec, *in.branch, pc, next);
    }
}

// The element operators of g_assignOps, the two commonest in place; 0, or -1 after a report.
[[gnu::always_inline]] inline int AssignInt(const AssignInstr& a, int64_t e, uint8_t op, int64_t x)
{
    switch (op) {
    case ARG_OP_SET:
        if (Holds(a.var, e)) a.var->ints[e] = x;
        return 0;
    case ARG_OP_ADD:
        if (Holds(a.var, e))
            a.var->ints[e] = static_cast<int64_t>(static_cast<uint64_t>(a.var->ints[e]) + static_cast<uint64_t>(x));
        return 0;
    default: {
        AssignValue value;
        value.i = x;
        return g_assignOps[op](a.id, e, value);
    }
    }
}

// The text of element e, cut as the walk reads a string: the bytes kept of it.
size_t KeptText(const VarRecord* var, int64_t e)
{
    const char* text = var->strings[e] ? var->strings[e] : "";
    const size_t length = std::strlen(text);
    return length < EXPR_STRING_BYTES ? length : Expr_FitLength(text, length, EXPR_STRING_BYTES - 1);
}

// `+=` on a string element, and `s = s + e`: the element keeps its text and the value joins it
// in place, cut at 4095 bytes on a character boundary as a join is.
Hot Append(const AssignInstr& a, int64_t e, ExprText value, Hot done)
{
    const size_t kept = KeptText(a.var, e);
    const size_t added = Expr_FitLength(value.bytes, value.length, EXPR_STRING_BYTES - 1 - kept);
    return Var_AppendStringBytes(a.id, e, kept, value.bytes, added) == 0 ? done : HOT_FAILED;
}

[[gnu::noinline]] Hot AssignText(const AssignInstr& a, int64_t e, uint8_t op)
{
    if (op == ARG_OP_SET && a.selfText) {
        const ExprProgram& part = *a.values[2].program->Part();
        if (Expr_RunProgram(part)) return Holds(a.var, 0) ? Append(a, 0, Expr_ResultText(part), HOT_DONE) : HOT_DONE;
        // The part gave up: the whole value is walked, from the start.
    }
    ExprText value;
    const ExprRun run = Expr_ArgText(a.values[2], &value);
    if (run == EXPR_FAILED) return HOT_FAILED;
    if (!Holds(a.var, e)) return After(run);
    if (op == ARG_OP_ADD) return Append(a, e, value, After(run));
    return Var_SetStringBytes(a.id, e, value.bytes, value.length) == 0 ? After(run) : HOT_FAILED;
}

[[gnu::noinline]] Hot AssignReal(const AssignInstr& a, int64_t e, uint8_t op)
{
    AssignValue value;
    const ExprRun run = Expr_ArgReal(a.values[1], &value.d);
    if (run == EXPR_FAILED || g_assignOps[op + ASSIGN_OPS / 2](a.id, e, value) != 0) return HOT_FAILED;
    return After(run);
}

// `v = v op e` on an integer variable or element (e): v op (the part), without reading v twice.
// False when the part or the operator gives up; the whole value is then evaluated the long way
// (the part left the registers the walk leaves at that point).
[[gnu::always_inline]] inline bool SelfInt(const AssignInstr& a, int64_t e)
{
    const ExprProgram& whole = *a.values[0].program;
    const ExprProgram& part = *whole.Part();
    int64_t value;
    if (!Expr_RunQuickInt(part, value) && !Expr_RunInt(part, &value)) return false;
    // The first op read element e of the target (the variable's 0, or the same access).
    if (whole.ops[0].keepsElement) g_exprLastVarElem = e;
    const bool holds = Holds(a.var, e);
    const int64_t current = holds ? a.var->ints[e] : 0;
    int64_t result;
    // The commonest in place, every operator through the evaluator's.
    if (whole.partOp == '+')
        result = static_cast<int64_t>(static_cast<uint64_t>(current) + static_cast<uint64_t>(value));
    else if (!Expr_IntOperator(whole.partOp, current, value, result))
        return false;
    if (holds) a.var->ints[e] = result;
    return true;
}

// The assignment command on a user variable, by the type the variable has now; anything the
// handler would refuse is left to it before the target is evaluated.
[[gnu::always_inline]] inline Hot Assign(const AssignInstr& a, uint8_t op)
{
    const uint8_t type = a.var->type;
    if (type < VAR_INT || type > VAR_STRING || (type == VAR_STRING && op > ARG_OP_ADD)) return HOT_HANDLER;
    // The target first, as the handler evaluates it: the registers, the element among them.
    // A quick target's registers wait: a value that names its variable first replaces them
    // all, and anything else writes them before it evaluates.
    const ExprProgram& target = *a.target.program;
    int64_t e = 0, unused;
    // A plain variable's reference names element 0 and reads nothing.
    const bool waiting =
        target.quick && (target.ops[0].code == expr::EOP_REF_INT || Expr_QuickInt(target.ops[0], unused, e));
    if (!waiting) {
        if (!Expr_RunProgram(target)) return HOT_HANDLER;
        e = g_exprLastVarElem;
    }
    if (type == VAR_INT && a.selfInt && op == ARG_OP_SET && SelfInt(a, e)) return HOT_DONE;
    if (waiting) Expr_SetRegisters(target, e);
    if (type == VAR_REAL) return AssignReal(a, e, op);
    if (type == VAR_STRING) return AssignText(a, e, op);
    int64_t x;
    const ExprRun run = EvalInt(a.values[0], &x);
    if (run == EXPR_FAILED || AssignInt(a, e, op, x) != 0) return HOT_FAILED;
    return After(run);
}

// The general assignment out of line: where the fast forms below give up.
[[gnu::noinline]] Hot AssignSet(const AssignInstr& a)
{
    return Assign(a, ARG_OP_SET);
}

// INSTR_SET_INT and INSTR_SET_ELEM_INT: what Assign does for them, without the checks the
// decoder made. The registers end as the target's evaluation and then the value's leave them:
// the value's, but for the last variable when the value names none (the target's, `a.id` at
// element `e`, which a plain variable's target names 0). Anything else (v not an integer, the
// target or the value giving up) goes the long way, which evaluates both again.
template <bool PLAIN> [[gnu::always_inline]] inline Hot SetInt(const AssignInstr& a)
{
    VarRecord* var = a.var;
    const ExprProgram& value = *a.values[0].program;
    int64_t e = 0, x, unused;
    if (var->type != VAR_INT || (!PLAIN && !Expr_QuickInt(a.target.program->ops[0], unused, e)) ||
        (!Expr_RunQuickInt(value, x) && !Expr_RunPairInt(value, x) && !Expr_RunDuoInt(value, x)))
        return AssignSet(a);
    if (value.lastId < 0) {
        g_exprRegisters.lastVarId = a.id;
        g_exprRegisters.lastVarElem = e;
    }
    if (Holds(var, e)) var->ints[e] = x;
    return HOT_DONE;
}

// An element's target computes its subscripts by a call of its own: the turn calls it in turn.
[[gnu::noinline]] Hot SetElemInt(const AssignInstr& a)
{
    return SetInt<false>(a);
}

// INSTR_SELF_INT: what Assign and SelfInt do for it, without the checks the decoder made.
// Anything else (v not an integer, the part or the operator giving up) goes the long way from
// the start, which the reads here leave as they found it but for the registers, which that
// way writes again.
[[gnu::always_inline]] inline Hot SelfIntPlain(const AssignInstr& a)
{
    VarRecord* var = a.var;
    int64_t value, element;
    if (var->type != VAR_INT || !Expr_QuickInt(a.part->ops[0], value, element)) return AssignSet(a);
    Expr_SetRegisters(*a.part, element);
    const bool holds = var->count > 0;
    const int64_t current = holds ? var->ints[0] : 0;
    int64_t result;
    const uint8_t partOp = a.values[0].program->partOp;
    if (partOp == '+')
        result = static_cast<int64_t>(static_cast<uint64_t>(current) + static_cast<uint64_t>(value));
    else if (!Expr_IntOperator(partOp, current, value, result))
        return AssignSet(a);
    if (holds) var->ints[0] = result;
    return HOT_DONE;
}

// ---- Calls and returns that pass numbers only -------------------------------------------
//
// Each record of such a call is a decoded number or an unused literal (CallInstr::quick): they
// are evaluated in place, the one-op ones' registers written once. Anything else the decoded
// handler does from the start, which is exact: until they are all done the evaluations here
// change nothing but the registers, which it leaves the same again.

// The numbers, by record; false when one gives up.
[[gnu::always_inline]] inline bool QuickRecords(const CallInstr& c, const ArgPlan& plan, int64_t* numbers)
{
    if (c.allQuick) {
        // One op each: only those that compute run; the registers are those of the last
        // record and of the last that names a variable (never a constant).
        const ArgPlanRecord* const records = plan.records;
        const int computed = c.computedCount;
        int64_t element, named = 0;
        for (int j = 0; j < computed; ++j) {
            const int i = c.computed[j];
            if (!Expr_QuickInt(records[i].value.program->ops[0], numbers[i], element)) return false;
            if (i == c.lastNamed) named = element;
        }
        if (c.lastNamed >= 0) {
            g_exprLastVarId = records[c.lastNamed].value.program->lastId;
            g_exprLastVarElem = named;
        }
        if (plan.count > 0) Expr_SetRegisters(*records[plan.count - 1].value.program, named);
        return true;
    }
    if (plan.count == 1 && plan.records[0].kind == PARAM_NUMBER) {
        // One number (a return value): the program leaves its own registers.
        return Expr_RunInt(*plan.records[0].value.program, &numbers[0]);
    }
    const ExprProgram* lastRan = nullptr;
    const ExprProgram* lastNamed = nullptr;
    int64_t lastElement = 0;
    auto flush = [&] {
        if (lastNamed) {
            g_exprLastVarId = lastNamed->lastId;
            g_exprLastVarElem = lastElement;
        }
        if (lastRan) Expr_SetRegisters(*lastRan, lastNamed == lastRan ? lastElement : 0);
        lastRan = lastNamed = nullptr;
    };
    // In locals: the byte stores of a run would make the compiler read them again.
    const int count = plan.count;
    const ArgPlanRecord* const records = plan.records;
    for (int i = 0; i < count; ++i) {
        const ExprProgram* p = records[i].value.program;
        if (records[i].kind != PARAM_NUMBER) {
            lastRan = p; // a literal: its flags only
            continue;
        }
        int64_t element;
        if (p->quick) {
            if (!Expr_QuickInt(p->ops[0], numbers[i], element)) return false;
            lastRan = p;
            if (p->lastId >= 0) lastNamed = p, lastElement = element;
            continue;
        }
        flush();
        if (!Expr_RunInt(*p, &numbers[i])) return false;
    }
    flush();
    return true;
}

// The values into a frame: value k from its record's number, the rest cleared as far as
// anything reads them (FillDecoded).
[[gnu::always_inline]] inline void FillNumbers(const CallInstr& c, const int64_t* numbers, int64_t* ints,
                                               double* reals, FrameString* strings, uint8_t* given)
{
    std::memcpy(given + 1, c.given, CALL_VALUES);
    const int count = c.count;
    for (int k = 1; k <= count; ++k) {
        const int record = c.pick[k];
        ints[k] = record < 0 ? c.constant[k] : numbers[record];
        reals[k] = 0.0;
        if (strings[k].text) strings[k].text[0] = '\0';
    }
}

// A call: HOT_DONE with `next` at the label, HOT_HANDLER when the decoded handler is to run.
[[gnu::always_inline]] inline Hot QuickCall(ThreadRecord* rec, const ScriptBody* body, const CallInstr& c,
                                            const ArgPlan& plan, uint32_t pc, uint32_t& next)
{
    const int depth = rec->callDepth;
    if (c.label >= g_labelCount || depth + 1 >= NEST_LIMIT || !rec->calls[depth + 1] ||
        g_labels[c.label]->script != rec->script)
        return HOT_HANDLER;
    int64_t numbers[ARG_SLOTS];
    if (!QuickRecords(c, plan, numbers)) return HOT_HANDLER;
    CallFrame* callee = rec->calls[depth + 1];
    FillNumbers(c, numbers, callee->ints, callee->reals, callee->strings, callee->argGiven);
    callee->argCount = static_cast<int8_t>(c.count);
    CallFrame* caller = rec->calls[depth];
    caller->returnPc = pc + 1;
    caller->script = rec->script;
    caller->line = Script_LineAt(body, pc);
    caller->blockDepth = static_cast<uint8_t>(rec->blockDepth);
    caller->loopDepth = static_cast<uint8_t>(rec->loopDepth);
    rec->callDepth = static_cast<int8_t>(depth + 1);
    next = g_labels[c.label]->pc;
    return HOT_DONE;
}

// A return to a call in the same script file.
[[gnu::always_inline]] inline Hot QuickReturn(ThreadRecord* rec, const CallInstr& c, const ArgPlan& plan,
                                              uint32_t& next)
{
    const int depth = rec->callDepth;
    if (depth == 0 || rec->calls[depth - 1]->script != rec->script) return HOT_HANDLER;
    int64_t numbers[ARG_SLOTS];
    if (!QuickRecords(c, plan, numbers)) return HOT_HANDLER;
    CallFrame* caller = rec->calls[depth - 1];
    FillNumbers(c, numbers, caller->returnInts, caller->returnReals, caller->returnStrings, caller->returnGiven);
    caller->returnCount = static_cast<int8_t>(c.count);
    rec->callDepth = static_cast<int8_t>(depth - 1);
    // Back at the call, the blocks and loops open there are the ones that count again; their
    // frames are there (Vm_SetDepths makes any that is not, or reports).
    const int block = caller->blockDepth, loop = caller->loopDepth;
    if (block < rec->blockFrames && loop < rec->loopFrames) {
        rec->blockDepth = static_cast<int8_t>(block);
        rec->loopDepth = static_cast<int8_t>(loop);
    } else if (Vm_SetDepths(rec, block, loop) != 0) {
        return HOT_FAILED;
    }
    next = caller->returnPc;
    return HOT_DONE;
}

// ---- The decoded loop ---------------------------------------------------------------------

bool Decoded(const ScriptBody* body)
{
    return g_vmRunDecoded && body;
}

// Before instruction `pc` while the run is paused: pumps as the trampoline does. True when
// the program ends first; the instruction is then skipped, as the trampoline skips it. Out of
// line: inlined, the loop keeps less of its own state in registers.
[[gnu::noinline, gnu::cold]] bool WaitBefore(ThreadRecord* rec, uint32_t pc)
{
    g_curPc = pc;
    rec->pc = pc + 1;
    if (Vm_WaitWhilePaused() != 0) return true;
    rec->pc = pc;
    return false;
}

template <bool Debug> void RunDecoded(ThreadRecord* rec)
{
    bool startOfTurn = true;
    bool flagsDue = true; // the stop flag and the pause are read before the next instruction
    for (;;) {
        const ScriptBody* body = rec->body;
        if (!Decoded(body)) {
            RunTables<Debug>(rec, startOfTurn);
            return;
        }
        // In locals: the stores of a run (bytes among them) would otherwise make the compiler
        // read them again after each.
        const DecodedInstr* const code = Script_DecodedInstrs(body);
        if (!code) {
            RunTables<Debug>(rec, startOfTurn);
            return;
        }
        const uint32_t count = body->count;
        uint32_t pc = rec->pc;
        for (;;) {
            if (flagsDue) [[unlikely]] {
                if (Stopped()) {
                    rec->pc = pc;
                    return;
                }
                if (pc >= count) goto outside;
                flagsDue = false;
                if (Paused() && WaitBefore(rec, pc)) return;
            } else if (pc >= count) [[unlikely]] {
                goto outside;
            }
            startOfTurn = false;
            {
                const DecodedInstr* in = &code[pc];
                g_curPc = pc;
                rec->pc = pc + 1;
                uint32_t next = pc + 1;
                Hot hot = HOT_DONE;
            dispatch:
                switch (in->kind) {
                case INSTR_UNDECODED:
                    // The first run in this chunk decodes it; the instruction then runs decoded.
                    if (!Script_DecodeChunk(body, pc)) {
                        rec->pc = pc;
                        RunTables<Debug>(rec, startOfTurn);
                        return;
                    }
                    goto dispatch;
                case INSTR_NOTHING: break;
                case INSTR_ASSIGN:
                    hot = Assign(*in->assign, in->op);
                    goto closing;
                case INSTR_SET_INT:
                    hot = SetInt<true>(*in->assign);
                    goto closing;
                case INSTR_SET_ELEM_INT:
                    hot = SetElemInt(*in->assign);
                    goto closing;
                case INSTR_SELF_INT:
                    hot = SelfIntPlain(*in->assign);
                closing:
                    // The instruction right after runs here at once, without the loop's checks:
                    // the flags are not due before it (nothing was walked, no jump back), it
                    // lies inside the body, and an undecoded one is decoded by its kind. Debug
                    // mode counts it on its own.
                    if (Debug || hot != HOT_DONE || next >= count) break;
                    in = &code[next];
                    pc = next;
                    next = pc + 1;
                    g_curPc = pc;
                    rec->pc = pc + 1;
                    goto dispatch;
                case INSTR_BLOCK_BEGIN: hot = BlockBegin<Debug, 0>(rec, *in->branch, pc, next); break;
                case INSTR_ELSE_IF: hot = ElseIf<Debug, 0>(rec, *in->branch, next); break;
#define QV_COMPARED(NAME, CH)                                                                                \
    case INSTR_IF_##NAME: hot = BlockBegin<Debug, CH>(rec, *in->branch, pc, next); break;           \
    case INSTR_ELIF_##NAME: hot = ElseIf<Debug, CH>(rec, *in->branch, next); break;
                    QV_INT_COMPARES(QV_COMPARED)
#undef QV_COMPARED
                case INSTR_ELSE:
                    if (rec->blockDepth == 0) hot = HOT_HANDLER;
                    break;
                case INSTR_TO_BLOCK_END: hot = ToBlockEnd<Debug>(rec, code, pc, count, next); break;
                case INSTR_BLOCK_END: {
                    const int depth = rec->blockDepth;
                    if (depth == 0) {
                        hot = HOT_HANDLER;
                        break;
                    }
                    rec->blockDepth = static_cast<int8_t>(depth - 1);
                    rec->blocks[depth - 1]->end = 0;
                    goto closing;
                }
                case INSTR_LOOP_END: {
                    hot = LoopEnd(rec, next);
                    // Back at a while loop's head, once the flags a jump back reads let the
                    // loop go on: the head runs here, a frame for its block being there.
                    if (Debug || next > pc || next >= count || !WhileHead(code[next])) break;
                    const int depth = rec->blockDepth;
                    if (depth + 1 >= NEST_LIMIT || !rec->blocks[depth + 1] || Stopped() || Paused()) break;
                    pc = next;
                    next = pc + 1;
                    g_curPc = pc;
                    rec->pc = pc + 1;
                    hot = RunWhileHead(rec, code[pc], pc, next);
                    break;
                }
                case INSTR_JUMP: {
                    const int32_t label = static_cast<int32_t>(in->label);
                    if (label >= g_labelCount) {
                        hot = HOT_HANDLER;
                        break;
                    }
                    const LabelRecord* target = g_labels[label];
                    // A label's depths count from the start of its subroutine; inside a call,
                    // the depths at the call come on top.
                    int block = target->blockDepth, loop = target->loopDepth;
                    if (rec->callDepth > 0) {
                        const CallFrame* call = rec->calls[rec->callDepth - 1];
                        block += call->blockDepth;
                        loop += call->loopDepth;
                    }
                    if (Vm_SetDepths(rec, block, loop) != 0) goto failed;
                    if (target->script != rec->script) {
                        if (Vm_EnterScript(rec, target->script) != 0) goto failed;
                        rec->pc = target->pc;
                        if (Debug) CheckCorners();
                        goto entered;
                    }
                    next = target->pc;
                    break;
                }
                case INSTR_CALL:
                case INSTR_RETURN: {
                    const CallInstr& c = *in->call;
                    if (c.quick) {
                        hot = in->kind == INSTR_CALL ? QuickCall(rec, body, c, *c.plan, pc, next)
                                                    : QuickReturn(rec, c, *c.plan, next);
                        if (hot != HOT_HANDLER) break;
                    }
                    const int result = in->kind == INSTR_CALL ? Cmd_CallDecoded(c, *c.plan) : Cmd_ReturnDecoded(c, *c.plan);
                    if (result == CMD_USE_HANDLER) {
                        hot = HOT_HANDLER;
                        break;
                    }
                    hot = HOT_DONE;
                    if (static_cast<uint8_t>(result) != 0) goto failed;
                    goto handled;
                }
                case INSTR_HANDLER: hot = HOT_HANDLER; break;
                default: __builtin_unreachable(); // the decoder makes no other kind
                }
                if (hot != HOT_DONE) [[unlikely]] {
                    if (hot == HOT_FAILED) goto failed;
                    if (hot == HOT_HANDLER) {
                        const ArgPlan* plan = in->kind == INSTR_HANDLER ? in->plan
                                              : in->kind == INSTR_CALL || in->kind == INSTR_RETURN ? in->call->plan
                                                                                                  : nullptr;
                        g_curInstr = {Script_Args(body, pc), Script_ArgCount(body, pc), body->expr, body->exprSize, plan};
                        const uint8_t result = static_cast<uint8_t>(Script_Handler(body, pc)());
                        g_curInstr.plan = nullptr;
                        if (result != 0) goto failed;
                        goto handled;
                    }
                    flagsDue = true; // an expression was walked
                }
                if (Debug) {
                    CheckCorners();
                    if (Stopped()) {
                        rec->pc = next;
                        return;
                    }
                }
                // A jump back (a loop) reads the flags, so that the shell can stop or pause it.
                if (next <= pc) flagsDue = true;
                pc = next;
                continue;
            }
        handled:
            // After a handler (or a call or return done as one): the flags, and where the
            // instruction left the thread.
            if (Debug) CheckCorners();
            flagsDue = true;
            // Another body, or tables replaced under this one's decoded instructions.
            if (rec->body != body || body->decodedGeneration != g_vmDataGeneration) goto entered;
            pc = rec->pc;
        }
    outside:
        rec->pc = pc;
        PcOutOfRange(rec, pc, startOfTurn);
        return;
    failed:
        // The turn ends where the instruction left the thread.
        if (Debug) CheckCorners();
        return;
    entered:
        // Another script file: its body, from the pc the instruction set.
        flagsDue = true;
    }
}

} // namespace

int Vm_WaitWhilePaused()
{
    while (g_vmPaused.load(std::memory_order_relaxed) == 1) {
        Vm_UpdatePause();
        const bool loopEnded = g_vmPumpMessages && g_vmPumpMessages() != 0;
        if (loopEnded || Stopped()) return 1;
        if (g_vmPaused.load(std::memory_order_relaxed) != 1) break;
        Plat_SleepMs(10);
    }
    return 0;
}

void Vm_RunTurn(ThreadRecord* rec)
{
    if (g_debugMode != 0)
        RunDecoded<true>(rec);
    else
        RunDecoded<false>(rec);
}
