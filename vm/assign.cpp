// Declaring and assigning variables: the three declaration commands, the assignment command
// and its element operators. A target or value whose evaluation fails writes nothing: the
// error is already reported and the turn ends.
#include "foundation/err.h"
#include "include/command_codes.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/expr.h"
#include "vm/system_vars.h"
#include "vm/var.h"
#include "vm/vm_commands.h"
#include "vm/vm_errors.h"

#include <cstring>

namespace {

// Values and joined texts are limited to what an evaluation gives: 4095 bytes.
char g_valueText[EXPR_STRING_BYTES];
char g_joinedText[EXPR_STRING_BYTES];

int64_t* IntAt(int32_t v, int64_t e)
{
    const VarRecord* rec = Var_Record(v);
    return rec && rec->type == VAR_INT && e >= 0 && e < rec->count ? &rec->ints[e] : nullptr;
}

double* RealAt(int32_t v, int64_t e)
{
    const VarRecord* rec = Var_Record(v);
    return rec && rec->type == VAR_REAL && e >= 0 && e < rec->count ? &rec->reals[e] : nullptr;
}

uint64_t U(int64_t x)
{
    return static_cast<uint64_t>(x);
}

// The integer operators wrap like the processor; a divisor of 0 leaves the element alone.
template <char OP> int IntOp(int32_t v, int64_t e, AssignValue value)
{
    int64_t* p = IntAt(v, e);
    if (!p) return 0;
    const int64_t x = value.i;
    switch (OP) {
    case '=': *p = x; break;
    case '+': *p = static_cast<int64_t>(U(*p) + U(x)); break;
    case '-': *p = static_cast<int64_t>(U(*p) - U(x)); break;
    case '*': *p = static_cast<int64_t>(U(*p) * U(x)); break;
    case '/':
        if (x == 0) break;
        if (x == -1 && *p == INT64_MIN) {
            // The one quotient that does not fit: the element keeps it, as it wraps.
            Err_ReportScript(VM_ERR_DIV_OVERFLOW, 1);
            return -1;
        }
        *p /= x;
        break;
    case '%':
        if (x != 0) *p = x == -1 ? 0 : *p % x;
        break;
    case '&': *p &= x; break;
    case '|': *p |= x; break;
    case '^': *p ^= x; break;
    }
    return 0;
}

// The remainder and bit operators of a real element work on both sides truncated to
// integers; a divisor that truncates to 0 leaves the element alone.
template <char OP> int RealOp(int32_t v, int64_t e, AssignValue value)
{
    double* p = RealAt(v, e);
    if (!p) return 0;
    const double x = value.d;
    const int64_t a = Vm_TruncToInt(*p), b = Vm_TruncToInt(x);
    switch (OP) {
    case '=': *p = x; break;
    case '+': *p += x; break;
    case '-': *p -= x; break;
    case '*': *p *= x; break;
    case '/':
        if (x != 0.0) *p /= x;
        break;
    case '%':
        if (b != 0) *p = static_cast<double>(b == -1 ? 0 : a % b);
        break;
    case '&': *p = static_cast<double>(a & b); break;
    case '|': *p = static_cast<double>(a | b); break;
    case '^': *p = static_cast<double>(a ^ b); break;
    }
    return 0;
}

int TypeError()
{
    Err_ReportScript(ERR_VAR_TYPE, 1);
    return -1;
}

// Operator 0 stores the value, 1 joins it to the element's text; any other is a type error.
int AssignString(int32_t v, int64_t e, int op, ArgRecord value, int t)
{
    if (op != ARG_OP_SET && op != ARG_OP_ADD) return TypeError();
    int32_t length;
    if (Arg_EvalString(value, t + 15, g_valueText, &length) != 0) return -1;
    const VarRecord* rec = Var_Record(v);
    if (e < 0 || e >= rec->count) return 0;
    if (op == ARG_OP_SET) return Var_SetStringBytes(v, e, g_valueText, static_cast<size_t>(length));
    const char* current = Var_GetString(v, e);
    size_t kept = Expr_FitLength(current, std::strlen(current), EXPR_STRING_BYTES - 1);
    size_t added = Expr_FitLength(g_valueText, static_cast<size_t>(length), EXPR_STRING_BYTES - 1 - kept);
    std::memcpy(g_joinedText, current, kept);
    std::memcpy(g_joinedText + kept, g_valueText, added);
    return Var_StoreStringBytes(v, e, g_joinedText, kept + added);
}

// System variables are always set, whatever the operator; real ones ignore the assignment.
int AssignSystem(int32_t v, int64_t e, uint8_t type, ArgRecord value, int t)
{
    switch (type) {
    case VAR_INT: {
        int64_t x;
        if (Arg_EvalInt(value, t, &x) != 0) return -1;
        return Var_WriteSystemInt(v, e, x);
    }
    case VAR_STRING: {
        int32_t length;
        if (Arg_EvalString(value, t + 15, g_valueText, &length) != 0) return -1;
        return Var_WriteSystemString(v, e, g_valueText, static_cast<size_t>(length));
    }
    case VAR_REAL: return 0;
    default: Err_ReportScript(ERR_SYSVAR_READ_ONLY, 1); return -1;
    }
}

// A declared size as the record keeps it: anything above the element limit still counts as
// too large, and a size of 0 or less as empty, instead of wrapping into a valid size.
int32_t DeclaredSize(int64_t s)
{
    return s > VAR_MAX_ELEMENTS ? static_cast<int32_t>(VAR_MAX_ELEMENTS + 1)
                                : static_cast<int32_t>(s < 0 ? -1 : s);
}

int Declare(int code, uint8_t type)
{
    if (Arg_Bind(code) != 0 || Arg_Require(code, 1) != 0) return -1;
    // The variable in declaration mode: subscripts are its sizes.
    const ArgRecord variable = Arg_Record(0);
    int64_t unused;
    g_exprDeclaring = 1;
    int failed = Arg_EvalInt(variable, 1, &unused);
    g_exprDeclaring = 0;
    if (failed) return -1;
    const int32_t v = g_exprLastVarId;
    const int32_t dimCount = g_exprSubscriptCount;
    int64_t sizes[EXPR_MAX_SUBSCRIPTS];
    std::memcpy(sizes, g_exprSubscripts, sizeof sizes);
    VarRecord* rec = Var_Record(v);
    if (!rec) {
        Err_ReportScriptf(ERR_NO_VARIABLE, 1, v);
        return -1;
    }

    int64_t intValue = 0;
    double realValue = 0.0;
    int32_t textLength = 0;
    g_valueText[0] = '\0';
    if (g_curInstr.argCount >= 2) {
        const ArgRecord initial = Arg_Record(1);
        const int t = Arg_EvalType(initial);
        if (!t) return -1;
        if ((type == VAR_INT && Arg_EvalInt(initial, t, &intValue) != 0) ||
            (type == VAR_REAL && Arg_EvalReal(initial, t + 5, &realValue) != 0) ||
            (type == VAR_STRING && Arg_EvalString(initial, 18, g_valueText, &textLength) != 0))
            return -1;
    }

    std::memset(rec->dims, 0, sizeof rec->dims);
    rec->dimCount = static_cast<int8_t>(dimCount);
    for (int32_t k = 0; k < dimCount; ++k) rec->dims[k] = DeclaredSize(sizes[k]);
    int result;
    switch (type) {
    case VAR_INT: result = Var_CreateInt(v, intValue); break;
    case VAR_REAL: result = Var_CreateReal(v, realValue); break;
    default: result = Var_CreateString(v, g_valueText, static_cast<size_t>(textLength)); break;
    }
    return result == 0 ? 0 : -1;
}

} // namespace

