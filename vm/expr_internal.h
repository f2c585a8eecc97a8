// What the evaluator's item handlers share: pushing values, the string pool, reports.
#pragma once
#include "vm/expr.h"

#include <cstddef>
#include <cstdint>

namespace expr {

// Integer arithmetic: modes 1 and 3, and inside any open subscript.
inline bool IntArith()
{
    return g_exprDepth > 0 || g_exprMode == EXPR_MODE_INT || g_exprMode == EXPR_MODE_STRING_INT;
}

void SetInt(ExprValue& slot, int64_t v);
void SetReal(ExprValue& slot, double d);
// A number in the current arithmetic: an integer, or converted to a double.
void SetNumber(ExprValue& slot, int64_t v);

// Pushes, each 0, or -1 after reporting a full stack (or pool).
int PushInt(int64_t v);
int PushReal(double d);
int PushNumber(int64_t v);
int PushString(const char* bytes, size_t length);
// Makes `slot` a new pool string holding the bytes (cut to fit); 0 or -1 after a report.
int MakeString(ExprValue& slot, const char* bytes, size_t length);
// The text of a string slot.
char* Text(const ExprValue& slot);

// Reports (fatal, script form) and returns -1.
int Malformed();
int Limit(const char* what, int limit);

} // namespace expr
