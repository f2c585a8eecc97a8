// The evaluator's item handlers: literals, variables and array accesses, conversions and
// operators. Each reads its payload from g_exprPayload and works on the top of the stack.
#include "foundation/err.h"
#include "foundation/str.h"
#include "vm/command_table.h"
#include "vm/expr.h"
#include "vm/expr_internal.h"
#include "vm/var.h"
#include "vm/vm_errors.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace expr;

namespace {

// An open array access: where its placeholder stands and what it names.
struct OpenAccess {
    // The value of g_exprTop before the placeholder was pushed, which is also the placeholder's
    // own position.
    int32_t top;
    int32_t id;
    uint8_t prefix;
};
// Entries 0 to g_exprDepth - 1 are the accesses now open, the innermost last.
OpenAccess g_levels[EXPR_MAX_NESTING];

// Reads the first n payload bytes as a little-endian number by starting from the last one: 2C 01
// gives 1 << 8 | 0x2C = 300. Callers check the payload length first.
uint64_t PayloadBytes(int n)
{
    uint64_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = v << 8 | g_exprPayload[k];
    return v;
}

uint8_t PrefixFlag(uint8_t prefix)
{
    return prefix == '`' ? 1 : (prefix == '#' ? 2 : 0);
}

// The payload of a variable item (prefix byte, 16-bit id), which becomes the last variable
// named, at element 0; false when the payload is short.
bool NameVariable(int32_t* id, uint8_t* prefix)
{
    if (g_exprPayloadLength < 3) return false;
    *prefix = PrefixFlag(g_exprPayload[0]);
    *id = g_exprPayload[1] | g_exprPayload[2] << 8;
    // Recorded before the caller looks the variable up, so a declaration can learn the id of a
    // variable that does not exist yet.
    g_exprLastVarId = *id;
    g_exprLastVarElem = 0;
    g_exprPrefixFlag = *prefix;
    return true;
}

int NoVariable(int32_t id)
{
    Err_ReportScriptf(ERR_NO_VARIABLE, 1, id);
    return -1;
}

int TypeMismatch()
{
    Err_ReportScript(ERR_EXPR_TYPE, 1);
    return -1;
}

// Pushes element `e` of variable `id` in the current arithmetic. A variable declared but
// never created reads as 0.
int PushElement(int32_t id, int64_t e)
{
    // Var_Record is not tested for null here; each caller has done that already.
    switch (Var_Record(id)->type) {
    case VAR_INT: return PushNumber(Var_GetInt(id, e));
    case VAR_REAL: {
        double d = Var_GetReal(id, e);
        // Truncates on reading, so a real variable holding 2.9 counts as 2 inside a subscript even
        // when the whole expression is real.
        return IntArith() ? PushInt(Vm_TruncToInt(d)) : PushReal(d);
    }
    case VAR_STRING: {
        const char* text = Var_GetString(id, e);
        return text ? PushString(text, std::strlen(text)) : PushString("", 0);
    }
    default: return PushNumber(0);
    }
}

// The two operands of a binary operator; the result goes into the left one.
bool Operands(ExprValue** left, ExprValue** right)
{
    // The pointers stay good after the top is lowered, because the stack is a fixed array and
    // nothing is pushed before the result is stored.
    if (g_exprTop < 2) return false;
    *left = &g_exprStack[g_exprTop - 2];
    *right = &g_exprStack[g_exprTop - 1];
    return true;
}

// This and the next two compute in unsigned arithmetic, where overflow is defined to wrap; signed
// overflow would be undefined behaviour. INT64_MAX + 1 gives INT64_MIN.
int64_t WrapAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapSub(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t WrapMul(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

void SetTruth(ExprValue& slot, bool truth)
{
    if (IntArith())
        SetInt(slot, truth ? 1 : 0);
    else
        SetReal(slot, truth ? 1.0 : 0.0);
}

// Joins the right string onto the left one, cut at 4095 bytes on a character boundary.
void Join(ExprValue& left, const ExprValue& right)
{
    // A pool string holds at most 4095 bytes, so this cannot go below zero. With 4094 bytes on the
    // left the room is 1, and a right string that starts with a double-byte character adds
    // nothing.
    size_t room = EXPR_STRING_BYTES - 1 - left.len;
    size_t taken = Expr_FitLength(Text(right), right.len, room);
    // MakeString gives each string its own buffer, so the two texts do not overlap.
    std::memcpy(Text(left) + left.len, Text(right), taken);
    left.len += static_cast<uint32_t>(taken);
    Text(left)[left.len] = '\0';
}

// Every binary operator: the two top values give one, in the left position.
int Binary(char op)
{
    ExprValue *l, *r;
    if (!Operands(&l, &r)) return Malformed();
    bool strings = l->str && r->str;
    // Two strings can only be joined or compared for equality, and a string never mixes with a
    // number. The check comes before the pop and before any result is stored.
    if ((l->str || r->str) && !(strings && (op == '+' || op == '=' || op == '!'))) return TypeMismatch();
    --g_exprTop;
    if (strings) {
        if (op == '+') {
            Join(*l, *r);
        } else {
            // The lengths are compared first, so memcmp never runs past the shorter text. The
            // comparison is by byte and therefore case-sensitive.
            bool equal = l->len == r->len && std::memcmp(Text(*l), Text(*r), l->len) == 0;
            SetTruth(*l, op == '=' ? equal : !equal);
        }
        return 0;
    }
    // Asked anew for each operator, since an open subscript switches a real expression to
    // integers: 7 / 2 gives 3 inside a subscript and 3.5 outside it.
    if (IntArith()) {
        int64_t a = l->i, b = r->i;
        switch (op) {
        case '+': SetInt(*l, WrapAdd(a, b)); break;
        case '-': SetInt(*l, WrapSub(a, b)); break;
        case '*': SetInt(*l, WrapMul(a, b)); break;
        case '/':
            if (b == -1 && a == INT64_MIN) {
                // The one quotient that does not fit: it wraps like every other overflow, and
                // is reported because the processor would trap on it.
                SetInt(*l, INT64_MIN);
                Err_ReportScript(VM_ERR_DIV_OVERFLOW, 1);
                return -1;
            }
            // Dividing by zero gives 0 without a report, and the evaluation goes on.
            SetInt(*l, b == 0 ? 0 : a / b);
            break;
        // The remainder by -1 is 0 for every integer; answering it directly keeps INT64_MIN % -1
        // away from the processor, where it can trap like the quotient above. Otherwise the sign
        // follows the left operand: -7 % 3 is -1.
        case '%': SetInt(*l, (b == 0 || b == -1) ? 0 : a % b); break;
        case '=': SetInt(*l, a == b); break;
        case '!': SetInt(*l, a != b); break;
        case '>': SetInt(*l, a > b); break;
        case '<': SetInt(*l, a < b); break;
        case 'Z': SetInt(*l, a >= b); break;
        case 'S': SetInt(*l, a <= b); break;
        case 'A': SetInt(*l, a & b); break;
        case 'O': SetInt(*l, a | b); break;
        case '^': SetInt(*l, a ^ b); break;
        case '&': SetInt(*l, a != 0 && b != 0); break;
        case '|': SetInt(*l, a != 0 || b != 0); break;
        default: break;
        }
        return 0;
    }
    double a = l->d, b = r->d;
    switch (op) {
    case '+': SetReal(*l, a + b); break;
    case '-': SetReal(*l, a - b); break;
    case '*': SetReal(*l, a * b); break;
    // Gives 0 for a zero divisor, as the integer branch does, instead of an infinity or NaN.
    case '/': SetReal(*l, b == 0.0 ? 0.0 : a / b); break;
    case '=': SetReal(*l, a == b ? 1.0 : 0.0); break;
    case '!': SetReal(*l, a != b ? 1.0 : 0.0); break;
    case '>': SetReal(*l, a > b ? 1.0 : 0.0); break;
    case '<': SetReal(*l, a < b ? 1.0 : 0.0); break;
    case 'Z': SetReal(*l, a >= b ? 1.0 : 0.0); break;
    case 'S': SetReal(*l, a <= b ? 1.0 : 0.0); break;
    case '&': SetReal(*l, a != 0.0 && b != 0.0 ? 1.0 : 0.0); break;
    case '|': SetReal(*l, a != 0.0 || b != 0.0 ? 1.0 : 0.0); break;
    default: break; // '%', 'A', 'O', '^' only drop the right value in real arithmetic
    }
    return 0;
}

// Text to number for 'i': the longest number the text starts with, as the C runtime reads.
int64_t TextToInt(const char* text)
{
    // Out-of-range text saturates at INT64_MAX or INT64_MIN instead of wrapping, and text without
    // digits gives 0.
    return std::strtoll(text, nullptr, 10);
}

double TextToReal(const char* text, size_t length)
{
    double d = 0.0;
    // Unlike strtod, from_chars ignores the locale, so the decimal point is always '.'. It stops
    // at the first character that does not fit: "1.2.3" reads as 1.2.
    auto result = std::from_chars(text, text + length, d, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) return text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return result.ec == std::errc() ? d : 0.0;
}

} // namespace

int Expr_OpUnknown()
{
    Err_ReportScript(ERR_EXPR_OPCODE, 1);
    return -1;
}

// The -1 stops the walk and leaves g_exprFailed set. Expr_Run does not clear g_exprRefused, so
// whoever reads it has to reset it beforehand.
int Expr_OpRefuseVariable()
{
    g_exprRefused = 1;
    return -1;
}

int Expr_OpVariable()
{
    int32_t id;
    uint8_t prefix;
    if (!NameVariable(&id, &prefix)) return Malformed();
    // Only the outermost variable is the one being declared. A variable inside a subscript, such
    // as a size taken from another variable, is still looked up and read.
    if (g_exprDeclaring && g_exprDepth == 0) return 0;
    if (!Var_Record(id)) return NoVariable(id);
    return PushElement(id, 0);
}

int Expr_OpArrayOpen()
{
    int32_t id;
    uint8_t prefix;
    if (!NameVariable(&id, &prefix)) return Malformed();
    if (!(g_exprDeclaring && g_exprDepth == 0) && !Var_Record(id)) return NoVariable(id);
    if (g_exprDepth >= EXPR_MAX_NESTING) return Limit("配列の入れ子", EXPR_MAX_NESTING);
    // Saved before the push below, so that the closing item can find the placeholder and the
    // subscripts above it.
    g_levels[g_exprDepth] = {g_exprTop, id, prefix};
    if (PushInt(0) != 0) return -1;
    // Counted only after the push succeeded. From here until the matching close, IntArith is true
    // in every mode.
    ++g_exprDepth;
    return 0;
}

int Expr_OpArrayClose()
{
    if (g_exprDepth == 0) return Malformed();
    // The level is closed before the element is pushed, so the outermost element is read in the
    // expression's own arithmetic: a real array element in a real expression keeps its fraction.
    const OpenAccess level = g_levels[--g_exprDepth];
    int32_t first = level.top + 1;
    // For a two-subscript access opened on an empty stack, the placeholder is at 0, the subscripts
    // are at 1 and 2, and g_exprTop is 3, so first is 1 and count is 2.
    int32_t count = g_exprTop - first;
    if (count > EXPR_MAX_SUBSCRIPTS) return Limit("添字", EXPR_MAX_SUBSCRIPTS);
    for (int32_t k = 0; k < count; ++k) {
        if (g_exprStack[first + k].str) return TypeMismatch();
        g_exprSubscripts[k] = g_exprStack[first + k].i;
    }
    g_exprSubscriptCount = count;
    // Variables named inside the subscripts have overwritten these registers, so this access puts
    // its own id and prefix back.
    g_exprLastVarId = level.id;
    g_exprPrefixFlag = level.prefix;
    // Drops the subscripts and the placeholder together; the element then lands where the
    // placeholder stood.
    g_exprTop = level.top;
    if (g_exprDeclaring && g_exprDepth == 0) return 0; // the subscripts are the declared sizes

    const VarRecord* rec = Var_Record(level.id);
    if (!rec) return NoVariable(level.id);
    // Row-major, last dimension first; wrapping arithmetic, since the accessors check the
    // index against the element count anyway.
    uint64_t index = 0, scale = 1;
    // With dimensions 4 and 5 and subscripts 2 and 3, the first pass gives index 3 and scale 5,
    // the second gives 3 + 2 * 5 = 13. Without subscripts the loop does not run and element 0 is
    // read.
    for (int32_t k = count - 1; k >= 0; --k) {
        uint64_t s = static_cast<uint64_t>(g_exprSubscripts[k]);
        uint32_t size = static_cast<uint32_t>(rec->dims[k]);
        // The unsigned comparison also catches negative subscripts: -1 becomes 4294967295, which
        // is not below the size.
        if (static_cast<uint32_t>(s) >= size) {
            Err_ReportScript(ERR_SUBSCRIPT, 1);
            return -1;
        }
        index += s * scale;
        scale *= static_cast<uint64_t>(static_cast<int64_t>(rec->dims[k]));
    }
    g_exprLastVarElem = static_cast<int64_t>(index);
    return PushElement(level.id, g_exprLastVarElem);
}

// Names the variable without reading it: the pushed 0 only fills the value's place, and the
// command finds its target through g_exprLastVarId. Unlike the plain variable item, it needs an
// existing variable even during a declaration.
int Expr_OpVariableRef()
{
    int32_t id;
    uint8_t prefix;
    if (!NameVariable(&id, &prefix)) return Malformed();
    if (!Var_Record(id)) return NoVariable(id);
    g_exprRefFlag = 1;
    return PushNumber(0);
}

namespace {
int IntegerLiteral(int bytes)
{
    if (g_exprPayloadLength < bytes) return Malformed();
    uint64_t raw = PayloadBytes(bytes);
    int shift = 64 - 8 * bytes;
    // Moves the literal's top bit up to bit 63 and back, which extends the sign: the byte 0xFE is
    // raw 254, shifted by 56 both ways it becomes -2. Eight bytes need no shift.
    int64_t v = shift ? static_cast<int64_t>(raw << shift) >> shift : static_cast<int64_t>(raw);
    return PushNumber(v);
}
} // namespace

int Expr_OpByte()
{
    return IntegerLiteral(1);
}
int Expr_OpWord()
{
    return IntegerLiteral(2);
}
int Expr_OpDword()
{
    return IntegerLiteral(4);
}
int Expr_OpQword()
{
    return IntegerLiteral(8);
}

int Expr_OpReal()
{
    if (g_exprPayloadLength < 8) return Malformed();
    double d;
    uint64_t raw = PayloadBytes(8);
    // Copies the bit pattern, since a cast would convert the integer's value instead of
    // reinterpreting its bits.
    std::memcpy(&d, &raw, sizeof d);
    return IntArith() ? PushInt(Vm_TruncToInt(d)) : PushReal(d);
}

int Expr_DecodeLiteral(const uint8_t* p, size_t length, char* text, size_t* n)
{
    // Reads p[0] unconditionally, so the length must be at least 1. Whichever byte stands here is
    // also the one that ends the literal.
    const uint8_t quote = p[0];
    *n = 0;
    bool full = false; // once a character does not fit, nothing after it is taken
    auto put = [&](uint8_t b) {
        if (!full && *n < EXPR_STRING_BYTES - 1)
            text[(*n)++] = static_cast<char>(b);
        else
            full = true;
    };
    for (size_t k = 1; k < length;) {
        uint8_t b = p[k];
        if (b == quote) return 0;
        bool hasNext = k + 1 < length;
        // No trail byte of code page 932 lies below 0x40, so a lead byte right before the
        // quote stands alone: half-width katakana may end a literal.
        if (g_leadByteTable[b] && hasNext && p[k + 1] != quote) {
            // A pair goes in whole or not at all: it needs n at 4093 or less to end within 4095
            // bytes. At 4094 one byte is still free, and `full` keeps a later single byte from
            // slipping into it.
            if (!full && *n + 2 < EXPR_STRING_BYTES) {
                text[(*n)++] = static_cast<char>(b);
                text[(*n)++] = static_cast<char>(p[k + 1]);
            } else {
                full = true;
            }
            k += 2;
            continue;
        }
        // Must come after the double-byte test, because 0x5C, the backslash, is also a valid trail
        // byte in code page 932 and would be taken for an escape there.
        if (b == '\\' && hasNext) {
            uint8_t next = p[k + 1];
            if (next == '\\' || next == 'n' || next == 't') {
                put(next == 'n' ? '\n' : (next == 't' ? '\t' : '\\'));
                k += 2;
            } else {
                ++k; // the backslash goes, the next byte is read as it is
            }
            continue;
        }
        put(b);
        ++k;
    }
    return -1; // no closing quote
}

int Expr_OpString()
{
    if (g_exprPayloadLength < 1) return Malformed();
    char text[EXPR_STRING_BYTES];
    size_t n;
    if (Expr_DecodeLiteral(g_exprPayload, g_exprPayloadLength, text, &n) != 0) return Malformed();
    // The text has no NUL, so its length goes along; PushString copies it, which lets the buffer
    // be local.
    return PushString(text, n);
}

int Expr_OpNegate()
{
    if (g_exprTop < 1) return Malformed();
    ExprValue& top = g_exprStack[g_exprTop - 1];
    if (top.str) return TypeMismatch();
    // WrapSub keeps the negation of INT64_MIN defined: it gives INT64_MIN again.
    if (IntArith())
        SetInt(top, WrapSub(0, top.i));
    else
        SetReal(top, -top.d);
    return 0;
}

int Expr_OpToString()
{
    if (g_exprTop < 1) return Malformed();
    ExprValue& top = g_exprStack[g_exprTop - 1];
    if (top.str) return 0;
    // Enough for the longest double in this format: a sign, 309 digits, the point and 6 decimals
    // make 317 characters. That is why the conversion's error code is not looked at.
    char text[400];
    std::to_chars_result result =
        IntArith() ? std::to_chars(text, text + sizeof text, top.i)
                   : std::to_chars(text, text + sizeof text, top.d, std::chars_format::fixed, 6);
    // Replaces the number in its own position, so g_exprTop stays the same. to_chars writes no
    // NUL, hence the explicit length. In real arithmetic 2.5 becomes "2.500000".
    return MakeString(top, text, static_cast<size_t>(result.ptr - text));
}

int Expr_OpToNumber()
{
    if (g_exprTop < 1) return Malformed();
    ExprValue& top = g_exprStack[g_exprTop - 1];
    if (!top.str) return 0;
    const char* text = Text(top);
    // Pool texts end in a NUL, so looking at text[1] is fine even for a one-character string.
    // "0x1F" becomes "31" and then 31; characters after the hexadecimal digits are ignored.
    if (text[0] == '0' && text[1] == 'x') {
        char decimal[24];
        if (Expr_HexTextToDecimal(decimal, text) < 0) return -1;
        SetNumber(top, TextToInt(decimal));
        return 0;
    }
    bool real = false;
    // Checks which characters occur, not their order: "12-3" passes and is read as 12. An empty
    // text passes too and gives 0.
    for (uint32_t k = 0; k < top.len; ++k) {
        char c = text[k];
        if (c == '.')
            real = true;
        else if (!(c >= '0' && c <= '9') && c != '-') {
            Err_ReportScript(ERR_NOT_A_NUMBER, 1);
            return -1;
        }
    }
    // Only a text with a point goes through a double. Whole numbers are read as integers, so in
    // integer arithmetic large ones keep all 64 bits.
    if (real) {
        double d = TextToReal(text, top.len);
        if (IntArith())
            SetInt(top, Vm_TruncToInt(d));
        else
            SetReal(top, d);
    } else {
        SetNumber(top, TextToInt(text));
    }
    return 0;
}

// Like the operators below, passes Binary the same character that selects it in the table of
// Expr_InstallOpcodes.
int Expr_OpAdd()
{
    return Binary('+');
}
int Expr_OpSubtract()
{
    return Binary('-');
}
int Expr_OpMultiply()
{
    return Binary('*');
}
int Expr_OpDivide()
{
    return Binary('/');
}
int Expr_OpModulo()
{
    return Binary('%');
}
int Expr_OpEqual()
{
    return Binary('=');
}
int Expr_OpNotEqual()
{
    return Binary('!');
}
int Expr_OpGreater()
{
    return Binary('>');
}
int Expr_OpLess()
{
    return Binary('<');
}
int Expr_OpGreaterEqual()
{
    return Binary('Z');
}
int Expr_OpLessEqual()
{
    return Binary('S');
}
int Expr_OpBitAnd()
{
    return Binary('A');
}
int Expr_OpBitOr()
{
    return Binary('O');
}
int Expr_OpBitXor()
{
    return Binary('^');
}
// Does not short-circuit: both operands have been evaluated by the time this item runs, so a
// failing right side fails the expression even when the left one is 0. The same holds for the
// logical or.
int Expr_OpLogicalAnd()
{
    return Binary('&');
}
int Expr_OpLogicalOr()
{
    return Binary('|');
}

void Expr_InstallOpcodes(int mode)
{
    // Fills all 256 entries first, so Expr_Run can call through any opcode byte without a null
    // check.
    for (auto& handler : g_exprOpcodes) handler = Expr_OpUnknown;
    const struct {
        char op;
        ExprOpcode handler;
    } items[] = {
        {'M', Expr_OpString},     {'H', Expr_OpVariable},     {'V', Expr_OpArrayOpen},
        {')', Expr_OpArrayClose}, {'v', Expr_OpVariableRef},  {'B', Expr_OpByte},
        {'W', Expr_OpWord},       {'I', Expr_OpDword},        {'L', Expr_OpQword},
        {'F', Expr_OpReal},       {'R', Expr_OpNegate},       {'s', Expr_OpToString},
        {'i', Expr_OpToNumber},   {'+', Expr_OpAdd},          {'-', Expr_OpSubtract},
        {'*', Expr_OpMultiply},   {'/', Expr_OpDivide},       {'%', Expr_OpModulo},
        {'=', Expr_OpEqual},      {'!', Expr_OpNotEqual},     {'>', Expr_OpGreater},
        {'<', Expr_OpLess},       {'Z', Expr_OpGreaterEqual}, {'S', Expr_OpLessEqual},
        {'A', Expr_OpBitAnd},     {'O', Expr_OpBitOr},        {'^', Expr_OpBitXor},
        {'&', Expr_OpLogicalAnd}, {'|', Expr_OpLogicalOr},    {',', Cmd_Ignore},
    };
    // The cast keeps the index in 0..255 where char is signed.
    for (const auto& item : items) g_exprOpcodes[static_cast<uint8_t>(item.op)] = item.handler;
    // Overrides the entries set just above, so the order matters. The table is global: label mode
    // lasts until this is called again with another mode.
    if (mode == 0)
        for (char op : {'H', 'V', 'v'}) g_exprOpcodes[static_cast<uint8_t>(op)] = Expr_OpRefuseVariable;
}
