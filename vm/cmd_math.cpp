// Slots 61 and 62, the math commands. The operands of command 61 are raw expressions,
// evaluated here in the arithmetic each function needs; command 62 is plain double
// arithmetic over the two parameter arrays.
#include "vm/math_commands.h"

#include "foundation/err.h"
#include "foundation/rand.h"
#include "foundation/str.h"
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "vm/arg.h"
#include "vm/expr.h"
#include "vm/var.h"
#include "vm/vm_errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Command 61: the target, the operands x and y, the text of the checksum.
enum : int { P_TARGET = 0, P_X = 1, P_Y = 2, P_TEXT = 3 };
// Command 62: the integer and the real parameter array.
enum : int { P_INTS = 0, P_REALS = 1 };

// How a function takes its operands and stores its result.
enum class Form : uint8_t {
    REAL_X,   // f(x), x in real arithmetic whatever its type
    UNARY,    // f(x), x in its own arithmetic as a double
    BINARY,   // f(x, y)
    ABSOLUTE, // |x|, an integer for an integer operand
    RANDOM,   // an integer from x to y
    CHECKSUM, // CRC-32 of the text
};

struct Function {
    int param;
    Form form;
    double (*unary)(double);
    double (*binary)(double, double);
};

// In the order the selectors are tried.
const Function kFunctions[] = {
    {4, Form::REAL_X, [](double x) { return std::sin(x); }, nullptr},
    {7, Form::REAL_X, [](double x) { return std::cos(x); }, nullptr},
    {10, Form::UNARY, [](double x) { return std::tan(x); }, nullptr},
    {5, Form::UNARY, [](double x) { return std::asin(x); }, nullptr},
    {8, Form::UNARY, [](double x) { return std::acos(x); }, nullptr},
    {6, Form::UNARY, [](double x) { return std::sinh(x); }, nullptr},
    {9, Form::UNARY, [](double x) { return std::cosh(x); }, nullptr},
    {13, Form::UNARY, [](double x) { return std::tanh(x); }, nullptr},
    {11, Form::UNARY, [](double x) { return std::atan(x); }, nullptr},
    {12, Form::BINARY, nullptr, [](double x, double y) { return std::atan2(x, y); }},
    {14, Form::UNARY, [](double x) { return std::sqrt(x); }, nullptr},
    {15, Form::ABSOLUTE, nullptr, nullptr},
    {16, Form::UNARY, [](double x) { return std::exp(x); }, nullptr},
    {17, Form::UNARY, [](double x) { return std::log(x); }, nullptr},
    {18, Form::UNARY, [](double x) { return std::log10(x); }, nullptr},
    {19, Form::BINARY, nullptr, [](double x, double y) { return std::pow(x, y); }},
    {20, Form::RANDOM, nullptr, nullptr},
    {21, Form::CHECKSUM, nullptr, nullptr},
};

constexpr int EVAL_REAL_ARITHMETIC = 7; // the real evaluator of a real-typed argument
constexpr int EVAL_AS_DOUBLE = 5;       // + type: the argument's own arithmetic, as a double

// A raw operand: its expression and evaluation type. An absent operand is the empty
// expression, which evaluates to 0.
struct Operand {
    const uint8_t* code;
    uint32_t length;
    int type;
};

// False after reporting an operand the evaluator cannot run: a record pointing outside the
// expression region, or an evaluation type without an evaluator entry (the binder hands raw
// operands over unchecked).
bool TakeOperand(int p, Operand* out)
{
    static const uint8_t empty[1] = {0};
    const int slot = g_paramSlot[p];
    if (!slot) {
        *out = {empty, 0, 1};
        return true;
    }
    const int t = g_argEvalType[slot];
    if (t < 1 || t > 4) {
        Err_ReportScript(VM_ERR_BYTE_CODE, 1);
        return false;
    }
    const ArgRecord record = Arg_Record(slot - 1);
    const uint8_t* code = Arg_Expression(record);
    if (!code) return false;
    *out = {code, record.length, t};
    return true;
}

double AsReal(const Operand& o, int entry)
{
    return g_exprEvaluators[entry].asReal(o.code, o.length);
}

int64_t AsInt(const Operand& o)
{
    return g_exprEvaluators[o.type].asInt(o.code, o.length);
}

// The setters return -1 both for an element out of range (nothing to do) and after a
// report; only a report ends the handler with -1.
int Stored(int result, int32_t v, int64_t e)
{
    const VarRecord* rec = Var_Record(v);
    return result == 0 || !rec || e < 0 || e >= rec->count ? 0 : -1;
}

uint8_t TypeOf(int32_t v)
{
    const VarRecord* rec = Var_Record(v);
    return rec ? rec->type : static_cast<uint8_t>(VAR_NONE);
}

