// The typewriter on the fake clock: characters per frame for a delay, the first one at
// once, catching up after a long frame, click waits released by a press, skip held, page
// and line breaks, the line-breaking rules with the pen positions the query reports, the
// bottom of the layer, and operations that do not match the text.
#include "tests/text/text_fixture.h"

namespace {

using namespace texttest;

constexpr int32_t VAR_I = 1500;
using P = std::pair<int64_t, int64_t>;

// Characters "あ" (2 bytes, fixed face: advance = size) of a given count.
std::string Kana(int n)
{
    std::string s;
    for (int k = 0; k < n; ++k) s += "あ";
    return s;
}

class TypewriterTest : public TextTest {
protected:
    // The pen as the query command reports it.
    std::pair<int64_t, int64_t> Pen()
    {
        MakeIntOnce();
        Run(CMD_MESSAGE_GET, {N(2, 0), layertest::V(8, VAR_I)});
        const int64_t x = Var_GetInt(VAR_I, 0);
        Run(CMD_MESSAGE_GET, {N(3, 0), layertest::V(8, VAR_I)});
        return {x, Var_GetInt(VAR_I, 0)};
    }
    void MakeIntOnce()
    {
        if (!made_) MakeInt(VAR_I);
        made_ = true;
    }
    // One frame: the step, then the clock moves on and the inputs age as sampling does.
    void Frame(uint32_t ms)
    {
        Step();
        Plat_FakeClockAdvance(ms);
        for (int code : {1, 13, 17})
            if (g_keyCounter[code] > 0) Hold(code);
    }
    bool made_ = false;
};

TEST_F(TypewriterTest, CharactersFollowTheDelayAndCatchUp)
{
    TextLayer(400, 100);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(10, 30), N(17, 0), N(18, 0), N(19, 0)}), 0);
    ASSERT_EQ(Append(Kana(10)), 0);
    End();
    // The first character at the first step, without waiting.
    Step();
    EXPECT_EQ(Msg().textPos, 2);
    // 10 ms later nothing; at 30 ms the second.
    Plat_FakeClockAdvance(10);
    Step();
    EXPECT_EQ(Msg().textPos, 2);
    Plat_FakeClockAdvance(20);
    Step();
    EXPECT_EQ(Msg().textPos, 4);
    // A 100 ms frame draws three: the base moves by the delay, not to the present.
    Plat_FakeClockAdvance(100);
    Step();
    EXPECT_EQ(Msg().textPos, 10);
    EXPECT_EQ(Pen(), P(100, 0));
    // A long frame catches up with everything due, and the message ends.
    Plat_FakeClockAdvance(1000);
    Step();
    EXPECT_FALSE(Parked());
    EXPECT_EQ(Msg().opCount, 0); // reset for the next message
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(TypewriterTest, FramesOfSixtyPerSecond)
{
    TextLayer(400, 100);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(10, 40)}), 0);
    ASSERT_EQ(Append(Kana(12)), 0);
    End();
    // 40 ms per character at 16 ms frames: 1, then one more every 40 ms.
    std::vector<int> drawn;
    for (int f = 0; f < 10; ++f) {
        Frame(16);
        drawn.push_back(Msg().textPos / 2);
    }
    EXPECT_EQ(drawn, (std::vector<int>{1, 1, 1, 2, 2, 3, 3, 3, 4, 4}));
}

TEST_F(TypewriterTest, ClickWaitsReleasedByClickOrReturn)
{
    TextLayer(400, 100);
    ASSERT_EQ(Append("ab"), 0);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(15, 1)}), 1);
    ASSERT_EQ(Append("cd"), 0);
    End();
    EXPECT_FALSE(Text_StandsAtClick()) << "still typing";
    Frame(16);
    EXPECT_EQ(Msg().textPos, 2);
    EXPECT_EQ(Msg().waitingClick, 1);
    Frame(16);
    EXPECT_EQ(Msg().textPos, 2);
    EXPECT_TRUE(Text_StandsAtClick()) << "until a press, frames change nothing";
    // A click releases the wait; typing goes on at the next pass.
    Press(KEY_MOUSE_LEFT);
    Frame(16);
    EXPECT_EQ(Msg().waitingClick, 0);
    EXPECT_FALSE(Text_StandsAtClick());
    EXPECT_EQ(Msg().textPos, 2);
    Frame(16);
    EXPECT_EQ(Msg().textPos, 4);
    EXPECT_EQ(Msg().waitingClick, 1); // the closing click
    // Holding the button does not press again.
    Frame(16);
    EXPECT_TRUE(Parked());
    Release(KEY_MOUSE_LEFT);
    Press(13); // Return
    Frame(16);
    Frame(16);
    EXPECT_FALSE(Parked());
}

