// The decoded ops and the parts of their run that the hot commands also do in place: the
// op codes, the integer operators, the reads of integer variables and of the loop counter,
// and the registers a run leaves. Inside the script machine only (vm/expr_program.cpp and
// the interpreter's turn).
#pragma once
#include "vm/expr.h"
#include "vm/expr_program.h"
#include "vm/thread.h"
#include "vm/var.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Integer operators, by the item byte that names them; the first six compare.
#define QV_INT_COMPARES(X) X(EQ, '=') X(NE, '!') X(GT, '>') X(LT, '<') X(GE, 'Z') X(LE, 'S')
// The last two are '/' and '%' by an immediate power of two from 2 to 2^62, which the decoder
// gives them in place of the general ones: a shift and a mask, truncating as the division does.
#define QV_INT_OPS(X)                                                                                        \
    X(ADD, '+') X(SUB, '-') X(MUL, '*') X(DIV, '/') X(MOD, '%') QV_INT_COMPARES(X) X(BAND, 'A') X(BOR, 'O')  \
        X(BXOR, '^') X(LAND, '&') X(LOR, '|') X(DIV2, 'd') X(MOD2, 'm')
// Real operators; '%', 'A', 'O' and '^' only drop the right value in real arithmetic.
#define QV_REAL_OPS(X)                                                                                       \
    X(ADD, '+') X(SUB, '-') X(MUL, '*') X(DIV, '/') X(EQ, '=') X(NE, '!') X(GT, '>') X(LT, '<') X(GE, 'Z') \
        X(LE, 'S') X(LAND, '&') X(LOR, '|')