// X, Y, S and T from the integer parameters I[0..7] and the real parameters R[0..30].
void Project(const int64_t* I, const double* R, double* out)
{
    const double a = R[20] / 100, b = R[21] / 100;
    double X, Y, S, T;
    if (I[7] != 0) {
        X = R[13] - R[18] * R[16] / 100;
        Y = R[14] - R[19] * R[17] / 100;
        S = R[16];
        T = R[17];
    } else {
        const double e = R[30] + R[5];
        const double Z1 = std::pow(2.0, (e + R[27] - R[8]) / 100);
        double Z = std::pow(2.0, (e + R[27] - R[15]) / 100);
        const double r3 = R[3] + R[28], r4 = R[4] + R[29];
        X = static_cast<double>(I[5]) * 0.5 + R[11] * a + (R[6] - R[9] - a * r3) * Z1;
        Y = static_cast<double>(I[6]) * 0.5 + R[12] * b + (R[7] - R[10] - b * r4) * Z1;
        if (I[1] != I[2]) {
            X = X + R[9] * Z1;
            Y = Y + R[10] * Z1;
            if (I[4] == 0) {
                X = X + (R[13] * a - R[18]) * Z;
                Y = Y + (R[14] * b - R[19]) * Z;
            } else {
                Z = std::pow(2.0, (e + R[27] - R[24]) / 100);
                X = X + ((R[13] + R[22]) * a - R[18] - R[25]) * Z;
                Y = Y + ((R[14] + R[23]) * b - R[19] - R[26]) * Z;
            }
        }
        X = X + (100 - R[16]) * R[18] * Z / 100;
        Y = Y + (100 - R[17]) * R[19] * Z / 100;
        S = R[16] * Z;
        T = R[17] * Z;
    }
    out[0] = X;
    out[1] = Y;
    out[2] = S;
    out[3] = T;
}

} // namespace

int64_t Math_RandomInRange(int64_t a, int64_t b)
{
    const uint64_t lo = static_cast<uint64_t>(std::min(a, b));
    const uint64_t hi = static_cast<uint64_t>(std::max(a, b));
    const uint64_t span = hi - lo + 1;
    const uint64_t r = Rand_Next();
    return static_cast<int64_t>(lo + (span ? r % span : r));
}

int Cmd_MathFunction()
{
    if (Arg_Bind(CMD_MATH_FUNCTION) != 0) return -1;
    const Function* f = nullptr;
    for (const Function& candidate : kFunctions) {
        if (g_paramSlot[candidate.param]) {
            f = &candidate;
            break;
        }
    }
    const int targetSlot = g_paramSlot[P_TARGET];
    if (!f || !targetSlot) return 0;
    const int32_t v = g_argVarId[targetSlot];
    const int64_t e = g_argVarElem[targetSlot];

    Operand x, y;
    if (!TakeOperand(P_X, &x)) return -1;
    switch (f->form) {
    case Form::REAL_X: return Stored(Var_SetReal(v, e, f->unary(AsReal(x, EVAL_REAL_ARITHMETIC))), v, e);
    case Form::UNARY: return Stored(Var_SetReal(v, e, f->unary(AsReal(x, x.type + EVAL_AS_DOUBLE))), v, e);
    case Form::BINARY: {
        if (!TakeOperand(P_Y, &y)) return -1;
        const double first = AsReal(x, x.type + EVAL_AS_DOUBLE);
        return Stored(Var_SetReal(v, e, f->binary(first, AsReal(y, y.type + EVAL_AS_DOUBLE))), v, e);
    }
    case Form::ABSOLUTE:
        if (x.type == 1) {
            // Negated in unsigned arithmetic: the smallest integer stays itself, as it wraps.
            const int64_t n = AsInt(x);
            const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
            return Stored(Var_SetInt(v, e, static_cast<int64_t>(magnitude)), v, e);
        }
        if (x.type == 2) return Stored(Var_SetReal(v, e, std::fabs(AsReal(x, EVAL_REAL_ARITHMETIC))), v, e);
        return 0;
    case Form::RANDOM: {
        if (!TakeOperand(P_Y, &y)) return -1;
        const int64_t first = AsInt(x);
        return Stored(Var_SetInt(v, e, Math_RandomInRange(first, AsInt(y))), v, e);
    }
    case Form::CHECKSUM: {
        const int slot = g_paramSlot[P_TEXT];
        const char* text = slot && g_argString[slot] ? g_argString[slot] : "";
        return Stored(Var_SetInt(v, e, static_cast<int64_t>(Str_Crc32(text, std::strlen(text)))), v, e);
    }
    }
    return 0;
}

int Cmd_ProjectPosition()
{
    if (Arg_Bind(CMD_PROJECT_POSITION) != 0) return -1;
    const int intSlot = g_paramSlot[P_INTS], realSlot = g_paramSlot[P_REALS];
    if (!intSlot || !realSlot) return 0;
    const int32_t ints = g_argVarId[intSlot], reals = g_argVarId[realSlot];
    // The arrays are read as what they must be; any other type would be read as garbage.
    if (TypeOf(ints) != VAR_INT || TypeOf(reals) != VAR_REAL) {
        Err_ReportScript(ERR_VAR_TYPE, 1);
        return -1;
    }
    int64_t I[8] = {};
    double R[31] = {};
    for (int k = 1; k <= 7; ++k) I[k] = Var_GetInt(ints, k);
    for (int k = 3; k <= 30; ++k) R[k] = Var_GetReal(reals, k);
    double out[4];
    Project(I, R, out);
    // Elements the array does not have are skipped (the setter ignores them).
    for (int k = 0; k < 4; ++k) Var_SetReal(reals, 31 + k, out[k]);
    return 0;
}
