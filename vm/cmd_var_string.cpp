// Slots 100 and 101, the variable and string commands, and the array operations they run.
// Every text walk counts code page 932 characters (vm/cp932_fold.h) and stops at the
// text's end; every element index that comes from a script is checked against the
// variable's element count before an array is touched.
#include "vm/var_commands.h"

#include "foundation/err.h"
#include "foundation/format.h"
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/cp932_fold.h"
#include "vm/expr.h"
#include "vm/var.h"
#include "vm/vm_errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

constexpr size_t TEXT_LIMIT = EXPR_STRING_BYTES - 1;

// Parameters shared by both commands.
enum : int { P_SOURCE = 0, P_TARGET = 1 };
// Command 100.
enum : int {
    P_CUT = 2,
    P_SUBSTRING = 3,
    P_START = 4,
    P_COUNT = 5,
    P_CONVERT = 6,
    P_UPPER = 7,
    P_UPPER932 = 8,
    P_LOWER = 9,
    P_LOWER932 = 10,
    P_FULLWIDTH = 11,
    P_HALFWIDTH = 12,
    P_RESIZE = 13,
    P_INSERT = 14,
    P_DELETE = 15,
    P_REINIT = 16,
    P_GROUPS = 17, // 17..20 integer, 21..24 real, 25..28 string groups 1..4
};
// Command 101.
enum : int {
    I_TYPE = 2,
    I_CHAR_WIDTH = 3,
    I_DIMS = 4,
    I_DIM1 = 5, // 5..12 dimensions 1..8
    I_LENGTH = 13,
    I_SEARCH = 14,
    I_INT_VALUE = 15,
    I_REAL_VALUE = 16,
    I_STRING_VALUE = 17,
    I_FROM = 18,
};

// The array boxes carry no error code and leave the stop flag alone.
const char* const BOX_RESIZE_NOT_1D =
    "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。";
const char* const BOX_RESIZE_INVALID = "変更後の配列サイズが不正です。";
const char* const BOX_INSERT_NOT_1D =
    "配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。";
const char* const BOX_DELETE_NOT_1D =
    "配列削除処理をしようとしましたが、この変数は１次元配列ではありません。";

struct VarRef {
    int32_t id;
    int64_t elem;
};

bool Given(int p)
{
    return g_paramSlot[p] != 0;
}

int64_t Number(int p, int64_t absent)
{
    return Given(p) ? g_argValue[g_paramSlot[p]] : absent;
}

// The variable element an argument names; an absent argument names variable 0, element 0.
VarRef Reference(int p)
{
    if (!Given(p)) return {0, 0};
    const int slot = g_paramSlot[p];
    return {g_argVarId[slot], g_argVarElem[slot]};
}

uint8_t TypeOf(int32_t v)
{
    const VarRecord* rec = Var_Record(v);
    return rec ? rec->type : static_cast<uint8_t>(VAR_NONE);
}

bool IsString(const VarRef& r)
{
    return TypeOf(r.id) == VAR_STRING;
}

bool InRange(const VarRef& r)
{
    const VarRecord* rec = Var_Record(r.id);
    return rec && r.elem >= 0 && r.elem < rec->count;
}

int Fail(int code)
{
    Err_ReportScript(code, 1);
    return -1;
}

// The element's text; an element out of range reads as the empty text.
const char* TextOf(const VarRef& r)
{
    const char* text = Var_GetString(r.id, r.elem);
    return text ? text : "";
}

// The setters return -1 both for an element out of range (nothing to do, no report) and
// after a report; only the latter ends the handler with -1.
int Stored(int result, const VarRef& target)
{
    return result == 0 || !InRange(target) ? 0 : -1;
}

int StoreText(const VarRef& target, const char* bytes, size_t length)
{
    return Stored(
        Var_SetStringBytes(target.id, target.elem, bytes, Cp932_FitLength(bytes, length, TEXT_LIMIT)),
        target);
}

int StoreInt(const VarRef& target, int64_t value)
{
    return Stored(Var_SetInt(target.id, target.elem, value), target);
}

