// The assignment operators every property command applies to a 64-bit property. Sums,
// differences and products wrap as the processor's integers do; a division by 0 keeps the
// property, and the one quotient that does not fit (INT64_MIN / -1) wraps as well instead of
// trapping.
#include "include/arg_slots.h"
#include "layers/layer.h"

#include <algorithm>
#include <cstdint>

namespace {

int64_t Wrap(uint64_t v)
{
    return static_cast<int64_t>(v);
}
int64_t Add(int64_t a, int64_t b)
{
    return Wrap(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t Sub(int64_t a, int64_t b)
{
    return Wrap(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t Mul(int64_t a, int64_t b)
{
    return Wrap(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// b is not 0.
int64_t Div(int64_t a, int64_t b)
{
    return b == -1 ? Sub(0, a) : a / b;
}

} // namespace

int64_t Layer_AssignOp(int32_t op, int64_t current, int64_t value)
{
    switch (op) {
    case ARG_OP_SET: return value;
    case ARG_OP_ADD: return Add(current, value);
    case ARG_OP_SUB: return Sub(current, value);
    case ARG_OP_MUL: return Mul(current, value);
    case ARG_OP_DIV: return value == 0 ? current : Div(current, value);
    default: return current;
    }
}

int64_t Layer_AssignOpClamp(int32_t op, int64_t current, int64_t value, int64_t min, int64_t max)
{
    switch (op) {
    case ARG_OP_SET: return value;
    case ARG_OP_ADD: return std::min(Add(current, value), max);
    case ARG_OP_SUB: return std::max(Sub(current, value), min);
    case ARG_OP_MUL: return std::clamp(Mul(current, value), min, max);
    case ARG_OP_DIV: return value == 0 ? current : std::clamp(Div(current, value), min, max);
    default: return current;
    }
}

int64_t Layer_AssignOpMin(int32_t op, int64_t current, int64_t value, int64_t min)
{
    switch (op) {
    case ARG_OP_SET: return value;
    case ARG_OP_ADD: return Add(current, value);
    case ARG_OP_SUB:
    case ARG_OP_MUL: return std::max(Layer_AssignOp(op, current, value), min);
    case ARG_OP_DIV: return value == 0 ? current : std::max(Div(current, value), min);
    default: return current;
    }
}
