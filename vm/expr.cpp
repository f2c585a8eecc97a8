// The evaluator's machine: its state, the string pool, the item walk and the entries.
#include "vm/expr.h"

#include "foundation/err.h"
#include "foundation/str.h"
#include "vm/expr_internal.h"
#include "vm/var.h"
#include "vm/vm_errors.h"

#include <cstdlib>
#include <cstring>

// Turns the byte code of one argument into a value. An entry such as Expr_EvalInt sets g_exprMode,
// then Expr_Run resets the stack, the pool index and the flags and hands each item to its handler
// in g_exprOpcodes. Handlers pass values to each other through g_exprStack and g_exprTop, and at
// the end the entry reads g_exprStack[0] in the form its caller wants. The entries drop Expr_Run's
// return code, so their callers learn of a failure from g_exprFailed. The next evaluation
// overwrites the stack and reuses the pool buffers, so a result has to be taken before it.
ExprOpcode g_exprOpcodes[256];
const uint8_t* g_exprPayload = nullptr;
uint16_t g_exprPayloadLength = 0;
ExprValue g_exprStack[EXPR_STACK];
int32_t g_exprTop = 0;
ExprRegisters g_exprRegisters = {0, 0, 0, 0, 0, EXPR_MODE_INT};
uint8_t& g_exprMode = g_exprRegisters.mode;
uint8_t g_exprDepth = 0;
uint8_t g_exprDeclaring = 0;
uint8_t g_exprRefused = 0;
uint8_t& g_exprFailed = g_exprRegisters.failed;
int32_t& g_exprLastVarId = g_exprRegisters.lastVarId;
int64_t& g_exprLastVarElem = g_exprRegisters.lastVarElem;
uint8_t& g_exprRefFlag = g_exprRegisters.refFlag;
uint8_t& g_exprPrefixFlag = g_exprRegisters.prefixFlag;
int64_t g_exprSubscripts[EXPR_MAX_SUBSCRIPTS];
int32_t g_exprSubscriptCount = 0;
ExprEntry g_exprEvaluators[EXPR_EVALUATORS];

namespace {

// Pool buffers, made the first time their index is used and kept for later evaluations.
char* g_pool[EXPR_POOL];
// Index 0 is never handed out, because str == 0 in an ExprValue marks a number.
int32_t g_nextPool = 1;

// The tables are complete before anything can evaluate, start-up order or not.
[[maybe_unused]] const bool g_tablesInstalled = (Expr_InstallOpcodes(1), Expr_InstallEvaluators(), true);

// Copies the text out of the pool, since the next evaluation writes into the same buffers.
int32_t StringResult(char* buffer)
{
    const ExprValue& result = g_exprStack[0];
    if (!result.str) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, expr::Text(result), result.len);
    buffer[result.len] = '\0';
    return static_cast<int32_t>(result.len);
}

} // namespace

namespace expr {

ExprValue* StackFull()
{
    Limit("値スタック", EXPR_STACK);
    return nullptr;
}

int PushString(const char* bytes, size_t length)
{
    ExprValue* slot = NewTop();
    if (!slot) return -1;
    SetInt(*slot, 0);
    if (MakeString(*slot, bytes, length) == 0) return 0;
    // Gives the position back, so that a full pool or a failed allocation leaves the stack as it
    // was.
    --g_exprTop;
    return -1;
}

int MakeString(ExprValue& slot, const char* bytes, size_t length)
{
    if (g_nextPool >= EXPR_POOL) return Limit("文字列", EXPR_POOL - 1);
    int32_t index = g_nextPool;
    if (!g_pool[index]) {
        g_pool[index] = static_cast<char*>(std::malloc(EXPR_STRING_BYTES));
        if (!g_pool[index]) {
            Err_ReportScript(ERR_NO_MEMORY, 1);
            return -1;
        }
    }
    // The index is used up only once its buffer exists.
    ++g_nextPool;
    size_t kept = Expr_FitLength(bytes, length, EXPR_STRING_BYTES - 1);
    // The bytes may be another pool string's, never this fresh one's.
    std::memmove(g_pool[index], bytes, kept);
    g_pool[index][kept] = '\0';
    slot.i = 0;
    slot.d = 0.0;
    slot.str = static_cast<uint16_t>(index);
    slot.len = static_cast<uint32_t>(kept);
    return 0;
}

char* Text(const ExprValue& slot)
{
    // Valid only for string slots: index 0 has no buffer, so a number slot would give null.
    return g_pool[slot.str];
}

int Malformed()
{
    Err_ReportScript(VM_ERR_BYTE_CODE, 1);
    return -1;
}

int Limit(const char* what, int limit)
{
    Err_ReportScriptf(VM_ERR_EXPR_LIMIT, 1, what, limit);
    return -1;
}

} // namespace expr

