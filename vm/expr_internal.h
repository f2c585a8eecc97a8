// What the evaluator's item handlers share: pushing values, the string pool, reports.
#pragma once
#include "vm/expr.h"
#include "vm/var.h"

#include <cstddef>
#include <cstdint>

namespace expr {

// Integer arithmetic: modes 1 and 3, and inside any open subscript.
inline bool IntArith()
{
    return g_exprDepth > 0 || g_exprMode == EXPR_MODE_INT || g_exprMode == EXPR_MODE_STRING_INT;
}

// The stores and pushes every item makes are inline: they are most of an evaluation.
inline void SetInt(ExprValue& slot, int64_t v)
{
    slot.i = v;
    slot.d = static_cast<double>(v);
    slot.str = 0;
    slot.len = 0;
}
inline void SetReal(ExprValue& slot, double d)
{
    slot.d = d;
    slot.i = Vm_TruncToInt(d);
    slot.str = 0;
    slot.len = 0;
}
// A number in the current arithmetic: an integer, or converted to a double.
inline void SetNumber(ExprValue& slot, int64_t v)
{
    if (IntArith())
        SetInt(slot, v);
    else
        SetReal(slot, static_cast<double>(v));
}

// Reports a full value stack; null.
ExprValue* StackFull();
inline ExprValue* NewTop()
{
    return g_exprTop < EXPR_STACK ? &g_exprStack[g_exprTop++] : StackFull();
}

// Pushes, each 0, or -1 after reporting a full stack (or pool).
inline int PushInt(int64_t v)
{
    ExprValue* slot = NewTop();
    if (!slot) return -1;
    SetInt(*slot, v);
    return 0;
}
inline int PushReal(double d)
{
    ExprValue* slot = NewTop();
    if (!slot) return -1;
    SetReal(*slot, d);
    return 0;
}
inline int PushNumber(int64_t v)
{
    return IntArith() ? PushInt(v) : PushReal(static_cast<double>(v));
}
int PushString(const char* bytes, size_t length);
// Makes `slot` a new pool string holding the bytes (cut to fit); 0 or -1 after a report.
int MakeString(ExprValue& slot, const char* bytes, size_t length);
// The text of a string slot.
char* Text(const ExprValue& slot);

// Reports (fatal, script form) and returns -1.
int Malformed();
int Limit(const char* what, int limit);

} // namespace expr