int StoreReal(const VarRef& target, double value)
{
    return Stored(Var_SetReal(target.id, target.elem, value), target);
}

// --- p6: numbers to text and back --------------------------------------------------------

double ParseReal(const char* text)
{
    double d = 0.0;
    auto result = std::from_chars(text, text + std::strlen(text), d, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) return text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return result.ec == std::errc() ? d : 0.0;
}

int TextToNumber(const char* text, const VarRef& target)
{
    if (text[0] == '0' && text[1] == 'x') {
        char decimal[24];
        if (Expr_HexTextToDecimal(decimal, text) < 0) return -1;
        return StoreInt(target, std::strtoll(decimal, nullptr, 10));
    }
    bool point = false;
    for (const char* p = text; *p; ++p) {
        if (*p == '.')
            point = true;
        else if ((*p < '0' || *p > '9') && *p != '-')
            return Fail(ERR_NOT_A_NUMBER);
    }
    if (point) return StoreReal(target, ParseReal(text));
    return StoreInt(target, std::strtoll(text, nullptr, 10));
}

int Convert(const VarRef& source, const VarRef& target)
{
    const uint8_t s = TypeOf(source.id), d = TypeOf(target.id);
    if ((s <= VAR_REAL && d < VAR_STRING) || s == d) return Fail(ERR_CONVERT_SAME_KIND);
    char text[EXPR_STRING_BYTES];
    size_t length;
    switch (s) {
    case VAR_INT:
        length = Str_Formatf(text, sizeof text, "%lld",
                             static_cast<long long>(Var_GetInt(source.id, source.elem)));
        return StoreText(target, text, length);
    case VAR_REAL:
        length = Str_Formatf(text, sizeof text, "%f", Var_GetReal(source.id, source.elem));
        return StoreText(target, text, length);
    case VAR_STRING: return TextToNumber(TextOf(source), target);
    default: return 0; // a source not yet created
    }
}

// --- p3, p2: substrings and cuts by characters -------------------------------------------

// Steps over `start - 1` characters from the text's beginning; each step must end inside
// the text.
bool WalkToStart(const char* text, size_t length, int64_t start, size_t* at)
{
    *at = 0;
    for (int64_t k = 1; k < start; ++k) {
        if (*at >= length) return false;
        *at += Cp932_CharLen(text + *at);
        if (*at >= length) return false;
    }
    return true;
}

// Steps over `count` characters from `*at`; each must begin inside the text.
bool WalkCount(const char* text, size_t length, int64_t count, size_t* at)
{
    for (int64_t k = 0; k < count; ++k) {
        if (*at >= length) return false;
        *at += Cp932_CharLen(text + *at);
    }
    return true;
}

int Substring(const VarRef& source, const VarRef& target, bool cut)
{
    if (!IsString(source) || !IsString(target)) return Fail(ERR_NOT_STRING_VARIABLE);
    const char* text = TextOf(source);
    const size_t length = std::strlen(text);
    size_t start, end;
    if (!WalkToStart(text, length, Number(P_START, 1), &start))
        return Fail(cut ? ERR_CUT_START : ERR_SUBSTRING_START);
    end = start;
    if (!WalkCount(text, length, Number(P_COUNT, 0), &end))
        return Fail(cut ? ERR_CUT_COUNT : ERR_SUBSTRING_COUNT);
    if (!cut) return StoreText(target, text + start, end - start);

    static char joined[EXPR_STRING_BYTES];
    const size_t head = Cp932_FitLength(text, start, TEXT_LIMIT);
    const size_t tail = Cp932_FitLength(text + end, length - end, TEXT_LIMIT - head);
    std::memcpy(joined, text, head);
    std::memcpy(joined + head, text + end, tail);
    return StoreText(target, joined, head + tail);
}

// --- p11, p12, p7..p10: width and case ---------------------------------------------------

int ConvertWidth(const VarRef& source, const VarRef& target, bool full)
{
    if (!IsString(source) || !IsString(target)) return Fail(ERR_NOT_STRING_VARIABLE);
    static char out[EXPR_STRING_BYTES];
    const char* text = TextOf(source);
    const size_t length =
        full ? Cp932_ToFullWidth(out, sizeof out, text) : Cp932_ToHalfWidth(out, sizeof out, text);
    return StoreText(target, out, length);
}

