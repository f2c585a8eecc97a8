// The message record and the five message commands: appending text and values with their
// per-character attributes, the settings (text layer, inputs, delay, end behaviour, control
// operations), the query, and the end of a message that parks the script thread until the
// typewriter has shown it.
//
// Every append keeps room for the stream's terminating NUL: an append that would not fit
// is refused whole (102000) rather than written past the arrays.
#include "text/text.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/str.h"
#include "foundation/tree.h"
#include "include/layer_record.h"
#include "layers/layer_args.h"
#include "vm/arg.h"
#include "vm/command_table.h"
#include "vm/expr.h"
#include "vm/thread.h"
#include "vm/var.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

using layer_args::CommandName;
using layer_args::Has;
using layer_args::Num;
using layer_args::Str;

MessageRecord* g_message = nullptr;
char g_scratchText[TEXT_SCRATCH_BYTES] = "";
int32_t g_msgInputCodes[MSG_INPUT_CODES] = {1, 13, MSG_INPUT_NONE, MSG_INPUT_NONE,
                                            17, MSG_INPUT_NONE, MSG_INPUT_NONE, MSG_INPUT_NONE};

namespace {

// A freed text layer is forgotten by the message (the layer tree calls this).
void ForgetTextLayer(TreeNode* node)
{
    if (g_message && g_message->textLayer == node) g_message->textLayer = nullptr;
}

// Delays are kept per operation in 16 bits; a longer one is kept as the longest, so that a
// large delay stays a long wait instead of wrapping to a negative one that never ends.
int16_t OpDelay(int32_t ms)
{
    return static_cast<int16_t>(ms > INT16_MAX ? INT16_MAX : ms < INT16_MIN ? INT16_MIN : ms);
}

// 0 when `ops` more operations and the terminator fit, else reports 102000.
int RoomForOps(int32_t ops)
{
    if (g_message->opCount + ops < MSG_ARRAY_ENTRIES) return 0;
    Err_ReportScript(ERR_MSG_FULL, 1);
    return -1;
}

// A character operation with the message style's attributes as they stand now.
void PutCharOp(uint8_t op)
{
    MessageRecord& m = *g_message;
    const int32_t i = m.opCount;
    m.ops[i] = op;
    m.opColour[i] = m.colour;
    m.opColour2[i] = m.colour2;
    m.opGradient[i] = static_cast<uint8_t>(m.gradient);
    m.opRotation[i] = static_cast<uint8_t>(m.rotation);
    m.opSize[i] = static_cast<int16_t>(m.size);
    m.opHeight[i] = static_cast<int16_t>(m.height);
    m.opBold[i] = static_cast<uint8_t>(m.bold);
    m.opDelay[i] = OpDelay(op == MSG_OP_CHAR2 ? m.charDelay : m.charDelay / 2);
    m.ops[++m.opCount] = 0;
}

// A control operation; `sized` ones take the style's size and height (newlines advance by
// it), the others no attributes.
int PutControlOp(uint8_t op, bool sized)
{
    if (RoomForOps(1) != 0) return -1;
    MessageRecord& m = *g_message;
    const int32_t i = m.opCount;
    m.ops[i] = op;
    if (sized) {
        m.opSize[i] = static_cast<int16_t>(m.size);
        m.opHeight[i] = static_cast<int16_t>(m.height);
    }
    m.ops[++m.opCount] = 0;
    return 0;
}

// Characters in `bytes` by the lead-byte table (a lead byte takes the byte after it).
int32_t CountChars(const char* bytes, int32_t n)
{
    int32_t count = 0;
    for (int32_t i = 0; i < n; i += g_leadByteTable[static_cast<uint8_t>(bytes[i])] ? 2 : 1) ++count;
    return count;
}

// Stores into the target variable of parameter p; an element out of range is ignored.
int StoreInt(int p, int64_t value)
{
    const int slot = g_paramSlot[p];
    const VarRecord* rec = Var_Record(g_argVarId[slot]);
    const int64_t e = g_argVarElem[slot];
    if (!rec || e < 0 || e >= rec->count) return 0;
    return Var_SetInt(g_argVarId[slot], e, value) == 0 ? 0 : -1;
}

} // namespace

