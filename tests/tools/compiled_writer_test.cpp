// The compiled-data writers: the expression assembler's byte code, the default command
// list's parameter kinds that handlers depend on, and the engine reading back what the
// writers wrote.
#include "foundation/str.h"
#include "tests/support/testing.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/expr_code.h"
#include "vm/compiled_data.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gamedata;

namespace {

TEST(ExprAssembler, PostfixOrderFollowsPrecedence)
{
    // The names are bound to numbers here, and the expected code refers to variables by number
    // alone: x appears as 1000.
    const VarNames names = {{"x", 1000}, {"grid", 0x1234}};
    const struct {
        const char* text;
        // The expected code is built with ExprCode, so these rows check order and operator
        // letters, not the bytes of an item. Logical && and || become '&' and '|', while bitwise &
        // and | become 'A' and 'O'. A minus before a variable is the operator 'R', but "-5" folds
        // into one literal. The two index brackets of grid[1][x, 2] flatten into a single list of
        // three.
        std::string code;
    } cases[] = {
        {"1 + 2 * 3", ExprCode().Int(1).Int(2).Int(3).Op('*').Op('+')},
        {"(1 + 2) * 3", ExprCode().Int(1).Int(2).Op('+').Int(3).Op('*')},
        {"1 - 2 - 3", ExprCode().Int(1).Int(2).Op('-').Int(3).Op('-')},
        {"1 || 2 && 3", ExprCode().Int(1).Int(2).Int(3).Op('&').Op('|')},
        {"1 | 2 ^ 3 & 4", ExprCode().Int(1).Int(2).Int(3).Int(4).Op('A').Op('^').Op('O')},
        {"1 == 2 < 3", ExprCode().Int(1).Int(2).Int(3).Op('<').Op('=')},
        {"1 <= 2 != 3 >= 4", ExprCode().Int(1).Int(2).Op('S').Int(3).Int(4).Op('Z').Op('!')},
        {"-x % 4", ExprCode().Var(1000).Op('R').Int(4).Op('%')},
        {"-5", ExprCode().Int(-5)},
        {"&x", ExprCode().Ref(1000)},
        {"`x + #$7", ExprCode().Var(1000, '`').Var(7, '#').Op('+')},
        {"grid[1][x, 2]", ExprCode().Open(0x1234).Int(1).Var(1000).Int(2).Close()},
        {"str(num(\"12\") + 1)", ExprCode().Str("12").Op('i').Int(1).Op('+').Op('s')},
        {"'say \"hi\"'", ExprCode().Str("say \"hi\"", '\'')},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        std::string error;
        // A successful call must also leave the error text empty, which the next line checks.
        EXPECT_EQ(AssembleExpr(cases[k].text, names, &error), cases[k].code) << cases[k].text;
        EXPECT_EQ(error, "") << cases[k].text;
    }
}

TEST(ExprAssembler, LiteralsTakeTheSmallestItem)
{
    const struct {
        const char* text;
        // An item is a letter, a 16-bit length with the low byte first, then that many bytes. 127
        // fits a signed byte and gives B; 128 does not and takes W. The lengths passed to
        // std::string are needed because the code holds zero bytes, where a plain literal would
        // end. The text item's length of 5 counts its quotes.
        std::string code;
    } cases[] = {
        {"127", std::string("B\x01\x00\x7F", 4)},
        {"-128", std::string("B\x01\x00\x80", 4)},
        {"128", std::string("W\x02\x00\x80\x00", 5)},
        {"32768", std::string("I\x04\x00\x00\x80\x00\x00", 7)},
        {"2147483648", std::string("L\x08\x00\x00\x00\x00\x80\x00\x00\x00\x00", 11)},
        {"-9223372036854775808", std::string("L\x08\x00\x00\x00\x00\x00\x00\x00\x00\x80", 11)},
        {"0xFF", std::string("W\x02\x00\xFF\x00", 5)},
        {"\"a b\"", std::string("M\x05\x00\"a b\"", 8)},
        {"$4660", std::string("H\x03\x00\x00\x34\x12", 6)},
    };
    for (const auto& c : cases) EXPECT_EQ(AssembleExpr(c.text), c.code) << c.text;
    double half;
    std::string real = AssembleExpr("0.5");
    // One letter, two length bytes and eight for the double make 11. The size is asserted first
    // because the copy below reads bytes 3 to 10.
    ASSERT_EQ(real.size(), 11u);
    EXPECT_EQ(real[0], 'F');
    std::memcpy(&half, real.data() + 3, 8);
    EXPECT_EQ(half, 0.5);
}

TEST(ExprAssembler, SyntaxErrorsSayWhere)
{
    // Covers input that ends too early, an unknown name, two values with no operator between them,
    // and a variable number that is missing or too large for 16 bits: 70000 is above 65535.
    for (const char* text : {"1 +", "(1", "\"open", "y", "1 2", "grid[1", "$", "$70000", "str(1"}) {
        std::string error;
        // Failure is told by an empty result together with a non-empty error text.
        EXPECT_EQ(AssembleExpr(text, {{"grid", 1}}, &error), "") << text;
        EXPECT_NE(error, "") << text;
    }
    std::string error;
    AssembleExpr("1 + y", {}, &error);
    // The position counts from 1: y is at index 4 of "1 + y", so the message says 5.
    EXPECT_EQ(error, "unknown variable y at 5");
}

TEST(DefaultCommandList, KindsTheHandlersDependOn)
{
    std::vector<CommandDef> list = DefaultCommandList();
    // Asserted before anything is indexed, since the checks below use codes up to 90 as plain
    // vector indexes.
    ASSERT_EQ(list.size(), 119u);
    for (int code : {26, 51, 90}) {
        ASSERT_EQ(list[code].params.size(), 2u);
        EXPECT_EQ(list[code].params[0].kind, KIND_RAW);
        EXPECT_EQ(list[code].params[1].kind, KIND_RAW);
    }
    EXPECT_EQ(list[56].params[0].kind, KIND_NUMBER);
    EXPECT_EQ(list[56].params[1].kind, KIND_NEVER);
    EXPECT_EQ(list[45].params[1].kind, KIND_NEVER);
    EXPECT_EQ(list[45].params[2].kind, KIND_NEVER);
    EXPECT_EQ(list[11].params[1].kind, KIND_NEVER);
    // Command 44 has one leading string and then three groups of 16, so 1 + 3 * 16 = 49. Command
    // 77 has the same groups without the leading string, so 48.
    ASSERT_EQ(list[44].params.size(), 49u);
    ASSERT_EQ(list[77].params.size(), 48u);
    EXPECT_EQ(list[44].params[0].kind, KIND_STRING);
    // With k from 1 to 16, the groups of command 44 are 1 to 16, 17 to 32 and 33 to 48. Those of
    // command 77 start one lower, at 0, 16 and 32, which is why its indexes use k - 1, 15 + k and
    // 31 + k.
    for (int k = 1; k <= 16; ++k) {
        EXPECT_EQ(list[44].params[k].kind, KIND_NUMBER);
        EXPECT_EQ(list[44].params[16 + k].kind, KIND_RAW);
        EXPECT_EQ(list[44].params[32 + k].kind, KIND_STRING);
        EXPECT_EQ(list[77].params[k - 1].kind, KIND_NUMBER);
        EXPECT_EQ(list[77].params[15 + k].kind, KIND_RAW);
        EXPECT_EQ(list[77].params[31 + k].kind, KIND_STRING);
    }
    EXPECT_EQ(list[61].params[1].kind, KIND_RAW);
    EXPECT_EQ(list[61].params[2].kind, KIND_RAW);
    EXPECT_EQ(list[15].params.size(), 121u);
    for (const auto& command : list)
        for (const auto& param : command.params)
            if (param.kind != KIND_NUMBER) {
                // A check number belongs to number parameters only; for the other kinds the
                // default list must hold 0.
                EXPECT_EQ(param.check, 0) << command.name << " " << param.name;
            }
}

// The names come from the command codes' list; the numbers here are the slots themselves.
TEST(DefaultCommandList, NamesFollowTheCommandCodes)
{
    std::vector<CommandDef> list = DefaultCommandList();
    struct {
        int code;
        const char* name;
    } cases[] = {{0, "ValidateArguments"},    {9, "Ignore9"},         {7, "ClipboardNoOp"},
                 {17, "Unknown17"},           {46, "JumpToBlockEnd"}, {93, "ThreadStart"},
                 {110, "MessageAppendValue"}, {118, "Unknown118"}};
    for (const auto& c : cases) EXPECT_EQ(list[c.code].name, c.name) << c.code;
}

TEST(CompiledWriters, TheEngineReadsBackWhatWasWritten)
{
    qvtest::ReportCapture reports;
    std::vector<CommandDef> list = DefaultCommandList();
    // Non-ASCII names and a check other than 0 show that the name bytes and the check number
    // survive the round trip.
    list[3].params = {{"名前", KIND_STRING, 0}, {"幅", KIND_NUMBER, 21}};
    CommandListOptions options;
    // Only the first two texts are replaced. Text 36, read back below, still has its default, so a
    // short list does not blank the rest. The key map works alike: 65 is changed and 66 still maps
    // to itself.
    options.crtTexts = {"zero", "one"};
    options.keyMap[65] = 200;
    std::string kvc = CommandListFile(list, options);
    // The engine's parser fills the g_ tables that the checks below read, so nothing after a
    // failed parse would mean anything.
    ASSERT_EQ(Script_ParseCommandList(reinterpret_cast<const uint8_t*>(kvc.data()), kvc.size()), 0);
    for (int code = 0; code < 119; ++code) {
        EXPECT_EQ(std::string(g_cmdNames[code]), list[code].name);
        // An ASSERT, because the inner loop indexes the engine's arrays by the writer's parameter
        // count.
        ASSERT_EQ(g_paramCounts[code], list[code].params.size());
        for (size_t p = 0; p < list[code].params.size(); ++p) {
            EXPECT_EQ(std::string(g_paramNames[code][p]), list[code].params[p].name);
            EXPECT_EQ(g_paramKinds[code][p], list[code].params[p].kind);
            EXPECT_EQ(g_paramChecks[code][p], list[code].params[p].check);
        }
    }
    EXPECT_STREQ(g_crtErrorTexts[0], "zero");
    EXPECT_STREQ(g_crtErrorTexts[1], "one");
    EXPECT_STREQ(g_crtErrorTexts[36], "Resource deadlock avoided");
    EXPECT_EQ(g_keyCodeMap[65], 200);
    EXPECT_EQ(g_keyCodeMap[66], 66);
    EXPECT_TRUE(reports.reports().empty());
}

TEST(CompiledWriters, LabelBucketsCountTheLabelsBelowEachTopByte)
{
    std::vector<LabelDef> labels;
    for (int k = 0; k < 50; ++k) labels.push_back({"label" + std::to_string(k)});
    std::string file = LabelTableFile(labels);
    // The label count is at offset 8, and the 256 buckets of four bytes each follow from offset
    // 12.
    ASSERT_EQ(LoadU32(file, 8), 50u);
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t below = 0;
        for (const auto& label : labels)
            if ((Str_MurmurHash2(label.name.data(), label.name.size()) >> 24) < b) ++below;
        // The comparison is strict, so a label is not counted in the bucket of its own top byte. A
        // hash of 0x674E0092 has top byte 0x67, or 103, and would count from bucket 104 on; bucket
        // 0 always holds 0.
        EXPECT_EQ(LoadU32(file, 12 + 4 * b), below) << b;
    }
    // Pins the hash to a fixed value. The loop above uses the same function to work out what it
    // expects, so on its own it might not notice a change in the hash.
    EXPECT_EQ(Str_MurmurHash2("SYSTEM_START", 12), 0x674E0092u);
}

} // namespace
