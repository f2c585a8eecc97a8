// The argument binder and the range checks of the command list's check codes. Binding
// allocates nothing after a string slot's first use: the slots are global and reused.
#include "vm/arg.h"

#include "foundation/err.h"
#include "include/project_settings.h"
#include "vm/compiled_data.h"
#include "vm/expr.h"
#include "vm/expr_program_ops.h"
#include "vm/vm_errors.h"

#include <cstdlib>
#include <cstring>

// Turns the current instruction's argument records into numbered global slots for its command
// handler. Arg_Bind and Arg_BindCall take the instruction's plan when it fits the command and the
// way of binding; otherwise Bind reads and checks each record afresh. Both paths store number,
// string or raw expression by parameter kind, range-check numbers and enter the slot in
// g_paramSlot, where 0 means not given. Arg_MakePlan does the checking and decoding ahead of time,
// so it must refuse what Bind refuses. Slots are shared by all commands: a handler has to use its
// arguments before the next binding overwrites them.
uint8_t g_paramSlot[ARG_PARAMS];
int32_t g_argParam[ARG_SLOTS];
int32_t g_argEvalType[ARG_SLOTS];
int32_t g_argOperator[ARG_SLOTS];
// Length and offset are kept as read from the record, so Arg_EvalSlotReal can rebuild the record
// from its slot.
uint32_t g_argExprLen[ARG_SLOTS];
uint32_t g_argExprOffset[ARG_SLOTS];
int64_t g_argValue[ARG_SLOTS];
// Each buffer is allocated when its slot first holds a string and then stays, so a pointer to it
// remains valid but its text changes with a later binding.
char* g_argString[ARG_SLOTS];
// Points into the script body's expression bytes, not to a copy, so it is usable only as long as
// that body stays loaded.
const uint8_t* g_argRawExpr[ARG_SLOTS];
int32_t g_argVarId[ARG_SLOTS];
int32_t g_argVarElem[ARG_SLOTS];
uint8_t g_argVarFlag[ARG_SLOTS];
CurrentInstruction g_curInstr;