int Text_CreateMessage()
{
    g_messageLayerFreed = ForgetTextLayer;
    if (g_message) return 0;
    auto* m = static_cast<MessageRecord*>(Px_AllocZeroed(sizeof(MessageRecord)));
    if (!m) {
        Err_Report(ERR_NO_MEMORY, 1);
        return 1;
    }
    m->endNewline = m->endClear = m->endClick = 1;
    m->display = 1;
    m->size = m->height = 20;
    m->colour = 0xFFFFFF;
    m->colour2 = -1;
    m->gradient = 1;
    m->smooth = 1;
    m->resetPending = 1;
    const size_t n = MSG_ARRAY_ENTRIES;
    m->text = static_cast<char*>(Px_AllocZeroed(n));
    m->ops = static_cast<uint8_t*>(Px_AllocZeroed(n));
    m->opSize = static_cast<int16_t*>(Px_AllocZeroed(n * 2));
    m->opHeight = static_cast<int16_t*>(Px_AllocZeroed(n * 2));
    m->opDelay = static_cast<int16_t*>(Px_AllocZeroed(n * 2));
    m->opColour = static_cast<int32_t*>(Px_AllocZeroed(n * 4));
    m->opColour2 = static_cast<int32_t*>(Px_AllocZeroed(n * 4));
    m->opGradient = static_cast<uint8_t*>(Px_AllocZeroed(n));
    m->opRotation = static_cast<uint8_t*>(Px_AllocZeroed(n));
    m->opBold = static_cast<uint8_t*>(Px_AllocZeroed(n));
    if (!m->text || !m->ops || !m->opSize || !m->opHeight || !m->opDelay || !m->opColour || !m->opColour2 ||
        !m->opGradient || !m->opRotation || !m->opBold) {
        for (void* p : {static_cast<void*>(m->text), static_cast<void*>(m->ops), static_cast<void*>(m->opSize),
                        static_cast<void*>(m->opHeight), static_cast<void*>(m->opDelay),
                        static_cast<void*>(m->opColour), static_cast<void*>(m->opColour2),
                        static_cast<void*>(m->opGradient), static_cast<void*>(m->opRotation),
                        static_cast<void*>(m->opBold)})
            Px_Free(p);
        Px_Free(m);
        Err_Report(ERR_NO_MEMORY, 1);
        return 1;
    }
    g_message = m;
    Text_ResetMessage();
    return 0;
}

void Text_ResetMessage()
{
    MessageRecord& m = *g_message;
    if (!m.resetPending) return;
    m.resetPending = 0;
    m.textLength = m.opCount = m.textPos = m.opPos = 0;
    m.restartTiming = 1;
    // The click wait belongs to the message cleared with it: left set, the next press
    // would pass a character instead of a click.
    m.waitingClick = 0;
    const size_t n = MSG_ARRAY_ENTRIES;
    std::memset(m.text, 0, n);
    std::memset(m.ops, 0, n);
    std::memset(m.opSize, 0, n * 2);
    std::memset(m.opHeight, 0, n * 2);
    std::memset(m.opDelay, 0, n * 2);
    std::memset(m.opColour, 0, n * 4);
    std::memset(m.opColour2, 0, n * 4);
    std::memset(m.opGradient, 0, n);
    std::memset(m.opRotation, 0, n);
    std::memset(m.opBold, 0, n);
}

