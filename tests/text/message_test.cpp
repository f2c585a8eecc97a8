// The message record and its commands: what each append writes into the text and the
// operation stream, the limits with their errors, the settings command's order of effects,
// the query, and the end of a message.
#include "tests/text/text_fixture.h"

namespace {

using namespace texttest;

constexpr int32_t VAR_I = 1500;

class MessageTest : public TextTest {};

TEST_F(MessageTest, AppendsCarryTheStyleAndTheDelayPerCharacter)
{
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(10, 45)}), 0);
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(4, 0x112233), N(9, 24), N(11, 1)}), 0);
    ASSERT_EQ(Append("Aあ"), 0);
    EXPECT_EQ(std::string(Msg().text), "Aあ");
    EXPECT_EQ(Ops(), "12");
    EXPECT_EQ(Msg().opDelay[0], 22);
    EXPECT_EQ(Msg().opDelay[1], 45);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(Msg().opColour[k], 0x112233);
        EXPECT_EQ(Msg().opColour2[k], -1);
        EXPECT_EQ(Msg().opSize[k], 24);
        EXPECT_EQ(Msg().opHeight[k], 20);
        EXPECT_EQ(Msg().opBold[k], 1);
        EXPECT_EQ(Msg().opGradient[k], 1);
    }
    // Values: integers in decimal, reals as "%f", strings as they are; control bytes and a
    // lone lead byte at the end become spaces, a pair stays one double-byte character.
    ASSERT_EQ(Run(CMD_MESSAGE_APPEND_VALUE, {Arg{0, 1, E().Int(-42)}}), 0);
    ASSERT_EQ(Run(CMD_MESSAGE_APPEND_VALUE, {Arg{0, 2, E().Real(1.5)}}), 0);
    ASSERT_EQ(Run(CMD_MESSAGE_APPEND_VALUE, {Arg{0, 3, E().Str("a\tい\xB1")}}), 0);
    EXPECT_EQ(std::string(Msg().text), "Aあ-421.500000a い ");
    EXPECT_EQ(Ops(), "12" "111" "11111111" "1121");
    EXPECT_EQ(Msg().textLength, 19);
    // A value of another evaluation type appends nothing.
    ASSERT_EQ(Run(CMD_MESSAGE_APPEND_VALUE, {Arg{0, 4, E().Str("x")}}), 0);
    EXPECT_EQ(Msg().opCount, 17);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(MessageTest, ALongDelayStaysLongInsteadOfWrapping)
{
    // Kept in 16 bits per operation: 40000 ms would wrap to a negative delay that never
    // elapses; it is kept as the longest instead.
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(10, 40000)}), 0);
    ASSERT_EQ(Append("aあ"), 0);
    EXPECT_EQ(Msg().opDelay[0], 20000);
    EXPECT_EQ(Msg().opDelay[1], 32767);
}

TEST_F(MessageTest, TextLimitsRefuseTheWholeAppend)
{
    const std::string half(4095, 'x');
    ASSERT_EQ(Append(half), 0);
    ASSERT_EQ(Append(half), 0);
    // 8190 bytes is the most a message holds; one more is refused and nothing is appended.
    EXPECT_EQ(Append("a"), -1);
    EXPECT_EQ(LastReport().code, ERR_MSG_FULL);
    EXPECT_EQ(LastReport().fatal, 1);
    EXPECT_EQ(Msg().textLength, 8190);
    EXPECT_EQ(Msg().opCount, 8190);

    g_message->resetPending = 1;
    Text_ResetMessage();
    ASSERT_EQ(Append(std::string(8188, 'x')), 0);
    // An appended value may bring the message to 8189 bytes, not 8190.
    EXPECT_EQ(Run(CMD_MESSAGE_APPEND_VALUE, {Arg{0, 3, E().Str("ab")}}), -1);
    EXPECT_EQ(LastReport().code, ERR_MSG_FULL);
    EXPECT_EQ(Run(CMD_MESSAGE_APPEND_VALUE, {Arg{0, 3, E().Str("a")}}), 0);
    EXPECT_EQ(Msg().textLength, 8189);

    g_message->resetPending = 1;
    Text_ResetMessage();
    EXPECT_EQ(Run(CMD_MESSAGE_APPEND_VALUE, {Arg{0, 3, E().Str(std::string(1025, 'y'))}}), -1);
    EXPECT_EQ(LastReport().code, ERR_MSG_APPEND_LONG);
    EXPECT_EQ(Msg().textLength, 0);
    EXPECT_EQ(Run(CMD_MESSAGE_APPEND_VALUE, {Arg{0, 3, E().Str(std::string(1024, 'y'))}}), 0);
}

TEST_F(MessageTest, ControlOperationsKeepRoomForTheTerminator)
{
    ASSERT_EQ(Append(std::string(4095, 'x')), 0);
    ASSERT_EQ(Append(std::string(4095, 'x')), 0);
    // 8190 characters, then newlines until the stream is full: the 8191st operation is the
    // last that leaves room for the NUL, the next is refused whole.
    EXPECT_EQ(Run(CMD_MESSAGE_SET, {N(11, 1)}), 0);
    EXPECT_EQ(Msg().opCount, 8191);
    EXPECT_EQ(Run(CMD_MESSAGE_SET, {N(11, 1)}), -1);
    EXPECT_EQ(LastReport().code, ERR_MSG_FULL);
    EXPECT_EQ(Msg().opCount, 8191);
    EXPECT_EQ(Msg().ops[8191], 0);
    // Closing the message needs room for its four operations at once.
    EXPECT_EQ(End(), -1);
    EXPECT_FALSE(Parked());
    EXPECT_EQ(Msg().opCount, 8191);
}

