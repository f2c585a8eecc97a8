// Shared by the text display's tests: the layer fixture's machine and layer tree, the
// message created and emptied for each test, the installed fonts listed once (slot faces
// are the list's "ＭＳ ゴシック", IPAGothic, for every test), a text layer, a script thread
// to park, the fake clock, and helpers that press inputs and read the message.
#pragma once
#include "include/input_codes.h"
#include "platform/platform.h"
#include "shell/input.h"
#include "tests/layers/layer_fixture.h"
#include "text/glyph.h"
#include "text/text.h"
#include "vm/thread.h"

#include <string>

namespace texttest {

using layertest::N;
using layertest::S;
using vmtest::Arg;
using vmtest::E;

// A raw argument: the bytes as the compiler stores them in place of an expression.
inline Arg Raw(uint8_t p, const std::string& bytes, uint8_t type = 3)
{
    return {p, type, bytes};
}

class TextTest : public layertest::LayerTest {
protected:
    TextTest()
    {
        Text_CreateMessage(); // once; again only hooks the message to the layer tree
        static const bool once = [] {
            Font_BuildList();
            Input_RegisterKeyHandlers();
            return true;
        }();
        (void)once;
        Font_BuildList(); // fresh slots: every test starts from the defaults
        MessageRecord& m = *g_message;
        m.resetPending = 1;
        Text_ResetMessage();
        m.textLayer = nullptr;
        m.charDelay = 0;
        m.endNewline = m.endClear = m.endClick = 1;
        m.penX = m.penY = 0;
        m.display = 1;
        m.size = m.height = 20;
        m.colour = 0xFFFFFF;
        m.colour2 = -1;
        m.gradient = 1;
        m.rotation = m.bold = m.blend = 0;
        m.smooth = 1;
        const int32_t codes[MSG_INPUT_CODES] = {1, 13, 1023, 1023, 17, 1023, 1023, 1023};
        std::copy(codes, codes + MSG_INPUT_CODES, g_msgInputCodes);
        g_msgFastForward = 0;
        Input_ResetTables();
        Plat_FakeClockStart(50000);
        g_curThread = &thread_;
    }
    ~TextTest() override
    {
        g_curThread = nullptr;
        g_message->textLayer = nullptr;
        Plat_FakeClockStop();
        Input_ResetTables();
    }

    // A text layer of w x h under W0, made the message's.
    LayerRecord* TextLayer(int32_t w, int32_t h)
    {
        MakeLeaf("msg", w, h, 0, 0, 5);
        EXPECT_EQ(Run(CMD_MESSAGE_SET, {S(0, "msg")}), 0);
        return Rec("W0/msg");
    }

    int Append(const std::string& text) { return Run(CMD_MESSAGE_APPEND_TEXT, {Raw(0, text)}); }
    int End() { return Run(CMD_MESSAGE_END, {}); }
    // One interpreter pass's step of the parked thread.
    void Step() { Text_StepMessage(&thread_); }
    bool Parked() const { return thread_.waitsForMessage != 0; }

    // Input for the next step: `code` pressed this frame, held on, or released.
    static void Press(int code) { Input_KeyPressed(code); }
    static void Hold(int code) { Input_KeyStillDown(code); }
    static void Release(int code) { Input_KeyReleased(code); }

    static std::string Ops() { return reinterpret_cast<const char*>(g_message->ops); }
    static const MessageRecord& Msg() { return *g_message; }

    ThreadRecord thread_{};
};

} // namespace texttest