namespace {

enum : int {
    CHECK_NONE = 0,
    CHECK_NON_NEGATIVE = 1,
    CHECK_POSITIVE = 2,
    CHECK_COLOUR_OR_NONE = 24,
    CHECK_COLOUR = 25,
    CHECK_X = 26,
    CHECK_Y = 27,
    CHECK_ZERO_TO_THREE = 28
};

// Bounds of the low-word ranges, codes 3..23.
constexpr uint32_t ARG_CHECK_MIN[24] = {0, 0, 0, 0, 0, 0,   1, 0, 0, 1, 0,  0,
                                        0, 1, 0, 0, 1, 128, 0, 1, 0, 1, 16, 128};
// Inclusive, and paired by index with the minimums: code 17 allows 128 to 1024. Entries 0 to 2
// only fill the table, as those codes have their own cases.
constexpr uint32_t ARG_CHECK_MAX[24] = {0,   0,   0,   1,    2,    3,    3,    4,    8,    8,    15,   18,
                                        256, 256, 512, 1024, 1024, 1024, 2048, 2048, 8192, 8192, 8192, 8192};

const uint8_t g_emptyExpression[1] = {0};

// The parameters the last binding gave, so that the next one clears only those; and its plan
// (null when it bound the long way).
uint8_t g_boundParams[ARG_SLOTS];
int32_t g_boundCount = 0;
const ArgPlan* g_boundPlan = nullptr;

// Needs p below ARG_PARAMS and a slot from 1 to ARG_SLOTS - 1. If two records give the same
// parameter, the later slot wins; p is then listed twice, which only clears it twice.
void Remember(int p, int32_t slot)
{
    g_paramSlot[p] = static_cast<uint8_t>(slot);
    g_boundParams[g_boundCount++] = static_cast<uint8_t>(p);
}

// Relies on Remember having made every entry since the last full clear; a slot number written to
// g_paramSlot elsewhere would survive into the next instruction.
void ForgetBound()
{
    for (int32_t k = 0; k < g_boundCount; ++k) g_paramSlot[g_boundParams[k]] = 0;
    g_boundCount = 0;
}

// Reports a failed check of parameter p of command `code`: 1.
int RangeError(int code, int p, int64_t v, int check)
{
    const char* command = g_cmdNames[code];
    const char* param = g_paramNames[code][p];
    switch (check) {
    case CHECK_NON_NEGATIVE:
    // check - 1 is the minimum to print: code 1 gives 0 and code 2 gives 1.
    case CHECK_POSITIVE: Err_ReportScriptf(ERR_ARG_MINIMUM, 1, command, param, v, check - 1); break;
    case CHECK_COLOUR_OR_NONE: Err_ReportScriptf(ERR_ARG_COLOUR_OR_NONE, 1, command, param, v); break;
    case CHECK_COLOUR: Err_ReportScriptf(ERR_ARG_COLOUR, 1, command, param, v); break;
    case CHECK_X:
    case CHECK_Y: {
        int32_t width, height;
        Arg_LogicalSize(&width, &height);
        Err_ReportScriptf(ERR_ARG_RANGE, 1, command, param, v, 0, (check == CHECK_X ? width : height) - 1);
        break;
    }
    case CHECK_ZERO_TO_THREE:
        if (v < 0)
            Err_ReportScriptf(ERR_ARG_NEGATIVE, 1, command, param, v);
        else
            Err_ReportScriptf(ERR_ARG_ABOVE_LIMIT, 1, command, param, v, 3);
        break;
    default:
        Err_ReportScriptf(ERR_ARG_RANGE, 1, command, param, v, static_cast<int32_t>(ARG_CHECK_MIN[check]),
                          static_cast<int32_t>(ARG_CHECK_MAX[check]));
        break;
    }
    return 1;
}

// 0 when v passes check code `check`, else 1 after the report. Codes above 28 pass.
int RangeCheck(int code, int p, int64_t v, int check)
{
    // The colour, coordinate and table checks compare just these 32 bits, while codes 1, 2 and 28
    // test all 64. For the former, 4294967297 counts as 1.
    uint32_t low = static_cast<uint32_t>(v);
    bool ok;
    switch (check) {
    case CHECK_NONE: return 0;
    case CHECK_NON_NEGATIVE: ok = v >= 0; break;
    case CHECK_POSITIVE: ok = v >= 1; break;
    // The "none" colour is a low word with all bits set, which is what -1 gives.
    case CHECK_COLOUR_OR_NONE: ok = low == 0xFFFFFFFFu || low <= 0xFFFFFFu; break;
    case CHECK_COLOUR: ok = low <= 0xFFFFFFu; break;
    case CHECK_X:
    case CHECK_Y: {
        int32_t width, height;
        Arg_LogicalSize(&width, &height);
        // Compared unsigned, one test covers both ends: with a width of 640 the limit is 639, and
        // -1 becomes 4294967295 and fails.
        ok = low <= static_cast<uint32_t>((check == CHECK_X ? width : height) - 1);
        break;
    }
    case CHECK_ZERO_TO_THREE: ok = v >= 0 && v <= 3; break;
    default:
        if (check > CHECK_ZERO_TO_THREE) return 0;
        // Subtracting the minimum wraps values below it to huge numbers, so one comparison covers
        // both bounds. For code 17, 100 - 128 becomes 4294967268, above 1024 - 128 = 896, and
        // fails.
        ok = low - ARG_CHECK_MIN[check] <= ARG_CHECK_MAX[check] - ARG_CHECK_MIN[check];
        break;
    }
    return ok ? 0 : RangeError(code, p, v, check);
}

int RecordRefused(int code, int p)
{
    Err_ReportScriptf(VM_ERR_ARG_RECORD, 1, code >= 0 && code < CMD_SLOTS ? g_cmdNames[code] : "", p);
    return 1;
}

// Has to run right after the slot's own evaluation, since the evaluator's globals describe just
// the last variable it met.
void KeepVariableReference(int32_t i)
{
    g_argVarId[i] = g_exprLastVarId;
    g_argVarElem[i] = static_cast<int32_t>(g_exprLastVarElem);
    g_argVarFlag[i] = g_exprRefFlag;
}

// The long way, for instructions without a fitting plan. It stops at the first refused record or
// failed check, leaving the slots before it bound.
int Bind(int code, bool call)
{
    std::memset(g_paramSlot, 0, sizeof g_paramSlot);
    g_boundCount = 0;
    g_boundPlan = nullptr;
    if (code < 0 || code >= CMD_SLOTS) return RecordRefused(code, 0);
    const int32_t count = g_curInstr.argCount;
    // Slots run from 1, so at most ARG_SLOTS - 1 records fit; this also keeps Remember inside
    // g_boundParams.
    if (count >= ARG_SLOTS) return RecordRefused(code, count);
    for (int32_t i = 1; i <= count; ++i) {
        const ArgRecord r = Arg_Record(i - 1);
        const int p = r.param;
        // A parameter the command list does not describe has no kind or check to apply.
        if (p >= ARG_PARAMS || p >= g_paramCounts[code]) return RecordRefused(code, p);
        g_argParam[i] = p;
        g_argEvalType[i] = r.evalType;
        g_argOperator[i] = r.op;
        g_argExprLen[i] = r.length;
        g_argExprOffset[i] = r.offset;
        // Entered before the kind is looked at, so a parameter whose kind evaluates nothing still
        // counts as given.
        Remember(p, i);

        const uint8_t kind = g_paramKinds[code][p];
        if (kind != PARAM_NUMBER && kind != PARAM_STRING && kind != PARAM_RAW) continue;
        const uint8_t* expression = Arg_Expression(r);
        if (!expression) return 1;
        if (kind == PARAM_RAW) {
            g_argRawExpr[i] = expression;
            continue;
        }
        const int t = r.evalType;
        // In a call, a string parameter's type byte is no type, so it must be neither tested nor
        // used to pick the evaluator.
        const bool anyType = kind == PARAM_STRING && call;
        if (!anyType && (t < 1 || t > 4)) {
            Err_ReportScript(VM_ERR_BYTE_CODE, 1);
            return 1;
        }
        if (kind == PARAM_NUMBER) {
            g_argValue[i] = g_exprEvaluators[t].asInt(expression, r.length);
            KeepVariableReference(i);
            if (RangeCheck(code, p, g_argValue[i], g_paramChecks[code][p]) != 0) return 1;
        } else {
            if (!g_argString[i]) {
                g_argString[i] = static_cast<char*>(std::malloc(ARG_STRING_BYTES));
                if (!g_argString[i]) {
                    Err_ReportScript(ERR_NO_MEMORY, 1);
                    return 1;
                }
            }
            // String entries follow the types at a distance of 15: type 2 uses entry 17, and 18 is
            // the entry of type 3.
            g_exprEvaluators[anyType ? 18 : t + 15].asString(g_argString[i], expression, r.length);
            KeepVariableReference(i);
        }
    }
    return 0;
}

} // namespace