int Cmd_MessageAppendText()
{
    if (Arg_Bind(CMD_MESSAGE_APPEND_TEXT) != 0) return -1;
    MessageRecord& m = *g_message;
    // The literal text as the compiler stored it: the first argument's expression bytes.
    const char* bytes = "";
    int32_t n = 0;
    if (g_curInstr.argCount >= 1) {
        const ArgRecord r = Arg_Record(0);
        const uint8_t* expression = Arg_Expression(r);
        if (!expression) return -1;
        bytes = reinterpret_cast<const char*>(expression);
        n = static_cast<int32_t>(r.length > MSG_ARRAY_ENTRIES ? MSG_ARRAY_ENTRIES : r.length);
    }
    if (m.textLength + n > MSG_TEXT_LIMIT) {
        Err_ReportScript(ERR_MSG_FULL, 1);
        return -1;
    }
    if (RoomForOps(CountChars(bytes, n)) != 0) return -1;
    std::memcpy(m.text + m.textLength, bytes, static_cast<size_t>(n));
    m.textLength += n;
    m.text[m.textLength] = '\0';
    for (int32_t i = 0; i < n;) {
        const bool pair = g_leadByteTable[static_cast<uint8_t>(bytes[i])] != 0;
        PutCharOp(pair ? MSG_OP_CHAR2 : MSG_OP_CHAR1);
        i += pair ? 2 : 1;
    }
    return 0;
}

int Cmd_MessageAppendValue()
{
    if (Arg_Bind(CMD_MESSAGE_APPEND_VALUE) != 0) return -1;
    MessageRecord& m = *g_message;
    std::string value;
    if (g_curInstr.argCount >= 1) {
        const ArgRecord r = Arg_Record(0);
        if (r.evalType == 1) {
            int64_t v = 0;
            if (Arg_EvalInt(r, 1, &v) != 0) return -1;
            value = std::to_string(v);
        } else if (r.evalType == 2) {
            double v = 0;
            if (Arg_EvalReal(r, 12, &v) != 0) return -1;
            char buffer[400];
            const int len = std::snprintf(buffer, sizeof buffer, "%f", v);
            value.assign(buffer, len < 0 ? 0 : static_cast<size_t>(len) < sizeof buffer ? len : sizeof buffer - 1);
            // A real too large to print here is longer than any value may be anyway.
            if (static_cast<size_t>(len) >= sizeof buffer) value.resize(MSG_APPEND_LIMIT + 1, '0');
        } else if (r.evalType == 3) {
            char buffer[EXPR_STRING_BYTES];
            int32_t length = 0;
            if (Arg_EvalString(r, 18, buffer, &length) != 0) return -1;
            value.assign(buffer, static_cast<size_t>(length));
        }
    }
    const auto n = static_cast<int32_t>(value.size());
    if (n + m.textLength > MSG_TEXT_LIMIT - 1) {
        Err_ReportScript(ERR_MSG_FULL, 1);
        return -1;
    }
    if (n > MSG_APPEND_LIMIT) {
        Err_ReportScript(ERR_MSG_APPEND_LONG, 1);
        return -1;
    }
    // A lead byte at the very end has no partner: it is a lone byte, shown as a space.
    int32_t chars = 0;
    for (int32_t i = 0; i < n; ++chars)
        i += (g_leadByteTable[static_cast<uint8_t>(value[i])] && i + 1 < n) ? 2 : 1;
    if (RoomForOps(chars) != 0) return -1;
    for (int32_t i = 0; i < n;) {
        const auto b = static_cast<uint8_t>(value[i]);
        if (g_leadByteTable[b] && i + 1 < n) {
            m.text[m.textLength++] = value[i];
            m.text[m.textLength++] = value[i + 1];
            PutCharOp(MSG_OP_CHAR2);
            i += 2;
            continue;
        }
        m.text[m.textLength++] = (b < 0x20 || b > 0x7E) ? ' ' : value[i];
        PutCharOp(MSG_OP_CHAR1);
        ++i;
    }
    m.text[m.textLength] = '\0';
    return 0;
}

