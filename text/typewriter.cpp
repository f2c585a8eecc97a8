// The typewriter: types a closed message into its text layer at the message's pace. One
// character per elapsed delay, the time base moving by each delay (not to the present), so
// a slow frame catches up; click waits released by the advance inputs; fast-forward by the
// skip inputs or by an advance while characters are still coming; page clears and
// newlines; and line breaking that keeps closing marks and small kana off the start of a
// line, opening brackets off its end and "！？" together. When the last operation has run,
// the message is reset and its script thread goes on.
#include "text/text.h"

#include "foundation/err.h"
#include "foundation/str.h"
#include "include/input_codes.h"
#include "include/layer_record.h"
#include "layers/compositor.h"
#include "platform/platform.h"
#include "text/glyph.h"
#include "vm/thread.h"

#include <cstring>

int32_t g_msgFastForward = 0;
uint32_t g_msgTimeBase = 0;
const char g_lineStartTable[LINE_START_ENTRIES + 5][4] = {
    "）", "』", "」", "、", "。", "ッ", "ョ", "ュ", "ャ", "ォ", "ェ", "ゥ", "ィ", "ァ",
    "っ", "ょ", "ゅ", "ゃ", "ぉ", "ぇ", "ぅ", "ぃ", "ぁ", "？", "！", "（", "『", "「",
};

namespace {

enum : int { ENTRY_QUESTION = LINE_START_ENTRIES, ENTRY_EXCLAMATION, ENTRY_PAREN, ENTRY_DOUBLE_BRACKET, ENTRY_BRACKET };

// Codes outside the input tables (a script may store any number) count as never pressed.
int64_t Counter(int32_t code)
{
    return code >= 0 && code < INPUT_CODE_COUNT ? g_keyCounter[code] : 0;
}

bool AdvancePressed()
{
    for (int k = 0; k < 4; ++k)
        if (Counter(g_msgInputCodes[k]) == 1) return true;
    return false;
}

bool SkipHeld()
{
    for (int k = 4; k < MSG_INPUT_CODES; ++k)
        if (Counter(g_msgInputCodes[k]) > 0) return true;
    return false;
}

// A press passes the click operation the typewriter stands at: only a click operation, so
// a press never passes a character instead. 1 when it did; otherwise the input
// fast-forwards the typing.
bool ReleaseClick()
{
    MessageRecord& m = *g_message;
    const bool atClick = m.waitingClick && m.opPos < m.opCount && m.ops[m.opPos] == MSG_OP_CLICK;
    m.waitingClick = 0;
    if (!atClick) return false;
    m.restartTiming = 1;
    ++m.opPos;
    return true;
}

bool IsEntry(const char* ch, int entry)
{
    return ch[0] == g_lineStartTable[entry][0] && ch[1] == g_lineStartTable[entry][1];
}

bool StartsNoLine(const char* ch)
{
    for (int k = 0; k < LINE_START_ENTRIES; ++k)
        if (IsEntry(ch, k)) return true;
    return false;
}

// Draws the `len`-byte character at textPos with the attributes of operation `op`, moves the
// pen and the read position.
void DrawCharacter(int32_t op, int len, TreeNode* layer)
{
    MessageRecord& m = *g_message;
    std::memcpy(g_scratchText, m.text + m.textPos, static_cast<size_t>(len));
    g_scratchText[len] = '\0';
    const GlyphStyle style{m.opColour[op], m.opColour2[op], m.opGradient[op], m.opRotation[op], m.opSize[op],
                           m.opHeight[op], m.opBold[op],   m.smooth,         m.blend};
    m.penX += Glyph_Draw(g_scratchText, style, 0, m.penX, m.penY, layer);
    m.textPos += len;
}

// The bottom is reached: the rest of the text is dropped.
int DropRest()
{
    g_message->textPos = g_message->textLength;
    return 1;
}

// Moves the pen to the next line; nonzero when that line no longer fits.
int Wrap(int32_t layerHeight)
{
    MessageRecord& m = *g_message;
    m.penX = 0;
    m.penY += m.opHeight[m.opPos];
    return m.penY + m.opHeight[m.opPos + 1] + 2 >= layerHeight ? DropRest() : 0;
}

} // namespace

int Text_CharDelay()
{
    MessageRecord& m = *g_message;
    if (g_msgFastForward || m.textPos <= 0) return 0;
    const uint32_t elapsed = Plat_TickMs() - g_msgTimeBase;
    const auto delay = static_cast<uint32_t>(static_cast<int32_t>(m.opDelay[m.opPos]));
    if (delay > elapsed) return 1;
    g_msgTimeBase += delay;
    return 0;
}