const uint8_t* Arg_Expression(ArgRecord r)
{
    // The length is compared with the room left, because offset + length could wrap in 32 bits.
    // With 100 bytes, offset 96 and length 8, 8 exceeds 4 and the record is refused.
    if (r.offset > g_curInstr.exprSize || r.length > g_curInstr.exprSize - r.offset) {
        Err_ReportScript(VM_ERR_BYTE_CODE, 1);
        return nullptr;
    }
    // Without a region the result is a zero byte instead of null, since callers take null as a
    // refusal already reported.
    return g_curInstr.expr ? g_curInstr.expr + r.offset : g_emptyExpression;
}

int Arg_Require(int code, int32_t count)
{
    if (g_curInstr.argCount >= count) return 0;
    Err_ReportScriptf(VM_ERR_ARG_SHAPE, 1, code >= 0 && code < CMD_SLOTS ? g_cmdNames[code] : "");
    return -1;
}

// No valid type is 0, so callers can use the result as a success test too.
int Arg_EvalType(ArgRecord r)
{
    if (r.evalType >= 1 && r.evalType <= 4) return r.evalType;
    Err_ReportScript(VM_ERR_BYTE_CODE, 1);
    return 0;
}

// A refused record leaves *out untouched, but a failed evaluation may have written to it; use the
// value only after a result of 0.
int Arg_EvalInt(ArgRecord r, int entry, int64_t* out)
{
    const uint8_t* expression = Arg_Expression(r);
    if (!expression) return -1;
    *out = g_exprEvaluators[entry].asInt(expression, r.length);
    return g_exprFailed ? -1 : 0;
}