TEST_F(MessageTest, EndAppendsClickNewlineClearEndAndParksTheThread)
{
    ASSERT_EQ(Run(CMD_TEXT_STYLE, {N(10, 30)}), 0);
    ASSERT_EQ(Append("ab"), 0);
    EXPECT_NE(End(), 0);
    EXPECT_EQ(Ops(), "11CRPE");
    EXPECT_EQ(Msg().opHeight[3], 30); // the newline advances by the style's height
    EXPECT_TRUE(Parked());

    // Each end flag off leaves its operation out.
    g_message->resetPending = 1;
    Text_ResetMessage();
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(17, 0), N(19, 0)}), 0);
    EXPECT_NE(End(), 0);
    EXPECT_EQ(Ops(), "PE");

    // With display 0 the message is only marked for its reset.
    g_message->resetPending = 0;
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(16, 1), N(1, 0)}), 0);
    ASSERT_EQ(Append("a"), 0);
    EXPECT_NE(End(), 0);
    EXPECT_EQ(Ops(), "1E");
    EXPECT_EQ(Msg().resetPending, 1);
}

TEST_F(MessageTest, SettingsInTheirOrder)
{
    // A click with display on returns at once: the reset after it is not reached.
    ASSERT_EQ(Append("a"), 0);
    EXPECT_NE(Run(CMD_MESSAGE_SET, {N(15, 1), N(16, 1)}), 0);
    EXPECT_EQ(Ops(), "1C");
    // Only the value 1 appends; the control operations take the style's size and height.
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(11, 1), N(12, 2), N(13, 1), N(14, 1)}), 0);
    EXPECT_EQ(Ops(), "1CRrp");
    EXPECT_EQ(Msg().opHeight[2], 20);
    // Input code 0 switches an input off; others are stored as given.
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(2, 0), N(3, 32), N(6, 0), N(9, 18)}), 0);
    const int32_t expected[MSG_INPUT_CODES] = {1023, 32, 1023, 1023, 1023, 1023, 1023, 18};
    for (int k = 0; k < MSG_INPUT_CODES; ++k) EXPECT_EQ(g_msgInputCodes[k], expected[k]) << k;
    // Reset now.
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(16, 1)}), 0);
    EXPECT_EQ(Msg().opCount, 0);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(MessageTest, TextLayerMarkAndMissingLayer)
{
    MakeLeaf("a", 8, 8, 0, 0, 1);
    MakeLeaf("b", 8, 8, 0, 0, 2);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {S(0, "a")}), 0);
    EXPECT_EQ(Msg().textLayer, Node("W0/a"));
    EXPECT_EQ(Rec("W0/a")->messageLayer, 1);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {S(0, "b")}), 0);
    EXPECT_EQ(Rec("W0/a")->messageLayer, 0);
    EXPECT_EQ(Rec("W0/b")->messageLayer, 1);
    // A missing layer: reported; the old one stays the text layer with its mark, so that
    // freeing it still makes the message forget it.
    EXPECT_EQ(Run(CMD_MESSAGE_SET, {S(0, "ghost")}), -1);
    EXPECT_EQ(LastReport().code, 101250);
    EXPECT_TRUE(LastReport().text.ends_with("\nE101250 [MessageSet] レイヤ[W0/ghost]がありません。"));
    EXPECT_EQ(Msg().textLayer, Node("W0/b"));
    EXPECT_EQ(Rec("W0/b")->messageLayer, 1);
    // Freeing the layer makes the message forget it.
    Layer_FreeNode(Node("W0/b"));
    EXPECT_EQ(Msg().textLayer, nullptr);
}

TEST_F(MessageTest, QueryStoresTheFirstSelectorGiven)
{
    MakeInt(VAR_I);
    ASSERT_EQ(Run(CMD_MESSAGE_SET, {N(1, 3), N(18, 0)}), 0);
    g_message->penX = 40;
    g_message->penY = 60;
    const struct {
        int p;
        int64_t value;
    } cases[] = {{1, 3}, {2, 40}, {3, 60}, {4, 0}, {5, 1}, {6, 0}, {7, 1}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run(CMD_MESSAGE_GET, {N(c.p, 0), layertest::V(8, VAR_I)}), 0);
        EXPECT_EQ(Var_GetInt(VAR_I, 0), c.value) << c.p;
    }
    ASSERT_EQ(Run(CMD_MESSAGE_GET, {N(3, 0), N(2, 0), layertest::V(8, VAR_I)}), 0);
    EXPECT_EQ(Var_GetInt(VAR_I, 0), 40);
    Var_SetInt(VAR_I, 0, 77);
    ASSERT_EQ(Run(CMD_MESSAGE_GET, {layertest::V(8, VAR_I)}), 0);
    EXPECT_EQ(Var_GetInt(VAR_I, 0), 77);
}

} // namespace

namespace {

// The message record and each of its ten arrays: whichever cannot be had, the record is not
// made, nothing of it is left, and the failure is reported (the start-up then ends).
TEST(MessageRecord, AnAllocationThatFailsIsReportedAndLeavesNoRecord)
{
    MessageRecord* kept = g_message;
    g_message = nullptr;
    const uint8_t stop = g_stopFlag, fatal = g_errFatalReported;
    for (int failing = 0; failing < 11; ++failing) {
        SCOPED_TRACE(failing);
        qvtest::ReportCapture capture;
        Px_FailAllocationAfter(failing);
        EXPECT_EQ(Text_CreateMessage(), 1);
        Px_FailAllocationAfter(-1);
        EXPECT_EQ(g_message, nullptr);
        EXPECT_EQ(capture.codes(), std::vector<int>{100010});
        EXPECT_EQ(g_stopFlag.load(), 1);
        g_stopFlag = 0;
    }
    g_message = kept;
    g_stopFlag = stop;
    g_errFatalReported = fatal;
}

} // namespace