TEST_F(TypewriterTest, AdvanceDuringTypingShowsTheRestAtTheNextPass)
{
    TextLayer(400, 100);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(10, 100)}), 0);
    ASSERT_EQ(Append(Kana(5)), 0);
    End();
    Frame(16);
    EXPECT_EQ(Msg().textPos, 2);
    Press(KEY_MOUSE_LEFT);
    Frame(16); // the press sets fast-forward after this pass's typing
    EXPECT_EQ(Msg().textPos, 2);
    Frame(16);
    EXPECT_EQ(Msg().textPos, 10);
    EXPECT_EQ(Msg().waitingClick, 1);
    EXPECT_EQ(g_msgFastForward, 0); // cleared at the click
}

TEST_F(TypewriterTest, SkipHeldPassesOneClickPerPass)
{
    TextLayer(400, 100);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(10, 500)}), 0);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(Append("ab"), 0);
        ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(15, 1)}), 1);
    }
    End();
    Press(17); // Ctrl
    // Everything up to the first click in the first pass, and that click passed at its end;
    // each pass after it types to the next click and passes it.
    std::vector<int32_t> typed;
    for (int pass = 0; pass < 4; ++pass) {
        Frame(16);
        typed.push_back(Msg().textPos);
        EXPECT_EQ(Msg().waitingClick, 0);
    }
    EXPECT_EQ(typed, (std::vector<int32_t>{2, 4, 6, 6}));
    Frame(16);
    EXPECT_FALSE(Parked());
}

TEST_F(TypewriterTest, PageClearAndNewlineMoveThePen)
{
    LayerRecord* layer = TextLayer(200, 100);
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(9, 16), N(10, 24)}), 0);
    ASSERT_EQ(Append("あい"), 0);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(11, 1)}), 0);
    ASSERT_EQ(Append("う"), 0);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(15, 1)}), 1);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(12, 1)}), 0);
    ASSERT_EQ(Append("え"), 0);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(17, 0), N(18, 0), N(19, 0)}), 0);
    End();
    Step();
    EXPECT_EQ(Pen(), P(16, 24));
    // Ink on the page before the clear.
    bool ink = false;
    for (int32_t i = 0; i < layer->width * layer->height; ++i) ink |= layer->pixels[4 * i + 3] != 0;
    EXPECT_TRUE(ink);
    Press(KEY_MOUSE_LEFT);
    Step();
    Step();
    EXPECT_FALSE(Parked());
    // The clear emptied the picture before the last character.
    for (int32_t y = 24; y < layer->height; ++y)
        for (int32_t x = 0; x < layer->width; ++x) ASSERT_EQ(layertest::PixelOf(layer, x, y), 0u) << x << "," << y;
}