int Arg_EvalReal(ArgRecord r, int entry, double* out)
{
    const uint8_t* expression = Arg_Expression(r);
    if (!expression) return -1;
    *out = g_exprEvaluators[entry].asReal(expression, r.length);
    return g_exprFailed ? -1 : 0;
}

int Arg_EvalString(ArgRecord r, int entry, char* buffer, int32_t* length)
{
    const uint8_t* expression = Arg_Expression(r);
    if (!expression) return -1;
    *length = g_exprEvaluators[entry].asString(buffer, expression, r.length);
    return g_exprFailed ? -1 : 0;
}

int Arg_Bind(int code)
{
    const ArgPlan* plan = g_curInstr.plan;
    // Kinds and checks in a plan belong to one command and one way of binding, so a handler
    // binding under another code must go the long way.
    if (plan && plan->code == code && !plan->call) return Arg_BindPlanned(*plan);
    return Bind(code, false);
}

int Arg_BindCall(int code)
{
    const ArgPlan* plan = g_curInstr.plan;
    if (plan && plan->code == code && plan->call) return Arg_BindPlanned(*plan);
    return Bind(code, true);
}

// A false result may leave the plan's own fields filled and expressions decoded into the store;
// only the added records are taken back. The caller must then not attach the plan.
bool Arg_MakePlan(ArgPlan& plan, std::vector<ArgPlanRecord>& records, ExprStore& store, int code, int flags,
                  const uint8_t* args, int32_t count, const uint8_t* expr, uint32_t exprSize)
{
    const bool call = (flags & ARG_PLAN_CALL) != 0;
    // Whatever Bind refuses, it refuses when it runs: those instructions bind the long way.
    if (code < 0 || code >= CMD_SLOTS || count >= ARG_SLOTS) return false;
    plan.args = args;
    plan.code = static_cast<int16_t>(code);
    plan.call = call ? 1 : 0;
    plan.count = static_cast<uint8_t>(count);
    const size_t first = records.size();
    for (int32_t i = 0; i < count; ++i) {
        ArgRecord r;
        std::memcpy(&r, args + static_cast<size_t>(i) * ARG_RECORD_BYTES, ARG_RECORD_BYTES);
        // Each break in this loop leaves fewer records than count, which the comparison after the
        // loop turns into a refusal.
        if (r.param >= ARG_PARAMS || r.param >= g_paramCounts[code]) break;
        ArgPlanRecord planned{g_paramKinds[code][r.param], 0, {}};
        const uint8_t kind = planned.kind;
        if (kind == PARAM_NUMBER || kind == PARAM_STRING || kind == PARAM_RAW) {
            if (r.offset > exprSize || r.length > exprSize - r.offset) break;
            const bool anyType = kind == PARAM_STRING && call;
            if (kind != PARAM_RAW && !anyType && (r.evalType < 1 || r.evalType > 4)) break;
            int entry = 0;
            if (kind == PARAM_NUMBER) {
                entry = r.evalType;
                planned.check = g_paramChecks[code][r.param];
            } else if (kind == PARAM_STRING) {
                entry = anyType ? 18 : r.evalType + 15;
            } else if (flags & ARG_PLAN_REAL_RAW) {
                // Other raw parameters keep entry 0: they are not decoded, and binding just hands
                // out their code pointer.
                entry = 7;
            }
            planned.value = {expr + r.offset, r.length, static_cast<uint8_t>(entry), nullptr};
            if (entry) {
                // A negative result does not spoil the plan: the program stays null and binding
                // passes the expression to the evaluator's general functions.
                const int32_t program = Expr_Decode(store, planned.value.code, r.length, entry);
                // The program's index until the store is final (Script_DecodeBody).
                if (program >= 0) planned.value.program = reinterpret_cast<const ExprProgram*>(program + 1);
            }
        }
        records.push_back(planned);
    }
    if (records.size() - first == static_cast<size_t>(count)) return true;
    records.resize(first);
    return false;
}