namespace expr {

// The ops but the operators' forms, in the order of their codes, with what each reads of its
// ExprOp.
#define QV_BASE_OPS(X)                                                                                       \
    X(INT)            /* a.i */                                                                              \
    X(REAL)           /* a.d */                                                                              \
    X(TEXT)           /* a.text, count bytes */                                                              \
    X(VAR_INT)        /* var: a user variable's element 0 in integer arithmetic */                           \
    X(VAR_REAL)       /* in real arithmetic */                                                               \
    X(VAR_TEXT)       /* a user string variable */                                                           \
    X(SYS_INT)        /* id, var: a system variable's element 0 */                                           \
    X(SYS_REAL)                                                                                              \
    X(SYS_TEXT)                                                                                              \
    X(LOOP_INT)       /* var: system variable 48, the innermost loop's counter */                            \
    X(OPEN)           /* an array access opens: its placeholder position */                                  \
    X(ELEM_INT)       /* id, var, count: the element the subscripts name (user variables) */                 \
    X(ELEM_REAL)                                                                                             \
    X(ELEM_TEXT)                                                                                             \
    X(SELEM_INT)      /* the same for system variables */                                                    \
    X(SELEM_REAL)                                                                                            \
    X(SELEM_TEXT)                                                                                            \
    X(REF_INT)        /* a reference item: 0 */                                                              \
    X(REF_REAL)                                                                                              \
    X(NEG_INT)                                                                                               \
    X(NEG_REAL)                                                                                              \
    X(STR_INT)        /* number to text */                                                                   \
    X(STR_REAL)                                                                                              \
    X(JOIN)                                                                                                  \
    X(TEQ_INT)        /* two texts compared, the truth in integer or real arithmetic */                      \
    X(TNE_INT)                                                                                               \
    X(TEQ_REAL)                                                                                              \
    X(TNE_REAL)                                                                                              \
    X(DROP)           /* real arithmetic's '%', 'A', 'O', '^' */                                             \
    /* An access with its subscripts folded in, in integer arithmetic: one immediate subscript */           \
    /* (b.i) of a user or system array (the system one reads through a.reader), or one or two */            \
    /* user integer variables as subscripts (a.sub, b.sub; count says how many). */                         \
    X(ELEM_IMM_INT)                                                                                          \
    X(SELEM_IMM_INT)                                                                                         \
    X(ELEM_VARS_INT)                                                                                         \
    /* A user integer array's element at one subscript that an integer operator's variable form */         \
    /* computes (i * k, $48 - 1): count holds that op's form (high byte) and item (low byte), */            \
    /* a.sub its left variable, b its immediate (b.i) or its right variable (b.sub). */                    \
    X(ELEM_OP_INT)                                                                                           \
    /* System variables 53 and 57 (the call's integer arguments and return values) with an */               \
    /* immediate subscript (b.i) from 1 to CALL_VALUES. */                                                  \
    X(ARG_INT)                                                                                               \
    X(RET_INT)

enum ExprOpCode : uint8_t {
#define QV_BASE_CODES(NAME) EOP_##NAME,
    QV_BASE_OPS(QV_BASE_CODES)
#undef QV_BASE_CODES
#define QV_INT_CODES(NAME, CH)                                                                               \
    EOP_INT_##NAME, EOP_IMM_##NAME, EOP_VAR_##NAME, EOP_LOOP_##NAME, EOP_VV_##NAME, EOP_FRAME_##NAME,
    QV_INT_OPS(QV_INT_CODES)
#undef QV_INT_CODES
#define QV_REAL_CODES(NAME, CH) EOP_REAL_##NAME,
        QV_REAL_OPS(QV_REAL_CODES)
#undef QV_REAL_CODES
    EOP_COUNT
};
// Each integer operator has six forms: both values on the stack, the right one an
// immediate (a.i), the left one also a user variable (var) or the loop counter (var), both
// user integer variables (a.sub, b.sub), and the left one a call's value as ARG_INT and RET_INT
// read it (id, var, b.i) with an immediate right one (a.i).
constexpr int INT_FORMS = 6;
constexpr int LOOP_COUNTER = 48;

inline uint64_t U(int64_t x)
{
    return static_cast<uint64_t>(x);
}

// The integer operators as the walk computes them; false for the one quotient that does not
// fit (the walk reports it).
template <char OP> inline bool IntApply(int64_t a, int64_t b, int64_t& r)
{
    if constexpr (OP == '+') r = static_cast<int64_t>(U(a) + U(b));
    if constexpr (OP == '-') r = static_cast<int64_t>(U(a) - U(b));
    if constexpr (OP == '*') r = static_cast<int64_t>(U(a) * U(b));
    if constexpr (OP == '/') {
        if (b == -1 && a == INT64_MIN) return false;
        r = b == 0 ? 0 : a / b;
    }
    if constexpr (OP == '%') r = (b == 0 || b == -1) ? 0 : a % b;
    if constexpr (OP == 'd' || OP == 'm') {
        // b = 2^k: a negative a is biased by b - 1 so that the shift truncates towards zero.
        const int64_t bias = (a >> 63) & (b - 1);
        if constexpr (OP == 'd') r = (a + bias) >> __builtin_ctzll(U(b));
        if constexpr (OP == 'm') r = ((a + bias) & (b - 1)) - bias;
    }
    if constexpr (OP == '=') r = a == b;
    if constexpr (OP == '!') r = a != b;
    if constexpr (OP == '>') r = a > b;
    if constexpr (OP == '<') r = a < b;
    if constexpr (OP == 'Z') r = a >= b;
    if constexpr (OP == 'S') r = a <= b;
    if constexpr (OP == 'A') r = a & b;
    if constexpr (OP == 'O') r = a | b;
    if constexpr (OP == '^') r = a ^ b;
    if constexpr (OP == '&') r = a != 0 && b != 0;
    if constexpr (OP == '|') r = a != 0 || b != 0;
    return true;
}

// A variable the decoder took for a number: false when it holds strings now.
// An element index the record holds (a negative one is out of range, as for the accessors).
inline bool Holds(const VarRecord* rec, int64_t e)
{
    return static_cast<uint64_t>(e) < static_cast<uint64_t>(rec->count);
}

// The other types than an integer's, out of line so that the integer read stays small
// wherever it is inlined.
bool UserIntOther(const VarRecord* rec, int64_t e, int64_t& v);

[[gnu::always_inline]] inline bool UserInt(const VarRecord* rec, int64_t e, int64_t& v)
{
    if (rec->type != VAR_INT) [[unlikely]]
        return UserIntOther(rec, e, v);
    v = Holds(rec, e) ? rec->ints[e] : 0;
    return true;
}

} // namespace expr

// A system variable read as an integer, as the walk reads it: false when it holds strings.
bool Expr_SysInt(int32_t id, const VarRecord* rec, int64_t e, int64_t& v);