int Cmd_MessageSet()
{
    if (Arg_Bind(CMD_MESSAGE_SET) != 0) return -1;
    MessageRecord& m = *g_message;
    if (Has(0)) {
        char path[TREE_PATH_BYTES];
        if (Tree_NormalizePath(path, Str(0), g_layerPath, 0) < 0) return -1;
        TreeNode* node = layer_args::FindLayer(path, false);
        // The old layer keeps its mark while it stays the text layer: the mark is what makes
        // freeing it forget it, so a layer named wrongly never leaves a dangling one.
        if (!node || !Layer_Record(node)) {
            Err_ReportScriptf(101250, 1, CommandName(CMD_MESSAGE_SET), path);
            return -1;
        }
        if (LayerRecord* old = Layer_Record(m.textLayer)) old->messageLayer = 0;
        m.textLayer = node;
        Layer_Record(node)->messageLayer = 1;
    }
    if (Has(1)) m.display = static_cast<int8_t>(Num(1));
    for (int k = 0; k < MSG_INPUT_CODES; ++k)
        if (Has(2 + k)) g_msgInputCodes[k] = Num(2 + k) == 0 ? MSG_INPUT_NONE : static_cast<int32_t>(Num(2 + k));
    if (Has(10)) m.charDelay = static_cast<int32_t>(Num(10));
    const auto is1 = [](int p) { return Has(p) && Num(p) == 1; };
    if (is1(15)) {
        if (PutControlOp(MSG_OP_CLICK, true) != 0) return -1;
        if (m.display != 0) return 1;
    }
    const uint8_t controls[4] = {'R', 'P', 'r', 'p'};
    for (int k = 0; k < 4; ++k)
        if (is1(11 + k) && PutControlOp(controls[k], true) != 0) return -1;
    if (is1(16)) {
        m.resetPending = 1;
        Text_ResetMessage();
    }
    if (Has(17)) m.endNewline = static_cast<int32_t>(Num(17));
    if (Has(18)) m.endClear = static_cast<int32_t>(Num(18));
    if (Has(19)) m.endClick = static_cast<int32_t>(Num(19));
    return 0;
}

int Cmd_MessageGet()
{
    if (Arg_Bind(CMD_MESSAGE_GET) != 0) return -1;
    if (!Has(8)) return 0;
    const MessageRecord& m = *g_message;
    const int64_t values[8] = {0, m.display, m.penX, m.penY, m.waitingClick, m.endNewline, m.endClear, m.endClick};
    for (int p = 1; p <= 7; ++p)
        if (Has(p)) return StoreInt(8, values[p]);
    return 0;
}

int Cmd_MessageEnd()
{
    if (Arg_Bind(CMD_MESSAGE_END) != 0) return -1;
    MessageRecord& m = *g_message;
    ThreadRecord* thread = g_curThread;
    // The instruction's first two words as the compiler wrote them (its first argument
    // record's leading eight bytes); 0 without arguments.
    int32_t words[2] = {0, 0};
    if (g_curInstr.argCount >= 1 && g_curInstr.args) std::memcpy(words, g_curInstr.args, sizeof words);
    if (thread) {
        thread->messageValue1 = words[0];
        thread->messageValue2 = words[1];
    }
    if (m.display != 0) {
        // All or nothing: the closing operations and the end fit together or not at all.
        const int32_t ops = 1 + (m.endClick ? 1 : 0) + (m.endNewline ? 1 : 0) + (m.endClear ? 1 : 0);
        if (RoomForOps(ops) != 0) return -1;
        if (m.endClick) PutControlOp(MSG_OP_CLICK, false);
        if (m.endNewline) PutControlOp(MSG_OP_NEWLINE, true);
        if (m.endClear) PutControlOp(MSG_OP_CLEAR, false);
    } else {
        if (RoomForOps(1) != 0) return -1;
        m.resetPending = 1;
    }
    PutControlOp(MSG_OP_END, false);
    if (thread) thread->waitsForMessage = 1;
    return 1;
}