// The plan has to outlive the binding, because Arg_EvalSlotReal reads it later through
// g_boundPlan.
int Arg_BindPlanned(const ArgPlan& plan)
{
    ForgetBound();
    g_boundPlan = &plan;
    for (int32_t i = 1; i <= plan.count; ++i) {
        ArgRecord r;
        std::memcpy(&r, plan.args + static_cast<size_t>(i - 1) * ARG_RECORD_BYTES, ARG_RECORD_BYTES);
        const ArgPlanRecord& planned = plan.records[i - 1];
        g_argParam[i] = r.param;
        g_argEvalType[i] = r.evalType;
        g_argOperator[i] = r.op;
        g_argExprLen[i] = r.length;
        g_argExprOffset[i] = r.offset;
        Remember(r.param, i);
        switch (planned.kind) {
        case PARAM_NUMBER:
            // The quick run is an attempt that may decline; Expr_ArgInt then gives the value, as
            // it does when there is no program.
            if (!planned.value.program || !Expr_RunQuickInt(*planned.value.program, g_argValue[i]))
                Expr_ArgInt(planned.value, &g_argValue[i]);
            KeepVariableReference(i);
            if (planned.check != 0 && RangeCheck(plan.code, r.param, g_argValue[i], planned.check) != 0) return 1;
            break;
        case PARAM_STRING: {
            if (!g_argString[i]) {
                g_argString[i] = static_cast<char*>(std::malloc(ARG_STRING_BYTES));
                if (!g_argString[i]) {
                    Err_ReportScript(ERR_NO_MEMORY, 1);
                    return 1;
                }
            }
            int32_t length;
            Expr_ArgString(planned.value, g_argString[i], &length);
            KeepVariableReference(i);
            break;
        }
        case PARAM_RAW: g_argRawExpr[i] = planned.value.code; break;
        default: break;
        }
    }
    return 0;
}

// The slot must be one the last binding filled. Without a planned entry 7 the record is rebuilt
// and evaluated against g_curInstr, which therefore must still be the instruction that was bound.
int Arg_EvalSlotReal(int slot, double* out)
{
    const ArgPlan* plan = g_boundPlan;
    if (plan && slot >= 1 && slot <= plan->count && plan->records[slot - 1].value.entry == 7)
        return Expr_ArgReal(plan->records[slot - 1].value, out) == EXPR_FAILED ? -1 : 0;
    ArgRecord r{};
    r.param = static_cast<uint8_t>(g_argParam[slot]);
    r.evalType = static_cast<uint8_t>(g_argEvalType[slot]);
    r.length = g_argExprLen[slot];
    r.offset = g_argExprOffset[slot];
    return Arg_EvalReal(r, 7, out);
}

const char* Arg_CommandName(int code)
{
    return code >= 0 && code < CMD_SLOTS && g_cmdNames[code] ? g_cmdNames[code] : "";
}

const char* Arg_ParamName(int code, int p)
{
    if (code < 0 || code >= CMD_SLOTS || !g_paramNames[code] || p < 0 || p >= g_paramCounts[code]) return "";
    return g_paramNames[code][p] ? g_paramNames[code][p] : "";
}

// A size function, when set, takes precedence over the global size. Coordinate checks ask on each
// use, so a changed size applies from the next check.
void Arg_LogicalSize(int32_t* width, int32_t* height)
{
    if (g_mainLogicalSize) {
        g_mainLogicalSize(width, height);
        return;
    }
    *width = g_logicalWidth;
    *height = g_logicalHeight;
}
