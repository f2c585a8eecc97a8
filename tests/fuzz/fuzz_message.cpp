// Fuzz target: the message's operation stream and the text commands' strings. The input is
// a list of actions, each a kind byte, a number byte and a length byte followed by that many
// bytes: literal text (any bytes: lone lead bytes, half-width katakana, NULs), a string
// value, settings with control operations, a style size, the end of the message, the
// operation bytes or text overwritten as a script writing system variables 115 and 116 does,
// and typewriter steps with the clock moved and inputs pressed, into a small text layer.
#include "foundation/memory.h"
#include "include/input_codes.h"
#include "include/layer_record.h"
#include "layers/layer.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"
#include "text/glyph.h"
#include "text/text.h"
#include "vm/arg.h"
#include "vm/thread.h"

#include <cstring>
#include <vector>

namespace {

struct Argument {
    uint8_t param;
    uint8_t type;
    std::string code;
};

std::string g_records, g_region;

void SetInstruction(const std::vector<Argument>& args)
{
    g_records.clear();
    g_region.clear();
    for (const Argument& a : args) {
        const auto length = static_cast<uint32_t>(a.code.size());
        const auto offset = static_cast<uint32_t>(g_region.size());
        uint8_t record[ARG_RECORD_BYTES] = {a.param, 0, a.type, 0};
        std::memcpy(record + 4, &length, 4);
        std::memcpy(record + 8, &offset, 4);
        g_records.append(reinterpret_cast<const char*>(record), sizeof record);
        g_region += a.code;
    }
    g_curInstr.args = vmfuzz::Bytes(g_records);
    g_curInstr.argCount = static_cast<int32_t>(args.size());
    g_curInstr.expr = vmfuzz::Bytes(g_region);
    g_curInstr.exprSize = static_cast<uint32_t>(g_region.size());
}

Argument Num(uint8_t p, int64_t v)
{
    return {p, 1, gamedata::ExprCode().Int(v)};
}

// A 96 x 48 text layer of its own (no tree: marking it changes nothing above it).
TreeNode* TextLayer()
{
    static TreeNode* node = [] {
        auto* n = static_cast<TreeNode*>(Px_AllocZeroed(sizeof(TreeNode)));
        auto* r = static_cast<LayerRecord*>(Px_AllocZeroed(sizeof(LayerRecord)));
        r->width = 96;
        r->height = 48;
        r->pixels = Layer_NewPixelBuffer(96, 48);
        n->payload = r;
        return n;
    }();
    return node;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    static const bool once = [] {
        Text_CreateMessage();
        Font_BuildList();
        return true;
    }();
    (void)once;
    MessageRecord& m = *g_message;
    m.resetPending = 1;
    Text_ResetMessage();
    m.textLayer = TextLayer();
    m.penX = m.penY = 0;
    m.display = 1;
    m.charDelay = 0;
    m.size = m.height = 12;
    g_msgFastForward = 0;
    std::memset(g_keyCounter, 0, sizeof g_keyCounter);
    Plat_FakeClockStart(1000);
    ThreadRecord thread{};
    g_curThread = &thread;

    for (size_t at = 0; at + 3 <= size;) {
        const uint8_t kind = data[at], number = data[at + 1];
        const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
        const std::string bytes(reinterpret_cast<const char*>(data + at + 3), length);
        at += 3 + length;
        switch (kind % 10) {
        case 0: SetInstruction({{0, 3, bytes}}); Cmd_MessageAppendText(); break;
        case 1: SetInstruction({{0, 3, gamedata::ExprCode().Str(bytes)}}); Cmd_MessageAppendValue(); break;
        case 2: SetInstruction({Num(static_cast<uint8_t>(11 + number % 9), number % 2 ? 1 : 0)}); Cmd_MessageSet(); break;
        case 3: SetInstruction({Num(9, number % 40), Num(10, number / 4), Num(7, number % 9)}); Cmd_TextStyle(); break;
        case 4: SetInstruction({}); Cmd_MessageEnd(); break;
        case 5: std::memcpy(m.ops, bytes.c_str(), std::min<size_t>(bytes.size() + 1, MSG_ARRAY_ENTRIES)); break;
        case 6: std::memcpy(m.text, bytes.c_str(), std::min<size_t>(bytes.size() + 1, MSG_ARRAY_ENTRIES)); break;
        case 7: m.opCount = std::min<int32_t>(m.opCount + number, MSG_ARRAY_ENTRIES - 1); break;
        case 8: SetInstruction({Num(10, number)}); Cmd_MessageSet(); break;
        default:
            thread.waitsForMessage = 1;
            g_keyCounter[number % 2 ? KEY_MOUSE_LEFT : 17] = number % 3;
            Plat_FakeClockAdvance(number);
            g_stopFlag = 0;
            Text_StepMessage(&thread);
            break;
        }
        g_stopFlag = 0;
        // The stream and the text never run past their arrays.
        if (m.opCount < 0 || m.opCount >= MSG_ARRAY_ENTRIES || m.textLength > MSG_TEXT_LIMIT || m.textPos < 0 ||
            m.textPos > MSG_ARRAY_ENTRIES || m.opPos > m.opCount + 1)
            __builtin_trap();
    }
    g_curThread = nullptr;
    g_curInstr = {};
    Plat_FakeClockStop();
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    const auto action = [](uint8_t kind, uint8_t number, const std::string& bytes) {
        return std::string{static_cast<char>(kind), static_cast<char>(number), static_cast<char>(bytes.size())} +
               bytes;
    };
    const std::string texts[] = {"あいうえお、かきくけこ。", "ab\x82", "「！？」ｱｲｳ", std::string("x\0y", 3), ""};
    for (const std::string& text : texts) {
        seeds.push_back(action(0, 0, text) + action(2, 1, "") + action(0, 0, text) + action(4, 0, "") +
                        action(9, 1, "") + action(9, 4, "") + action(9, 1, ""));
        seeds.push_back(action(3, 30, "") + action(1, 0, text) + action(5, 0, "12C2RPE") + action(7, 7, "") +
                        action(4, 0, "") + action(9, 2, "") + action(6, 0, text) + action(9, 5, ""));
    }
}