int Text_WrapLine(TreeNode* layer)
{
    MessageRecord& m = *g_message;
    const LayerRecord* r = Layer_Record(layer);
    const int32_t width = r->width, height = r->height;
    const int32_t w = m.opSize[m.opPos];
    if (m.penY + m.opHeight[m.opPos + 1] + 2 >= height) return DropRest();
    if (m.penX + 2 + w >= width) return Wrap(height);
    const bool pair = m.ops[m.opPos] == MSG_OP_CHAR2;
    const char* ch = m.text + m.textPos;
    if (m.penX + 2 + 2 * w >= width) {
        // The last slot of the line takes only a character that may not start the next.
        if (!pair || !StartsNoLine(ch)) return Wrap(height);
        DrawCharacter(m.opPos, 2, layer);
        Layer_MarkDirty(layer);
        return 1;
    }
    if (m.penX + 2 + 4 * w >= width && pair) {
        if (IsEntry(ch, ENTRY_EXCLAMATION) && m.opPos + 1 < m.opCount && m.ops[m.opPos + 1] == MSG_OP_CHAR2 &&
            m.textPos + 4 <= m.textLength && IsEntry(ch + 2, ENTRY_QUESTION)) {
            const int32_t op = m.opPos;
            DrawCharacter(op, 2, layer);
            DrawCharacter(op, 2, layer);
            ++m.opPos;
            Layer_MarkDirty(layer);
            return 1;
        }
        if (IsEntry(ch, ENTRY_BRACKET) || IsEntry(ch, ENTRY_DOUBLE_BRACKET) || IsEntry(ch, ENTRY_PAREN))
            return Wrap(height);
    }
    return 0;
}

void Text_Typewriter()
{
    MessageRecord& m = *g_message;
    TreeNode* layer = m.textLayer;
    LayerRecord* r = Layer_Record(layer);
    if (!r) return;
    bool drew = false;
    while (m.opPos < m.opCount) {
        if (m.restartTiming) {
            m.restartTiming = 0;
            g_msgTimeBase = Plat_TickMs();
        }
        const uint8_t op = m.ops[m.opPos];
        switch (op) {
        case MSG_OP_CHAR1:
        case MSG_OP_CHAR2: {
            if (Text_CharDelay() != 0) return;
            const int len = op == MSG_OP_CHAR2 ? 2 : 1;
            // A character whose bytes are not in the text (its operations were written
            // apart from it) draws nothing and leaves the read position at the end.
            if (m.textPos + len > m.textLength)
                m.textPos = m.textLength > m.textPos ? m.textLength : m.textPos;
            else if (Text_WrapLine(layer) == 0)
                DrawCharacter(m.opPos, len, layer);
            drew = true;
            break;
        }
        case MSG_OP_CLICK:
            m.waitingClick = 1;
            g_msgFastForward = 0;
            return;
        case MSG_OP_END:
            break;
        case MSG_OP_CLEAR:
        case 'p':
            if (r->pixels) std::memset(r->pixels, 0, static_cast<size_t>(r->width) * 4 * r->height);
            m.penX = m.penY = 0;
            drew = true;
            break;
        case MSG_OP_NEWLINE:
        case 'r':
            m.penX = 0;
            m.penY += m.opHeight[m.opPos];
            break;
        default:
            Err_ReportScript(ERR_MSG_BAD_OP, 1);
            return;
        }
        ++m.opPos;
        if (drew) Layer_MarkDirty(layer);
    }
    g_msgFastForward = 0;
}

bool Text_StandsAtClick()
{
    const MessageRecord* m = g_message;
    return m && m->display == 1 && m->waitingClick && !g_msgFastForward && m->opPos < m->opCount &&
           m->ops[m->opPos] == MSG_OP_CLICK;
}

int Text_StepMessage(ThreadRecord* thread)
{
    if (!thread || !thread->waitsForMessage) return 0;
    MessageRecord* m = g_message;
    if (!m || m->display != 1) {
        if (m) Text_ResetMessage();
        thread->waitsForMessage = 0;
        return 0;
    }
    if (SkipHeld() && !ReleaseClick()) g_msgFastForward = 1;
    Text_Typewriter();
    if (m->opCount > 0 && (AdvancePressed() || SkipHeld())) {
        if (!ReleaseClick() && m->opPos < m->opCount) g_msgFastForward = 1;
    }
    if (m->opPos < m->opCount) return 0;
    if (m->opPos > 0) m->resetPending = 1;
    Text_ResetMessage();
    thread->waitsForMessage = 0;
    return 0;
}