int ChangeCase(const VarRef& source, const VarRef& target, Cp932Case how)
{
    if (!IsString(source) || !IsString(target)) return Fail(ERR_NOT_STRING_VARIABLE);
    static char out[EXPR_STRING_BYTES];
    const char* text = TextOf(source);
    const size_t length = Cp932_FitLength(text, std::strlen(text), TEXT_LIMIT);
    std::memcpy(out, text, length);
    out[length] = '\0';
    if (how == CP932_UPPER_ASCII)
        Var_UpperCaseAscii(out);
    else
        Cp932_ChangeCase(out, how);
    return StoreText(target, out, length);
}

// --- p13, p14, p15: one-dimensional arrays -----------------------------------------------

VarRecord* OneDimensional(int32_t v)
{
    VarRecord* rec = Var_Record(v);
    return rec && rec->dimCount == 1 ? rec : nullptr;
}

int Box(const char* text)
{
    Msg_Box("", text);
    return -1;
}

// `value` applied to the current size by the argument's operator; a zero divisor and an
// operator other than the five keep the size. Results beyond 64 bits saturate, so they are
// refused as too large or too small rather than wrapping into a valid size.
int64_t NewSize(int64_t size, int32_t op, int64_t value)
{
    int64_t n = size;
    bool overflow = false;
    switch (op) {
    case ARG_OP_SET: n = value; break;
    case ARG_OP_ADD: overflow = __builtin_add_overflow(size, value, &n); break;
    case ARG_OP_SUB: overflow = __builtin_sub_overflow(size, value, &n); break;
    case ARG_OP_MUL: overflow = __builtin_mul_overflow(size, value, &n); break;
    case ARG_OP_DIV:
        if (value != 0) n = size / value;
        break;
    default: break;
    }
    if (overflow) n = (op == ARG_OP_MUL && value < 0) ? INT64_MIN : INT64_MAX;
    return n;
}

int Resize(const VarRef& source)
{
    const VarRecord* rec = OneDimensional(source.id);
    if (!rec) return Box(BOX_RESIZE_NOT_1D);
    const int slot = g_paramSlot[P_RESIZE];
    const int64_t size = NewSize(rec->dims[0], g_argOperator[slot], g_argValue[slot]);
    if (size <= 0) return Box(BOX_RESIZE_INVALID);
    if (size == rec->dims[0]) return 0;
    return Var_ResizeArray(source.id, size);
}

// Whether the element array of the variable's type holds its element count.
bool HasElements(const VarRecord* rec)
{
    switch (rec->type) {
    case VAR_INT: return rec->ints != nullptr;
    case VAR_REAL: return rec->reals != nullptr;
    case VAR_STRING: return rec->strings && rec->capacities && rec->stringCount >= rec->count;
    default: return false;
    }
}

void ClearElement(VarRecord* rec, int64_t k)
{
    switch (rec->type) {
    case VAR_INT: rec->ints[k] = 0; break;
    case VAR_REAL: rec->reals[k] = 0.0; break;
    case VAR_STRING:
        if (rec->strings[k] && rec->capacities[k] > 0) rec->strings[k][0] = '\0';
        break;
    default: break;
    }
}

// Moves element `from` to `to`, shifting the elements between by one; string buffers move
// with their capacities, so nothing is allocated.
void MoveElement(VarRecord* rec, int64_t from, int64_t to)
{
    auto move = [from, to](auto* a) {
        if (from > to)
            std::rotate(a + to, a + from, a + from + 1);
        else
            std::rotate(a + from, a + from + 1, a + to + 1);
    };
    switch (rec->type) {
    case VAR_INT: move(rec->ints); break;
    case VAR_REAL: move(rec->reals); break;
    case VAR_STRING:
        move(rec->strings);
        move(rec->capacities);
        break;
    default: break;
    }
}