namespace expr {

// The same through the op's reader (resolved at decode) while the variable is an integer.
inline bool SysIntOp(const ExprOp& op, int64_t e, int64_t& v)
{
    if (op.var->type != VAR_INT) return Expr_SysInt(op.id, op.var, e, v);
    v = Holds(op.var, e) ? op.a.reader(op.id, e) : 0;
    return true;
}

[[gnu::always_inline]] inline bool LoopCounter(const VarRecord* rec, int64_t& v)
{
    if (rec->type != VAR_INT || rec->count <= 0) return Expr_SysInt(LOOP_COUNTER, rec, 0, v);
    const ThreadRecord* thread = g_curThread;
    v = thread && thread->loopDepth > 0 ? thread->loops[thread->loopDepth - 1]->counter : 0;
    return true;
}

} // namespace expr

namespace expr {

// One immediate subscript checked against the first dimension, as ElementIndex checks it.
inline bool OneSubscript(const VarRecord* rec, int64_t s)
{
    return static_cast<uint32_t>(s) < static_cast<uint32_t>(rec->dims[0]);
}

// A call frame's integer through system variable 53 (the arguments) or 57 (the return
// values) with its immediate subscript: an ARG_INT or RET_INT op (ID the variable, known by
// the code), or an operator's frame form (ID 0: op.id says which).
template <int ID = 0> [[gnu::always_inline]] inline bool FrameInt(const ExprOp& op, int64_t& v)
{
    const int64_t e = op.b.i;
    if (!OneSubscript(op.var, e)) return false;
    if (op.var->type != VAR_INT) return Expr_SysInt(op.id, op.var, e, v);
    // The decoder folds only subscripts 1 to CALL_VALUES (Vm_CallArgInt, Vm_ReturnInt).
    const ThreadRecord* thread = g_curThread;
    const CallFrame* call = thread ? thread->calls[thread->callDepth] : nullptr;
    if (!call || !Holds(op.var, e))
        v = 0;
    else if (ID == 0 ? op.id == 53 : ID == 53)
        v = e <= call->argCount ? call->ints[e] : 0;
    else
        v = e <= call->returnCount ? call->returnInts[e] : 0;
    return true;
}

} // namespace expr

// The registers a whole run of `p` leaves, with `element` the last variable's element.
[[gnu::always_inline]] inline void Expr_SetRegisters(const ExprProgram& p, int64_t element)
{
    static_assert(offsetof(ExprRegisters, mode) - offsetof(ExprRegisters, refFlag) == 3 &&
                  offsetof(ExprProgram, mode) - offsetof(ExprProgram, refFlag) == 3);
    if (p.lastId >= 0) {
        g_exprRegisters.lastVarId = p.lastId;
        g_exprRegisters.lastVarElem = element;
    }
    std::memcpy(&g_exprRegisters.refFlag, &p.refFlag, 4);
}

// Integer operator `item` ('+', '-', ... as the byte code names them) on a and b, as the
// evaluator computes it; false for the smallest integer divided by -1, which the walk reports,
// and for a byte that names no integer operator. A table by item byte rather than a switch:
// each use is one call, where an inlined switch over every operator would be copied into each.
// The table's functions hand the result back in registers.
struct ExprIntResult {
    int64_t value;
    bool ok;
};
using ExprIntOpFn = ExprIntResult (*)(int64_t a, int64_t b);
extern const std::array<ExprIntOpFn, 256> g_exprIntOps;

[[gnu::always_inline]] inline bool Expr_IntOperator(uint8_t item, int64_t a, int64_t b, int64_t& result)
{
    const ExprIntResult r = g_exprIntOps[item](a, b);
    result = r.value;
    return r.ok;
}