size_t Expr_FitLength(const char* text, size_t length, size_t limit)
{
    if (length <= limit) return length;
    size_t k = 0;
    while (k < length) {
        // A lead byte that ends the text counts as one byte. With two double-byte characters and a
        // limit of 3, k reaches 2 and stops, since 4 would pass the limit.
        size_t step = (g_leadByteTable[static_cast<uint8_t>(text[k])] && k + 1 < length) ? 2 : 1;
        if (k + step > limit) break;
        k += step;
    }
    return k;
}

int Expr_Run(const uint8_t* code, uint32_t length)
{
    g_exprTop = 0;
    g_exprDepth = 0;
    g_nextPool = 1;
    // Only the first g_exprSubscriptCount subscripts mean anything.
    g_exprSubscriptCount = 0;
    g_exprRefFlag = 0;
    g_exprPrefixFlag = 0;
    // An empty expression gives 0, not what the previous evaluation left.
    expr::SetInt(g_exprStack[0], 0);

    // Set before the walk, so that each early return below leaves the evaluation marked as failed.
    g_exprFailed = 1;
    uint32_t pos = 0;
    while (pos < length) {
        if (length - pos < 3) return expr::Malformed();
        // For the bytes 'W' 02 00 2C 01 the payload length is 2, the handler sees 2C 01 (300), and
        // pos moves from 0 to 5.
        uint16_t payload = static_cast<uint16_t>(code[pos + 1] | code[pos + 2] << 8);
        // At least 3 bytes remain here, so the subtraction cannot wrap below zero.
        if (payload > length - pos - 3) return expr::Malformed();
        g_exprPayload = code + pos + 3;
        g_exprPayloadLength = payload;
        if (g_exprOpcodes[code[pos]]() != 0) return -1;
        pos += 3u + payload;
    }
    g_exprFailed = 0;
    return 0;
}

int64_t Expr_EvalInt(const uint8_t* code, uint32_t length)
{
    g_exprMode = EXPR_MODE_INT;
    Expr_Run(code, length);
    return g_exprStack[0].i;
}

// Truncates only the final result: 7 / 2 * 2 gives 7 here but 6 through Expr_EvalInt.
int64_t Expr_EvalRealToInt(const uint8_t* code, uint32_t length)
{
    g_exprMode = EXPR_MODE_REAL;
    Expr_Run(code, length);
    return Vm_TruncToInt(g_exprStack[0].d);
}

// Converts only the final result, so 7 / 2 gives 3.0 here and 3.5 through Expr_EvalReal.
double Expr_EvalIntToReal(const uint8_t* code, uint32_t length)
{
    g_exprMode = EXPR_MODE_INT;
    Expr_Run(code, length);
    return static_cast<double>(g_exprStack[0].i);
}

double Expr_EvalReal(const uint8_t* code, uint32_t length)
{
    g_exprMode = EXPR_MODE_REAL;
    Expr_Run(code, length);
    return g_exprStack[0].d;
}

int32_t Expr_EvalString(char* buffer, const uint8_t* code, uint32_t length)
{
    g_exprMode = EXPR_MODE_STRING_INT;
    Expr_Run(code, length);
    return StringResult(buffer);
}

int32_t Expr_EvalStringReal(char* buffer, const uint8_t* code, uint32_t length)
{
    g_exprMode = EXPR_MODE_STRING_REAL;
    Expr_Run(code, length);
    return StringResult(buffer);
}

void Expr_InstallEvaluators()
{
    for (auto& entry : g_exprEvaluators) entry = {};
    for (int t : {1, 3}) g_exprEvaluators[t].asInt = Expr_EvalInt;
    for (int t : {2, 4}) g_exprEvaluators[t].asInt = Expr_EvalRealToInt;
    for (int t : {6, 8}) g_exprEvaluators[t].asReal = Expr_EvalIntToReal;
    for (int t : {7, 9, 11, 12, 13, 14}) g_exprEvaluators[t].asReal = Expr_EvalReal;
    for (int t : {16, 17, 18}) g_exprEvaluators[t].asString = Expr_EvalString;
    g_exprEvaluators[19].asString = Expr_EvalStringReal;
}

int Expr_HexTextToDecimal(char* out, const char* text)
{
    if (text[0] != '0' || text[1] != 'x') return -1;
    uint64_t value = 0;
    int digits = 0;
    for (const char* p = text + 2;; ++p) {
        int nibble;
        if (*p >= '0' && *p <= '9')
            nibble = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            nibble = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            nibble = *p - 'A' + 10;
        else
            break;
        // Sixteen digits fill the 64 bits exactly, so a 17th is refused before it could push the
        // first one out. "0xFF" gives "255" and returns 4; sixteen F digits give "-1" and return
        // 18.
        if (++digits > 16) return -1;
        value = value << 4 | static_cast<uint64_t>(nibble);
    }
    Str_Formatf(out, 21, "%lld", static_cast<long long>(static_cast<int64_t>(value)));
    return 2 + digits;
}
