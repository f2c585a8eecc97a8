// Argument binding: a command handler calls Arg_Bind with its own command code first; the
// binder walks the current instruction's argument records, evaluates each argument by the
// kind the command list gives its parameter, fills the argument slots (include/arg_slots.h)
// and applies the parameter's range check.
#pragma once
#include "include/arg_slots.h"
#include "vm/expr_program.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// An argument record of a script body, 12 bytes: parameter number, a byte not read, the
// evaluation type (1..4), the operator byte, the expression's length (control-flow commands
// keep an instruction index there instead) and its offset in the expression region.
inline constexpr size_t ARG_RECORD_BYTES = 12;
struct ArgRecord {
    uint8_t param;
    uint8_t unused;
    uint8_t evalType;
    uint8_t op;
    uint32_t length;
    uint32_t offset;
};

// A binding plan: what binding an instruction for one command does, worked out once when its
// body loads, so that binding neither clears the slot table nor decodes the records again.
// Per record: the parameter's kind and check code from the command list, and the argument's
// expression decoded for the evaluator entry that kind uses.
struct ArgPlanRecord {
    uint8_t kind;  // ParamKind (any other value: nothing is evaluated)
    uint8_t check; // range-check code
    // Number and string parameters: the expression for their entry. Raw parameters of the
    // call and return commands: the expression for entry 7, as their real values are read.
    ExprArg value;
};
struct ArgPlan {
    const uint8_t* args = nullptr; // the instruction's records, as in CurrentInstruction
    const ArgPlanRecord* records = nullptr;
    int16_t code = -1; // the command code it binds for
    uint8_t call = 0;  // bound as Arg_BindCall binds
    uint8_t count = 0;
};

// Makes the plan of binding `count` records at `args` (expression region `expr`, `exprSize`
// bytes) for command `code`, decoding the expressions into `store`; the records are added
// to `records`. The plan's records pointer and the programs of its records hold indexes
// (program + 1, 0 for none) until the caller points them into the final storage. False when
// binding would refuse a record (a parameter the command does not have, a bad evaluation
// type, an expression outside its region): such an instruction is bound the long way, which
// reports it.
enum ArgPlanFlags : int {
    ARG_PLAN_CALL = 1,     // bound as Arg_BindCall binds
    ARG_PLAN_REAL_RAW = 2, // raw parameters are read as reals (entry 7): call and return
};
bool Arg_MakePlan(ArgPlan& plan, std::vector<ArgPlanRecord>& records, ExprStore& store, int code, int flags,
                  const uint8_t* args, int32_t count, const uint8_t* expr, uint32_t exprSize);

// The instruction being run as the binder and the handlers that read their records directly
// see it; the interpreter sets it before every handler call.
struct CurrentInstruction {
    const uint8_t* args = nullptr; // the first of argCount records, ARG_RECORD_BYTES apart
    int32_t argCount = 0;
    const uint8_t* expr = nullptr; // the body's expression region
    uint32_t exprSize = 0;
    const ArgPlan* plan = nullptr; // the instruction's binding plan, when it has one
};
extern CurrentInstruction g_curInstr;

// Record `i` (from 0) of the current instruction. The fields are little-endian in the file,
// as on the machines the engine runs on; one copy, so the handlers' hot path has no stalls.
inline ArgRecord Arg_Record(int32_t i)
{
    static_assert(sizeof(ArgRecord) == ARG_RECORD_BYTES);
    ArgRecord r;
    std::memcpy(&r, g_curInstr.args + static_cast<size_t>(i) * ARG_RECORD_BYTES, ARG_RECORD_BYTES);
    return r;
}
// The expression of a record inside the expression region, or null after reporting
// (fatal) a record that points outside it.
const uint8_t* Arg_Expression(ArgRecord r);

// Handlers that read their records directly: 0 when the instruction has at least `count`
// records, else -1 after reporting 900038 naming command `code`.
int Arg_Require(int code, int32_t count);
// A record's evaluation type 1..4, or 0 after reporting a malformed record (900031).
int Arg_EvalType(ArgRecord r);
// Evaluates a record's expression with evaluator entry `entry` (g_exprEvaluators): 0, or -1
// when the record lies outside the expression region or the evaluation failed (reported).
int Arg_EvalInt(ArgRecord r, int entry, int64_t* out);
int Arg_EvalReal(ArgRecord r, int entry, double* out);
// The string into `buffer` (EXPR_STRING_BYTES), its length into `length`.
int Arg_EvalString(ArgRecord r, int entry, char* buffer, int32_t* length);

// 0 bound; 1 when a range check failed or a record was refused (reported, fatal: the
// remaining arguments stay unbound). Evaluation errors are the evaluator's reports: binding
// goes on with what it left, and the stop flag ends the turn. Binds by the instruction's
// plan when it has one for `code`.
int Arg_Bind(int code);
// The same for the call command: string parameters are evaluated by the string evaluator
// of type 3 whatever the record's type, whose bytes carry a label index there.
int Arg_BindCall(int code);
// Binding by a plan, as Arg_Bind or Arg_BindCall would bind its instruction.
int Arg_BindPlanned(const ArgPlan& plan);
// The real value of the raw argument bound into `slot`: its expression evaluated by entry 7
// (real arithmetic), decoded when the binding's plan has it. 0, or -1 when the record lies
// outside its region or the evaluation failed (reported).
int Arg_EvalSlotReal(int slot, double* out);

// Parameter p of the instruction just bound, for handlers: whether it is given, its number
// (`absent` when not), its string ("" when not given or not a string).
inline bool Arg_Given(int p)
{
    return g_paramSlot[p] != 0;
}
inline int64_t Arg_Number(int p, int64_t absent = 0)
{
    return g_paramSlot[p] ? g_argValue[g_paramSlot[p]] : absent;
}
inline const char* Arg_String(int p)
{
    const char* s = g_paramSlot[p] ? g_argString[g_paramSlot[p]] : nullptr;
    return s ? s : "";
}
// The names reports give command `code` and its parameter `p` ("" when the list has none).
const char* Arg_CommandName(int code);
const char* Arg_ParamName(int code, int p);

// The main window's logical size as checks 26 and 27 use it.
void Arg_LogicalSize(int32_t* width, int32_t* height);