int Insert(const VarRef& source)
{
    VarRecord* rec = OneDimensional(source.id);
    if (!rec) return Box(BOX_INSERT_NOT_1D);
    const int64_t i = Number(P_INSERT, 0), last = rec->count - 1;
    if (i < 0 || last < 0 || !HasElements(rec)) return 0;
    // An index at or past the last element clears the last element.
    if (i < last) MoveElement(rec, last, i);
    ClearElement(rec, i < last ? i : last);
    return 0;
}

int Delete(const VarRef& source)
{
    VarRecord* rec = OneDimensional(source.id);
    if (!rec) return Box(BOX_DELETE_NOT_1D);
    const int64_t i = Number(P_DELETE, 0), last = rec->count - 1;
    if (i < 0 || i > last || !HasElements(rec)) return 0;
    MoveElement(rec, i, last);
    ClearElement(rec, last);
    return 0;
}

// --- p16: groups ---------------------------------------------------------------------------

int Reinit()
{
    uint32_t masks[3] = {};
    for (int type = 0; type < 3; ++type)
        for (int group = 0; group < 4; ++group)
            if (Given(P_GROUPS + 4 * type + group)) masks[type] |= 1u << group;
    return Var_ReinitGroups(-1, masks[0], masks[1], masks[2]) == 0 ? 0 : -1;
}

// --- command 101 -------------------------------------------------------------------------

int64_t Search(int32_t v)
{
    const VarRecord* rec = Var_Record(v);
    if (!rec) return 0;
    const int64_t from = std::max<int64_t>(Number(I_FROM, 0), 0);
    switch (rec->type) {
    case VAR_INT: {
        const int64_t want = Number(I_INT_VALUE, 0);
        for (int64_t k = from; k < rec->count; ++k)
            if (Var_GetInt(v, k) == want) return k;
        return -1;
    }
    case VAR_REAL: {
        const double want = static_cast<double>(Number(I_REAL_VALUE, 0));
        for (int64_t k = from; k < rec->count; ++k)
            if (Var_GetReal(v, k) == want) return k;
        return -1;
    }
    case VAR_STRING: {
        const char* want = Given(I_STRING_VALUE) ? g_argString[g_paramSlot[I_STRING_VALUE]] : "";
        for (int64_t k = from; k < rec->count; ++k) {
            const char* text = Var_GetString(v, k);
            if (text && std::strcmp(text, want) == 0) return k;
        }
        return -1;
    }
    default: return 0;
    }
}

} // namespace

void Var_UpperCaseAscii(char* text)
{
    Cp932_ChangeCase(text, CP932_UPPER_ASCII);
}

int Var_ResizeArray(int32_t v, int64_t n)
{
    VarRecord* rec = Var_Record(v);
    if (!rec || rec->dimCount != 1) return -1;
    if (rec->type != VAR_INT && rec->type != VAR_REAL && rec->type != VAR_STRING) return 0;
    if (n <= 0) return Fail(ERR_VAR_EMPTY);
    if (n > VAR_MAX_ELEMENTS) {
        Err_ReportScriptf(ERR_VAR_TOO_LARGE, 1, static_cast<int>(VAR_MAX_ELEMENTS));
        return -1;
    }
    const int64_t old = rec->count;
    const size_t count = static_cast<size_t>(n);
    // Elements the type's array really holds: a record given a type without its array has none.
    int64_t kept = old;
    if ((rec->type == VAR_INT && !rec->ints) || (rec->type == VAR_REAL && !rec->reals)) kept = 0;
    if (rec->type == VAR_STRING) kept = rec->strings && rec->capacities ? std::min(old, rec->stringCount) : 0;
    // Every allocation comes before the record changes: a failure leaves the variable as it was.
    auto grow = [count](auto*& array) {
        using T = std::remove_reference_t<decltype(*array)>;
        T* grown = static_cast<T*>(std::realloc(array, count * sizeof(T)));
        if (!grown) return false;
        array = grown;
        return true;
    };
    switch (rec->type) {
    case VAR_INT:
        if (!grow(rec->ints)) return Fail(ERR_NO_MEMORY);
        for (int64_t k = kept; k < n; ++k) rec->ints[k] = 0;
        break;
    case VAR_REAL:
        if (!grow(rec->reals)) return Fail(ERR_NO_MEMORY);
        for (int64_t k = kept; k < n; ++k) rec->reals[k] = 0.0;
        break;
    default:
        if (n > kept) {
            if (!grow(rec->strings) || !grow(rec->capacities)) return Fail(ERR_NO_MEMORY);
            // New elements are empty without a buffer of their own, as a declared array's are.
            std::fill(rec->strings + kept, rec->strings + n, static_cast<char*>(g_varNoText));
            std::fill(rec->capacities + kept, rec->capacities + n, uint32_t{0});
        } else {
            for (int64_t k = n; k < rec->stringCount; ++k) Var_FreeText(rec->strings[k]);
            // Shrinking cannot fail for want of memory; a refused realloc keeps the larger block.
            grow(rec->strings);
            grow(rec->capacities);
        }
        rec->stringCount = n;
        break;
    }
    rec->dims[0] = static_cast<int32_t>(n);
    return Var_CountElements(v);
}

