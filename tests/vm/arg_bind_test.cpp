// Argument binding: every range-check code at its edges with the error text naming the
// command and parameter, the kinds of parameter, slots that are absent or stale, and the
// records the binder refuses.
#include "tests/vm/vm_fixture.h"

#include "include/report_hooks.h"
#include "vm/command_table.h"

using namespace vmtest;

namespace {

// Each test sets up one instruction, binds it and reads the outcome from parallel global arrays:
// g_paramSlot maps a parameter number to a slot, and the g_arg arrays hold what was bound there.
// Slots are numbered from 1 in record order, so slot 0 means the parameter was not given. Refusals
// come back as a non-zero result together with a captured report. Reports raise the global stop
// flag, and some tests install global hooks, so both have to be put back before later steps.
constexpr int CHECK_COMMAND = 16; // the default list gives it value0 .. value28, check k each

class ArgBindTest : public VmTest {
protected:
    // Binds one number argument for parameter `check` of the check command: 0 or the code
    // reported.
    int Check(int check, int64_t v)
    {
        // Parameter k of this command carries check k, so the record's parameter number picks the
        // check. It is the sole record, which puts its value in slot 1.
        SetInstruction({{static_cast<uint8_t>(check), 1, E().Int(v)}});
        size_t before = capture_.reports().size();
        int result = Arg_Bind(CHECK_COMMAND);
        // A refused value raises the flag. Clearing it here keeps the calls in a loop independent.
        g_stopFlag = 0;
        if (result == 0) {
            EXPECT_EQ(capture_.reports().size(), before) << "check " << check << " value " << v;
            EXPECT_EQ(g_argValue[1], v);
            return 0;
        }
        EXPECT_EQ(result, 1);
        // A refusal must give exactly one report, neither silence nor a second message.
        EXPECT_EQ(capture_.reports().size(), before + 1);
        return LastReport().code;
    }
};

// Either list may be empty, so a check with two error codes takes two rows, as 28 does.
struct CheckCase {
    int check;
    std::vector<int64_t> accepted;
    std::vector<int64_t> refused;
    int error;
};

TEST_F(ArgBindTest, EveryCheckCodeAtItsEdges)
{
    // The range checks look at the low 32 bits: 0x100000001 passes check 3 as 1 and 0x700000080
    // passes check 23 as 128, while the slot keeps the full value. The minimum checks and 28 use
    // all 64 bits: INT64_MIN has low bits of 0 and is still refused by check 1, and INT64_MAX is
    // above the limit for 28, not negative. Check 24 takes 0xFFFFFFFF as -1.
    const CheckCase cases[] = {
        {0, {INT64_MIN, -1, 0, INT64_MAX}, {}, 0},
        {1, {0, INT64_MAX}, {-1, INT64_MIN}, ERR_ARG_MINIMUM},
        {2, {1, INT64_MAX}, {0, -1}, ERR_ARG_MINIMUM},
        {3, {0, 1, 0x100000001}, {2, -1}, ERR_ARG_RANGE},
        {4, {0, 2}, {3, -1}, ERR_ARG_RANGE},
        {5, {0, 3}, {4, -1}, ERR_ARG_RANGE},
        {6, {1, 3}, {0, 4}, ERR_ARG_RANGE},
        {7, {0, 4}, {5, -1}, ERR_ARG_RANGE},
        {8, {0, 8}, {9, -1}, ERR_ARG_RANGE},
        {9, {1, 8}, {0, 9}, ERR_ARG_RANGE},
        {10, {0, 15}, {16, -1}, ERR_ARG_RANGE},
        {11, {0, 18}, {19, -1}, ERR_ARG_RANGE},
        {12, {0, 256}, {257, -1}, ERR_ARG_RANGE},
        {13, {1, 256}, {0, 257}, ERR_ARG_RANGE},
        {14, {0, 512}, {513, -1}, ERR_ARG_RANGE},
        {15, {0, 1024}, {1025, -1}, ERR_ARG_RANGE},
        {16, {1, 1024}, {0, 1025}, ERR_ARG_RANGE},
        {17, {128, 1024}, {127, 1025}, ERR_ARG_RANGE},
        {18, {0, 2048}, {2049, -1}, ERR_ARG_RANGE},
        {19, {1, 2048}, {0, 2049}, ERR_ARG_RANGE},
        {20, {0, 8192}, {8193, -1}, ERR_ARG_RANGE},
        {21, {1, 8192}, {0, 8193}, ERR_ARG_RANGE},
        {22, {16, 8192}, {15, 8193}, ERR_ARG_RANGE},
        {23, {128, 8192, 0x700000080}, {127, 8193}, ERR_ARG_RANGE},
        {24, {-1, 0, 0xFFFFFF, 0xFFFFFFFF}, {0x1000000, -2}, ERR_ARG_COLOUR_OR_NONE},
        {25, {0, 0xFFFFFF}, {0x1000000, -1}, ERR_ARG_COLOUR},
        {26, {0, 799}, {800, -1}, ERR_ARG_RANGE}, // logical width 800
        {27, {0, 599}, {600, -1}, ERR_ARG_RANGE}, // logical height 600
        {28, {0, 3}, {-1, INT64_MIN}, ERR_ARG_NEGATIVE},
        {28, {}, {4, INT64_MAX}, ERR_ARG_ABOVE_LIMIT},
    };
    for (const auto& c : cases) {
        for (int64_t v : c.accepted) EXPECT_EQ(Check(c.check, v), 0) << "check " << c.check << " value " << v;
        for (int64_t v : c.refused)
            EXPECT_EQ(Check(c.check, v), c.error) << "check " << c.check << " value " << v;
    }
}

TEST_F(ArgBindTest, ErrorTextsNameTheCommandAndParameter)
{
    // The rows cover every message form: a range with both ends, a minimum of 0 or 1, the two
    // colour errors, and the two ends of check 28. The range end for check 26 is the logical width
    // less one, 799.
    const struct {
        int check;
        int64_t v;
        const char* text;
    } cases[] = {
        {3, 2, "E101000 [CheckArguments]の[value3]の値 2 が範囲 0～1 の外です。"},
        {17, -5, "E101000 [CheckArguments]の[value17]の値 -5 が範囲 128～1024 の外です。"},
        {26, 800, "E101000 [CheckArguments]の[value26]の値 800 が範囲 0～799 の外です。"},
        {2, 0, "E101010 [CheckArguments]の[value2]の値 0 が 1 未満です。"},
        {1, -1, "E101010 [CheckArguments]の[value1]の値 -1 が 0 未満です。"},
        {24, 0x1000000, "E101020 [CheckArguments]の[value24]の値 16777216 は色でも -1 でもありません。"},
        {25, -1, "E101030 [CheckArguments]の[value25]の値 -1 は色ではありません。"},
        {28, 4, "E101210 [CheckArguments]の[value28]の値 4 が 3 を超えています。"},
        {28, -1, "E101220 [CheckArguments]の[value28]の値 -1 が負です。"},
    };
    for (const auto& c : cases) {
        Check(c.check, c.v);
        EXPECT_EQ(LastReport().text, c.text);
        EXPECT_EQ(LastReport().fatal, 1);
    }
    // Another command's names come from its own record.
    std::vector<gamedata::CommandDef> commands = gamedata::DefaultCommandList();
    // Command 1 is replaced whole. Its parameter 1 gets check 12, so 300 lies outside 0 to 256 and
    // the message has to use both new names.
    commands[1] = {"レイヤ", {{"パス", gamedata::KIND_STRING, 0}, {"不透明度", gamedata::KIND_NUMBER, 12}}};
    LoadCommands(commands);
    SetInstruction({{1, 1, E().Int(300)}});
    EXPECT_EQ(Arg_Bind(1), 1);
    EXPECT_EQ(LastReport().text, "E101000 [レイヤ]の[不透明度]の値 300 が範囲 0～256 の外です。");
}

TEST_F(ArgBindTest, LogicalSizeComesFromTheMainWindowOnceItExists)
{
    // While this hook is set the limits for checks 26 and 27 come from it, so 1279 is the last
    // valid x and 719 the last valid y.
    g_mainLogicalSize = [](int32_t* width, int32_t* height) {
        *width = 1280;
        *height = 720;
    };
    EXPECT_EQ(Check(26, 1279), 0);
    EXPECT_EQ(Check(26, 1280), ERR_ARG_RANGE);
    EXPECT_EQ(Check(27, 719), 0);
    // Without the hook the limit falls back to the 800 pixel default and 1279 is refused again.
    // The hook is global, so it must not outlive the test.
    g_mainLogicalSize = nullptr;
    EXPECT_EQ(Check(26, 1279), ERR_ARG_RANGE);
}

TEST_F(ArgBindTest, SlotsFollowTheRecordsAndAbsentParametersReadAbsent)
{
    MakeInt(1000, {}, 5);
    // Record order decides the slot, not the parameter number: parameter 10 comes first and gets
    // slot 1, parameter 0 gets slot 2. The first value is 5 * 2 = 10, inside check 10's 0 to 15.
    SetInstruction({{10, 1, E().Var(1000).Int(2).Op('*')}, {0, 2, E().Real(2.75)}});
    ASSERT_EQ(Arg_Bind(CHECK_COMMAND), 0);
    EXPECT_EQ(g_paramSlot[10], 1);
    EXPECT_EQ(g_paramSlot[0], 2);
    EXPECT_EQ(g_argValue[1], 10);
    EXPECT_EQ(g_argValue[2], 2); // type 2: real arithmetic, truncated
    EXPECT_EQ(g_argParam[2], 0);
    EXPECT_EQ(g_argEvalType[2], 2);

    // The next instruction without parameter 10: absent, although slot 1 still holds 10.
    SetInstruction({{0, 1, E().Int(1)}});
    // Each binding clears the parameter map, so a handler has to look at g_paramSlot before it
    // reads a slot.
    ASSERT_EQ(Arg_Bind(CHECK_COMMAND), 0);
    EXPECT_EQ(g_paramSlot[10], 0);
    EXPECT_EQ(g_paramSlot[0], 1);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(ArgBindTest, AFailedCheckLeavesTheRestUnbound)
{
    // The second record fails, as check 3 allows 0 to 1 and the value is 2. The first is already
    // bound and the third is never reached.
    SetInstruction({{5, 1, E().Int(1)}, {3, 1, E().Int(2)}, {4, 1, E().Int(1)}});
    EXPECT_EQ(Arg_Bind(CHECK_COMMAND), 1);
    EXPECT_EQ(g_paramSlot[5], 1);
    // The slot is entered before the value is checked, so a non-zero slot alone does not prove
    // that the value passed.
    EXPECT_EQ(g_paramSlot[3], 2);
    EXPECT_EQ(g_paramSlot[4], 0);
    // The handler gives up without doing anything.
    g_stopFlag = 0;
    EXPECT_EQ(Cmd_CheckArguments(), -1);
    // The handler binds the instruction again itself, hence one report from the direct call and
    // one from the handler.
    EXPECT_EQ(Codes(), (std::vector<int>{ERR_ARG_RANGE, ERR_ARG_RANGE}));
}

TEST_F(ArgBindTest, KindsDecideWhatIsEvaluated)
{
    MakeInt(1000, {4});
    MakeString(1001, {}, "name");
    std::vector<gamedata::CommandDef> commands = gamedata::DefaultCommandList();
    // The four kinds side by side: a number is evaluated and checked, a string is evaluated as
    // text, a raw one is handed over as bytecode, and the last is not evaluated at all.
    commands[0].params = {{"number", gamedata::KIND_NUMBER, 0},
                          {"text", gamedata::KIND_STRING, 3}, // a check on a string is not applied
                          {"raw", gamedata::KIND_RAW, 0},
                          {"target", gamedata::KIND_NEVER, 2}};
    LoadCommands(commands);
    std::string raw = E().Str("a").Int(2).Op('/'); // would fail if it were evaluated
    SetInstruction({
        {0, 1, E().Open(1000).Int(3).Close()},
        {1, 3, E().Var(1001).Str("!").Op('+')},
        {2, 1, raw},
        {3, 1, "", 0, 0x12345}, // a jump target in the length field
    });
    ASSERT_EQ(Arg_Bind(0), 0);
    // A number that is a plain element access also leaves its variable and element behind, here
    // element 3 of variable 1000, so a handler can write back to it.
    EXPECT_EQ(g_argVarId[1], 1000);
    EXPECT_EQ(g_argVarElem[1], 3);
    EXPECT_EQ(g_argVarFlag[1], 0);
    EXPECT_STREQ(g_argString[2], "name!");
    EXPECT_EQ(g_argVarId[2], 1001);
    // The raw expression is given as pointer and length. The comparison uses the length because
    // bytecode may contain zero bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_argRawExpr[3]), g_argExprLen[3]), raw);
    // The length field is passed on unchanged for this kind, although 0x12345 is far more than the
    // expression bytes present.
    EXPECT_EQ(g_argExprLen[4], 0x12345u);
    EXPECT_TRUE(capture_.reports().empty());

    // A reference item sets the flag; the string slot's buffer is reused.
    char* buffer = g_argString[2];
    SetInstruction({{0, 1, E().Ref(1000)}, {1, 3, E().Str("again")}});
    ASSERT_EQ(Arg_Bind(0), 0);
    EXPECT_EQ(g_argVarFlag[1], 1);
    EXPECT_EQ(g_argString[2], buffer);
    EXPECT_STREQ(buffer, "again");
    // A number where a string is wanted leaves the empty string, not the last text.
    SetInstruction({{0, 1, E().Int(0)}, {1, 3, E().Int(7)}});
    ASSERT_EQ(Arg_Bind(0), 0);
    EXPECT_STREQ(g_argString[2], "");
}

TEST_F(ArgBindTest, EvaluationErrorsDoNotStopTheBinding)
{
    // Adding a number to a string cannot be evaluated. The error is reported, but the record keeps
    // its slot and binding goes on to parameter 7.
    SetInstruction({{0, 1, E().Str("a").Int(1).Op('+')}, {7, 1, E().Int(4)}});
    EXPECT_EQ(Arg_Bind(CHECK_COMMAND), 0);
    EXPECT_EQ(Codes(), std::vector<int>{ERR_EXPR_TYPE});
    EXPECT_EQ(g_paramSlot[7], 2);
    EXPECT_EQ(g_argValue[2], 4);
    EXPECT_EQ(g_stopFlag.load(), 1); // the turn ends after the handler
}

TEST_F(ArgBindTest, CallBindingReadsStringsWhateverTheirType)
{
    // The call's label record carries a label index in its type and operator bytes.
    SetInstruction({{0, 0x07, E().Str("SUB"), 0x01}, {1, 1, E().Int(5)}, {33, 3, E().Str("x")}});
    // Slot 1 is read as a string although type 0x07 is no evaluation type, and the type and
    // operator bytes are kept for the call. The records after it follow their own types.
    ASSERT_EQ(Arg_BindCall(44), 0);
    EXPECT_STREQ(g_argString[1], "SUB");
    EXPECT_EQ(g_argEvalType[1], 0x07);
    EXPECT_EQ(g_argOperator[1], 0x01);
    EXPECT_EQ(g_argValue[2], 5);
    EXPECT_STREQ(g_argString[3], "x");
    EXPECT_TRUE(capture_.reports().empty());
    // The ordinary binder refuses such a type.
    EXPECT_EQ(Arg_Bind(44), 1);
    EXPECT_EQ(LastReport().code, VM_ERR_BYTE_CODE);
}

TEST_F(ArgBindTest, RecordsOutsideTheTablesAreRefused)
{
    // Command 16 has parameters 0 to 28, so 29 is the first one refused. In the last row the
    // length of 1000 runs past the expression bytes.
    const struct {
        std::vector<Arg> args;
        int code;
        int error;
    } cases[] = {
        {{{29, 1, E().Int(1)}}, CHECK_COMMAND, VM_ERR_ARG_RECORD}, // past the command's parameters
        {{{121, 1, E().Int(1)}}, 15, VM_ERR_ARG_RECORD},           // past every parameter number
        {{{0, 1, E().Int(1)}}, 17, VM_ERR_ARG_RECORD},             // a command without parameters
        {{{0, 0, E().Int(1)}}, CHECK_COMMAND, VM_ERR_BYTE_CODE},   // evaluation type 0
        {{{0, 5, E().Int(1)}}, CHECK_COMMAND, VM_ERR_BYTE_CODE},
        {{{0, 1, E().Int(1), 0, 1000}}, CHECK_COMMAND, VM_ERR_BYTE_CODE}, // past the expressions
    };
    for (const auto& c : cases) {
        SetInstruction(c.args);
        EXPECT_EQ(Arg_Bind(c.code), 1);
        EXPECT_EQ(LastReport().code, c.error);
    }
    EXPECT_EQ(LastReport().text, "[内部エラー]\n\n式のバイトコードが壊れています。");
    SetInstruction({{29, 1, E().Int(1)}});
    Arg_Bind(CHECK_COMMAND);
    EXPECT_EQ(LastReport().text,
              "[内部エラー]\n\n命令[CheckArguments]の引数 29 は、命令リストにありません。");

    // Slot 0 is never used, so ARG_SLOTS records are one too many and ARG_SLOTS - 1 just fit.
    std::vector<Arg> many(ARG_SLOTS, Arg{0, 1, E().Int(1)});
    SetInstruction(many);
    EXPECT_EQ(Arg_Bind(CHECK_COMMAND), 1);
    many.pop_back();
    SetInstruction(many);
    EXPECT_EQ(Arg_Bind(CHECK_COMMAND), 0);
    // The same parameter given repeatedly is accepted and the map points at the last record.
    EXPECT_EQ(g_paramSlot[0], ARG_SLOTS - 1);
    // Command numbers on either side of the table are refused before they can index it.
    EXPECT_EQ(Arg_Bind(-1), 1);
    EXPECT_EQ(Arg_Bind(CMD_SLOTS), 1);
}

} // namespace

namespace {

TEST_F(ArgBindTest, RangeErrorsNameTheScriptFileAndLine)
{
    // The hook supplies a script name and line, which the report then puts ahead of the message
    // proper.
    g_errScriptLocator = [](const char** name, int* line) {
        *name = "start.txt";
        *line = 12;
        return 1;
    };
    Check(3, 2);
    // Cleared before the expectation, so later reports carry no location.
    g_errScriptLocator = nullptr;
    EXPECT_EQ(LastReport().text, "[対象ファイル]\nstart.txt\n\n[場所]\n12 行目\n\n[内容]\n\n"
                                 "E101000 [CheckArguments]の[value3]の値 2 が範囲 0～1 の外です。");
}

} // namespace