namespace expr {

// The subscript of an ELEM_OP_INT op: its operator run on its variables; false when it gives up.
inline bool ComputedSubscript(const ExprOp& op, int64_t& subscript)
{
    const int form = op.count >> 8;
    int64_t x, y = op.b.i;
    if (!(form == 3 ? LoopCounter(op.a.sub, x) : UserInt(op.a.sub, 0, x))) return false;
    if (form == 4 && !UserInt(op.b.sub, 0, y)) return false;
    // The subscripts' commonest operators (i * k, $48 - 1, i + 1) in place.
    switch (static_cast<uint8_t>(op.count)) {
    case '*': return IntApply<'*'>(x, y, subscript);
    case '+': return IntApply<'+'>(x, y, subscript);
    case '-': return IntApply<'-'>(x, y, subscript);
    default: return Expr_IntOperator(static_cast<uint8_t>(op.count), x, y, subscript);
    }
}

// An element of a user integer array or an integer system variable whose subscripts the op
// holds (one immediate, one or two variables, or one computed), as the walk reads it;
// `element` its index. CODE is the op's code where the caller knows it (0: op.code).
template <uint8_t CODE = 0> inline bool FoldedElement(const ExprOp& op, int64_t& v, int64_t& element)
{
    const uint8_t code = CODE != 0 ? CODE : op.code;
    int64_t first = op.b.i, second = 0;
    if (code == EOP_ELEM_VARS_INT &&
        (!UserInt(op.a.sub, 0, first) || (op.count == 2 && !UserInt(op.b.sub, 0, second))))
        return false;
    if (code == EOP_ELEM_OP_INT && !ComputedSubscript(op, first)) return false;
    // Row-major, wrapping, each subscript's low word checked against its dimension.
    const VarRecord* rec = op.var;
    if (static_cast<uint32_t>(first) >= static_cast<uint32_t>(rec->dims[0])) return false;
    uint64_t flat = U(first);
    if (op.count == 2 && code != EOP_ELEM_OP_INT) {
        if (static_cast<uint32_t>(second) >= static_cast<uint32_t>(rec->dims[1])) return false;
        flat = flat * U(static_cast<int64_t>(rec->dims[1])) + U(second);
    }
    element = static_cast<int64_t>(flat);
    return code == EOP_SELEM_IMM_INT ? SysIntOp(op, element, v) : UserInt(rec, element, v);
}

} // namespace expr

// One op of the commonest integer kinds (a literal, a reference, an integer variable, the
// loop counter, another integer system variable, a call's value, an element with its
// subscripts folded in, alone or with an operator and an immediate or a second variable)
// into `v`; `element` the last variable's element it names. False for any other op or when
// the op gives up. Registers untouched. By op code, for the reason g_exprIntOps is a table.
// The table's functions hand both values back in registers, an element of EXPR_QUICK_GAVE_UP
// saying the op gave up: an element that is truly that (a wrapped subscript) gives up too,
// which only sends it the long way.
struct ExprQuick {
    int64_t v;
    int64_t element;
};
constexpr int64_t EXPR_QUICK_GAVE_UP = INT64_MIN;
using ExprQuickFn = ExprQuick (*)(const ExprOp& op);
extern const std::array<ExprQuickFn, expr::EOP_COUNT> g_exprQuickOps;

[[gnu::always_inline]] inline bool Expr_QuickInt(const ExprOp& op, int64_t& v, int64_t& element)
{
    const ExprQuick q = g_exprQuickOps[op.code](op);
    v = q.v;
    element = q.element;
    return q.element != EXPR_QUICK_GAVE_UP;
}

// A program in integer arithmetic (mode 1) of one such op (ExprProgram::quick), run in place
// with its registers.
inline bool Expr_RunQuickInt(const ExprProgram& p, int64_t& v)
{
    int64_t element;
    if (!p.quick || !Expr_QuickInt(p.ops[0], v, element)) return false;
    Expr_SetRegisters(p, element);
    return true;
}

// A program of two such ops and an operator on their values (ExprProgram::duo), run in place
// with its registers: the element is that of the op that names the last variable.
inline bool Expr_RunDuoInt(const ExprProgram& p, int64_t& v)
{
    int64_t x, y, first, second;
    if (!p.duo || !Expr_QuickInt(p.ops[0], x, first) || !Expr_QuickInt(p.ops[1], y, second) ||
        !Expr_IntOperator(p.duo, x, y, v))
        return false;
    Expr_SetRegisters(p, p.ops[1].keepsElement ? second : (p.ops[0].keepsElement ? first : 0));
    return true;
}

// A program of such an op and an operator with an immediate (ExprProgram::pair), run in place
// with its registers.
inline bool Expr_RunPairInt(const ExprProgram& p, int64_t& v)
{
    int64_t x, element;
    if (!p.pair || !Expr_QuickInt(p.ops[0], x, element) || !Expr_IntOperator(p.pair, x, p.ops[1].a.i, v))
        return false;
    Expr_SetRegisters(p, p.ops[0].keepsElement ? element : 0);
    return true;
}