int Cmd_VariableOperation()
{
    if (Arg_Bind(CMD_VARIABLE_OPERATION) != 0) return -1;
    const VarRef source = Reference(P_SOURCE);
    const VarRef target = Reference(P_TARGET);
    if (Given(P_CONVERT)) return Convert(source, target);
    // Substrings and cuts write back into the source when no target is given.
    const VarRef cutTarget = Given(P_TARGET) ? target : source;
    if (Given(P_SUBSTRING)) return Substring(source, cutTarget, false);
    if (Given(P_CUT)) return Substring(source, cutTarget, true);

    if (Given(P_FULLWIDTH) && ConvertWidth(source, target, true) != 0) return -1;
    if (Given(P_HALFWIDTH) && ConvertWidth(source, target, false) != 0) return -1;
    const struct {
        int param;
        Cp932Case how;
    } cases[] = {
        {P_UPPER, CP932_UPPER_ASCII},
        {P_UPPER932, CP932_UPPER},
        {P_LOWER, CP932_LOWER_ASCII},
        {P_LOWER932, CP932_LOWER},
    };
    for (const auto& c : cases)
        if (Given(c.param) && ChangeCase(source, target, c.how) != 0) return -1;
    if (Given(P_RESIZE) && Resize(source) != 0) return -1;
    if (Given(P_INSERT) && Insert(source) != 0) return -1;
    if (Given(P_DELETE) && Delete(source) != 0) return -1;
    if (Given(P_REINIT) && Reinit() != 0) return -1;
    return 0;
}

int Cmd_VariableInfo()
{
    if (Arg_Bind(CMD_VARIABLE_INFO) != 0) return -1;
    const VarRef source = Reference(P_SOURCE);
    const VarRef target = Reference(P_TARGET);
    const VarRecord* rec = Var_Record(source.id);
    if (Given(I_TYPE)) return StoreInt(target, TypeOf(source.id));
    if (Given(I_CHAR_WIDTH)) {
        if (!IsString(source)) return Fail(ERR_NOT_STRING_VARIABLE);
        const char* text = TextOf(source);
        if (!*text) {
            Err_ReportScriptf(ERR_TEXT_EMPTY, 1, g_cmdNames[CMD_VARIABLE_INFO],
                              g_paramNames[CMD_VARIABLE_INFO][I_CHAR_WIDTH]);
            return -1;
        }
        return StoreInt(target, static_cast<int64_t>(Cp932_CharLen(text)));
    }
    if (Given(I_DIMS)) return StoreInt(target, rec ? rec->dimCount : 0);
    for (int k = 1; k <= VAR_MAX_DIMS; ++k)
        if (Given(I_DIM1 + k - 1)) return StoreInt(target, rec && k <= rec->dimCount ? rec->dims[k - 1] : 0);
    if (Given(I_LENGTH)) {
        if (!IsString(source)) return Fail(ERR_NOT_STRING_VARIABLE);
        return StoreInt(target, static_cast<int64_t>(Cp932_CountChars(TextOf(source))));
    }
    if (Given(I_SEARCH)) return StoreInt(target, Search(source.id));
    return 0;
}