// Lines of a 70-pixel layer with glyphs of size 20: the test before each character is
// penX + 2 + w >= 70 (wrap) and penX + 2 + 2w >= 70 (the last slot, only for a character that
// must not start a line).
TEST_F(TypewriterTest, LineBreakingRules)
{
    struct Case {
        const char* what;
        std::string text;
        int32_t width;
        std::vector<std::pair<int32_t, int32_t>> pens; // after each character op
    };
    const Case cases[] = {
        {"two characters a line", "あいう", 70, {{20, 0}, {40, 0}, {20, 20}}},
        {"a closing mark takes the last slot", "あい、う", 70, {{20, 0}, {40, 0}, {60, 0}, {20, 20}}},
        {"small kana too", "あいっ", 70, {{20, 0}, {40, 0}, {60, 0}}},
        {"a single-byte character wraps at the last slot", "あいa", 70, {{20, 0}, {40, 0}, {10, 20}}},
        {"other characters stay with three slots left", "あいうえ", 110, {{20, 0}, {40, 0}, {60, 0}, {80, 0}}},
        {"an opening bracket with three slots left moves on", "あい「う", 110,
         {{20, 0}, {40, 0}, {20, 20}, {40, 20}}},
        {"！？ stays together with three slots left", "あい！？う", 110, {{20, 0}, {40, 0}, {80, 0}, {20, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (Node("W0/msg")) Layer_FreeNode(Node("W0/msg"));
        TextLayer(c.width, 100);
        g_message->resetPending = 1;
        Text_ResetMessage();
        g_message->penX = g_message->penY = 0;
        g_message->charDelay = 100;
        ASSERT_EQ(Append(c.text), 0);
        // One character a run: each run after the first waits out one delay.
        std::vector<std::pair<int32_t, int32_t>> pens;
        while (g_message->opPos < g_message->opCount) {
            Text_Typewriter();
            pens.emplace_back(g_message->penX, g_message->penY);
            Plat_FakeClockAdvance(100);
        }
        EXPECT_EQ(pens, c.pens);
        EXPECT_EQ(g_message->textPos, g_message->textLength);
    }
}

TEST_F(TypewriterTest, BottomOfTheLayerDropsTheRestButTheMessageEnds)
{
    LayerRecord* layer = TextLayer(70, 50);
    (void)layer;
    ASSERT_EQ(Append(Kana(8)), 0);
    End();
    Step();
    // Two lines of two fit; the fifth character's line would end at 40 + 20 + 2 >= 50, so
    // it and the rest are dropped.
    EXPECT_EQ(Msg().textPos, Msg().textLength);
    EXPECT_EQ(Pen(), P(0, 40));
    EXPECT_EQ(Msg().waitingClick, 1); // the closing click still comes
    Press(KEY_MOUSE_LEFT);
    Step();
    Step();
    EXPECT_FALSE(Parked());
}

TEST_F(TypewriterTest, OperationsApartFromTheTextDrawNothing)
{
    TextLayer(400, 100);
    ASSERT_EQ(Append("ab"), 0);
    // A script wrote the operation bytes (system variable 116): more characters than text.
    std::memcpy(g_message->ops, "1222", 5);
    g_message->opCount = 4;
    g_message->resetPending = 0;
    thread_.waitsForMessage = 1;
    Step();
    // "a" drawn, the three others nothing; the message then ran out and was released.
    EXPECT_EQ(Pen(), P(10, 0));
    EXPECT_FALSE(Parked());
    // An operation code outside the table stops the program.
    ASSERT_EQ(Append("a"), 0);
    g_message->ops[0] = 'Z';
    thread_.waitsForMessage = 1;
    Step();
    EXPECT_EQ(LastReport().code, ERR_MSG_BAD_OP);
    EXPECT_TRUE(Parked());
}

TEST_F(TypewriterTest, AResetClearsAClickWaitSoThePressHitsOnlyAClick)
{
    TextLayer(400, 100);
    ASSERT_EQ(Append("a"), 0);
    End();
    Step();
    ASSERT_EQ(Msg().waitingClick, 1);
    // The message is reset under the wait (command 96's reset), and a new one typed.
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(16, 1)}), 0);
    EXPECT_EQ(Msg().waitingClick, 0);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(10, 1000)}), 0);
    ASSERT_EQ(Append("bc"), 0);
    End();
    Step();
    EXPECT_EQ(Msg().textPos, 1);
    // A press now only fast-forwards the characters; it never passes one as if a click.
    Press(KEY_MOUSE_LEFT);
    Frame(0);
    EXPECT_EQ(Msg().opPos, 1);
    Frame(0);
    EXPECT_EQ(Msg().textPos, 2);
    EXPECT_EQ(Msg().waitingClick, 1);
}

TEST_F(TypewriterTest, NoTextLayerKeepsTheThreadWaiting)
{
    ASSERT_EQ(Append("a"), 0);
    End();
    for (int k = 0; k < 3; ++k) Step();
    EXPECT_TRUE(Parked());
    EXPECT_EQ(Msg().opPos, 0);
    // Display 2: released at once without drawing and without a reset.
    g_message->display = 2;
    Step();
    EXPECT_FALSE(Parked());
}

} // namespace