const AssignOp g_assignOps[ASSIGN_OPS] = {
    IntOp<'='>,  IntOp<'+'>,  IntOp<'-'>,  IntOp<'*'>,  IntOp<'/'>,  IntOp<'%'>,
    IntOp<'&'>,  IntOp<'|'>,  IntOp<'^'>,  RealOp<'='>, RealOp<'+'>, RealOp<'-'>,
    RealOp<'*'>, RealOp<'/'>, RealOp<'%'>, RealOp<'&'>, RealOp<'|'>, RealOp<'^'>,
};

int Cmd_DeclareInt()
{
    return Declare(CMD_DECLARE_INT, VAR_INT);
}

int Cmd_DeclareReal()
{
    return Declare(CMD_DECLARE_REAL, VAR_REAL);
}

int Cmd_DeclareString()
{
    return Declare(CMD_DECLARE_STRING, VAR_STRING);
}

int Cmd_Assign()
{
    if (Arg_Require(CMD_ASSIGN, 2) != 0) return -1;
    const ArgRecord target = Arg_Record(0), value = Arg_Record(1);
    const int t0 = Arg_EvalType(target), t = t0 ? Arg_EvalType(value) : 0;
    if (!t) return -1;
    if (target.op >= ASSIGN_OPS / 2) {
        Err_ReportScriptf(VM_ERR_ARG_SHAPE, 1, g_cmdNames[CMD_ASSIGN]);
        return -1;
    }
    int64_t unused;
    if (Arg_EvalInt(target, t0, &unused) != 0) return -1;
    const int32_t v = g_exprLastVarId;
    const int64_t e = g_exprLastVarElem;
    const VarRecord* rec = Var_Record(v);
    if (!rec) {
        Err_ReportScriptf(ERR_NO_VARIABLE, 1, v);
        return -1;
    }
    if (v < SYSVAR_LIMIT) return AssignSystem(v, e, rec->type, value, t);

    switch (rec->type) {
    case VAR_INT: {
        AssignValue x;
        if (Arg_EvalInt(value, t, &x.i) != 0) return -1;
        return g_assignOps[target.op](v, e, x);
    }
    case VAR_REAL: {
        AssignValue x;
        if (Arg_EvalReal(value, t + 10, &x.d) != 0) return -1;
        return g_assignOps[target.op + 9](v, e, x);
    }
    case VAR_STRING: return AssignString(v, e, target.op, value, t);
    default: return TypeError();
    }
}
