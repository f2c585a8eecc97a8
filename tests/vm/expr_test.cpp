// The expression evaluator: every operator on integers, reals and strings with the type
// rules, precedence as the byte code encodes it, conversions, array elements, declaration
// and label modes, and each error with its text.
#include "tests/vm/vm_fixture.h"

#include <cmath>
#include <cstring>

using namespace vmtest;
using gamedata::AssembleExpr;

namespace {

const gamedata::VarNames NAMES = {{"i", 1000},     {"r", 1001},     {"s", 1002},     {"grid", 1003},
                                  {"reals", 1004}, {"words", 1005}, {"fresh", 1006}, {"sys", 101}};

std::string A(const std::string& text)
{
    std::string error;
    std::string code = AssembleExpr(text, NAMES, &error);
    EXPECT_EQ(error, "") << text;
    return code;
}

class ExprTest : public VmTest {
protected:
    ExprTest()
    {
        MakeInt(1000, {}, 7);
        MakeReal(1001, {}, 2.5);
        MakeString(1002, {}, "abc");
        MakeInt(1003, {3, 4});
        MakeReal(1004, {5});
        MakeString(1005, {2, 2}, "w");
    }

    // Runs `code` in integer mode and expects it to fail with `code` reported.
    void ExpectError(const std::string& code, int error, int mode = EXPR_MODE_INT)
    {
        g_exprMode = static_cast<uint8_t>(mode);
        EXPECT_EQ(Expr_Run(Code(code), Length(code)), -1);
        ASSERT_FALSE(capture_.reports().empty());
        EXPECT_EQ(LastReport().code, error);
        EXPECT_EQ(LastReport().fatal, 1);
        EXPECT_EQ(g_stopFlag.load(), 1);
        g_stopFlag = 0;
    }
};

struct IntCase {
    const char* text;
    int64_t expected;
};

TEST_F(ExprTest, IntegerArithmeticOperatorsAndPrecedence)
{
    const IntCase cases[] = {
        {"7 / 2", 3},
        {"-7 / 2", -3},
        {"7 % 3", 1},
        {"-7 % 3", -1},
        {"5 / 0", 0},
        {"5 % 0", 0},
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"10 - 4 - 3", 3},
        {"2 * 3 % 4", 2},
        {"1 < 2", 1},
        {"2 < 1", 0},
        {"2 > 1", 1},
        {"2 <= 2", 1},
        {"3 >= 4", 0},
        {"1 == 1", 1},
        {"1 != 1", 0},
        {"6 & 3", 2},
        {"6 | 3", 7},
        {"6 ^ 3", 5},
        {"2 && 0", 0},
        {"2 && -3", 1},
        {"0 || 0", 0},
        {"0 || 5", 1},
        {"1 + 2 == 3", 1},
        {"4 | 2 == 2", 5},
        {"-(3)", -3},
        {"- -4", 4},
        {"3.9", 3},
        {"-3.9", -3},
        {"7.5 / 2", 3},
        {"i * 2", 14},
        {"r", 2},
        {"-0x10", -16},
        {"1 || 0 && 0", 1},
        {"6 & 3 ^ 1", 3},
        {"9223372036854775807 + 1", INT64_MIN},
        {"-9223372036854775808 - 1", INT64_MAX},
        {"4611686018427387904 * 4", 0},
        {"-9223372036854775808 % -1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Int(A(c.text)), c.expected) << c.text;
    EXPECT_TRUE(capture_.reports().empty());
}

struct RealCase {
    const char* text;
    double expected;
};

TEST_F(ExprTest, RealArithmeticOperators)
{
    const RealCase cases[] = {
        {"3", 3.0},         {"7 / 2", 3.5},      {"5.5 % 2", 5.5},    {"5 / 0", 0.0},
        {"5.5 / 0.0", 0.0}, {"6 & 3", 6.0},      {"6 | 3", 6.0},      {"6 ^ 3", 6.0},
        {"1 < 2", 1.0},     {"2.5 >= 2.5", 1.0}, {"2.5 == 2.5", 1.0}, {"0.5 != 0.5", 0.0},
        {"2.5 && 0", 0.0},  {"0.0 || 0.1", 1.0}, {"-2.5", -2.5},      {"0.5 + 0.25 * 2", 1.0},
        {"i / 2", 3.5},     {"r * 2", 5.0},      {"1e3 - 1", 999.0},  {"-(r)", -2.5},
    };
    for (const auto& c : cases) EXPECT_EQ(Real(A(c.text)), c.expected) << c.text;
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(ExprTest, EntriesConvertTheResultTheirWay)
{
    std::string half = A("7 / 2");
    EXPECT_EQ(Expr_EvalRealToInt(Code(half), Length(half)), 3); // 3.5 truncated
    EXPECT_EQ(Expr_EvalIntToReal(Code(half), Length(half)), 3.0);
    std::string negative = A("-7 / 2");
    EXPECT_EQ(Expr_EvalRealToInt(Code(negative), Length(negative)), -3);
    // The table the binder indexes: [t] integer, [t + 5] number as a double, [t + 15] string.
    EXPECT_EQ(g_exprEvaluators[1].asInt(Code(half), Length(half)), 3);
    EXPECT_EQ(g_exprEvaluators[2].asInt(Code(half), Length(half)), 3);
    EXPECT_EQ(g_exprEvaluators[6].asReal(Code(half), Length(half)), 3.0);
    EXPECT_EQ(g_exprEvaluators[7].asReal(Code(half), Length(half)), 3.5);
    EXPECT_EQ(g_exprEvaluators[11].asReal(Code(half), Length(half)), 3.5);
    for (int empty : {0, 5, 10, 15}) {
        EXPECT_EQ(g_exprEvaluators[empty].asInt, nullptr);
        EXPECT_EQ(g_exprEvaluators[empty].asReal, nullptr);
        EXPECT_EQ(g_exprEvaluators[empty].asString, nullptr);
    }
    // An empty expression is 0, whatever the evaluation before it left.
    Int(A("42"));
    EXPECT_EQ(Int(""), 0);
}

struct StringCase {
    std::string code;
    int mode;
    std::string expected;
};

TEST_F(ExprTest, StringsJoinCompareAndConvert)
{
    const StringCase cases[] = {
        {A("\"ab\" + \"cd\""), EXPR_MODE_STRING_INT, "abcd"},
        {A("s + \"!\" + s"), EXPR_MODE_STRING_INT, "abc!abc"},
        {A("str(12 * 3)"), EXPR_MODE_STRING_INT, "36"},
        {A("str(-5)"), EXPR_MODE_STRING_INT, "-5"},
        {A("str(1.5)"), EXPR_MODE_STRING_REAL, "1.500000"},
        {A("str(7 / 2)"), EXPR_MODE_STRING_REAL, "3.500000"},
        {A("str(7 / 2)"), EXPR_MODE_STRING_INT, "3"},
        {A("\"x\" + str(i)"), EXPR_MODE_STRING_INT, "x7"},
        {A("str(\"kept\")"), EXPR_MODE_STRING_INT, "kept"},
        {A("'single'"), EXPR_MODE_STRING_INT, "single"},
        {A("\"a\\\\b\\nc\\td\\q\""), EXPR_MODE_STRING_INT,
         "a\\b\nc\td"
         "q"},
        // A backslash before the quote does not escape it: the literal ends there.
        {E().Item('M', "\"ab\\\"").Bytes(), EXPR_MODE_STRING_INT, "ab"},
        // No trail byte lies below 0x40, so a half-width katakana may end a literal.
        {E().Item('M', "\"\xB1\"").Bytes(), EXPR_MODE_STRING_INT, "\xB1"},
        {E().Item('M', "\"\x83\x5C\"").Bytes(), EXPR_MODE_STRING_INT, "\x83\x5C"}, // a trail byte '\'
        {A("12"), EXPR_MODE_STRING_INT, ""}, // a number result gives the empty string
    };
    for (const auto& c : cases) EXPECT_EQ(Str(c.code, c.mode), c.expected) << c.expected;

    const IntCase comparisons[] = {
        {"\"a\" == \"a\"", 1}, {"\"a\" != \"b\"", 1}, {"\"ab\" == \"abc\"", 0},
        {"s == \"abc\"", 1},   {"\"\" == \"\"", 1},   {"\"a\" != \"a\"", 0},
    };
    for (const auto& c : comparisons) EXPECT_EQ(Int(A(c.text)), c.expected) << c.text;
    EXPECT_EQ(Real(A("\"a\" == \"a\"")), 1.0);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(ExprTest, TextToNumber)
{
    const IntCase cases[] = {
        {"num(\"0x1F\")", 31},   {"num(\"0xff\")", 255}, {"num(\"0xFFFFFFFFFFFFFFFF\")", -1},
        {"num(\"0x10zz\")", 16}, {"num(\"-3.5\")", -3},  {"num(\"12\")", 12},
        {"num(\"\")", 0},        {"num(\"-\")", 0},      {"num(\"1.2.3\")", 1},
        {"num(\"5-3\")", 5},     {"num(7)", 7},          {"num(str(-40) + \"2\")", -402},
    };
    for (const auto& c : cases) EXPECT_EQ(Int(A(c.text)), c.expected) << c.text;
    EXPECT_EQ(Real(A("num(\"-3.5\")")), -3.5);
    EXPECT_EQ(Real(A("num(\"12\")")), 12.0);
    EXPECT_TRUE(capture_.reports().empty());

    char decimal[24];
    EXPECT_EQ(Expr_HexTextToDecimal(decimal, "0x1F rest"), 4);
    EXPECT_STREQ(decimal, "31");
    EXPECT_EQ(Expr_HexTextToDecimal(decimal, "0x8000000000000000"), 18);
    EXPECT_STREQ(decimal, "-9223372036854775808");
    // "0x" without a digit reads as 0, as an empty text does; more than sixteen digits fail,
    // without a report.
    const struct {
        const char* text;
        int consumed;
        const char* decimal;
    } hex[] = {{"0x", 2, "0"}, {"0xg", 2, "0"}, {"0x 12", 2, "0"}, {"0x11112222333344445", -1, nullptr}};
    for (const auto& c : hex) {
        std::strcpy(decimal, "unset");
        EXPECT_EQ(Expr_HexTextToDecimal(decimal, c.text), c.consumed) << c.text;
        if (c.decimal) {
            EXPECT_STREQ(decimal, c.decimal) << c.text;
        }
    }
    for (const char* text : {"num(\"0x\")", "num(\"0xq\")", "num(\"0x\") + 5 - 5"})
        EXPECT_EQ(Int(A(text)), 0) << text;
    EXPECT_EQ(Real(A("num(\"0x\")")), 0.0);
    std::string tooLong = A("num(\"0x11112222333344445\")");
    g_exprMode = EXPR_MODE_INT;
    EXPECT_EQ(Expr_Run(Code(tooLong), Length(tooLong)), -1);
    EXPECT_TRUE(capture_.reports().empty());

    ExpectError(A("num(\"12a\")"), ERR_NOT_A_NUMBER);
    EXPECT_EQ(LastReport().text, "E108210 数値に変換できない文字列です。");
    ExpectError(A("num(\"1e5\")"), ERR_NOT_A_NUMBER);
    ExpectError(A("num(\"\x82\xA0\")"), ERR_NOT_A_NUMBER);
}

TEST_F(ExprTest, ArrayElementsRowMajorInEveryArithmetic)
{
    for (int64_t e = 0; e < 12; ++e) ASSERT_EQ(Var_SetInt(1003, e, e * 10), 0);
    ASSERT_EQ(Var_SetReal(1004, 3, 2.75), 0);
    ASSERT_EQ(Var_SetString(1005, 3, "last"), 0);

    EXPECT_EQ(Int(A("grid[1][2]")), 60);
    EXPECT_EQ(g_exprLastVarId, 1003);
    EXPECT_EQ(g_exprLastVarElem, 6);
    EXPECT_EQ(Int(A("grid[2, 3]")), 110);
    EXPECT_EQ(Int(A("grid[grid[0][1] / 10][0] + 1")), 41); // nested access
    // Subscripts are integer arithmetic even in a real evaluation.
    EXPECT_EQ(Real(A("reals[7 / 2] * 2")), 5.5);
    EXPECT_EQ(Int(A("reals[3]")), 2);
    EXPECT_EQ(Str(A("words[1][1] + words[0][0]")), "lastw");
    // One subscript on a two-dimensional array counts in the first dimension's size.
    EXPECT_EQ(Int(A("grid[2]")), 20);
    EXPECT_TRUE(capture_.reports().empty());

    ExpectError(A("grid[-1][0]"), ERR_SUBSCRIPT);
    EXPECT_EQ(LastReport().text, "E107010 配列の添字が範囲外です。");
    ExpectError(A("grid[3][0]"), ERR_SUBSCRIPT);
    ExpectError(A("grid[0][4]"), ERR_SUBSCRIPT);
    ExpectError(A("grid[0][0][0]"), ERR_SUBSCRIPT); // a dimension the array does not have
    ExpectError(A("i[0]"), ERR_SUBSCRIPT);
    ExpectError(A("grid[\"x\"][0]"), ERR_EXPR_TYPE);
    EXPECT_EQ(LastReport().text, "E160010 文字列と数値は混ぜられません。");
}

TEST_F(ExprTest, LastVariableRegistersAndReferences)
{
    Int(A("&i"));
    EXPECT_EQ(g_exprLastVarId, 1000);
    EXPECT_EQ(g_exprLastVarElem, 0);
    EXPECT_EQ(g_exprRefFlag, 1);
    EXPECT_EQ(g_exprStack[0].i, 0); // a reference pushes 0

    Int(A("grid[2][1] + 1"));
    EXPECT_EQ(g_exprLastVarId, 1003);
    EXPECT_EQ(g_exprLastVarElem, 9);
    EXPECT_EQ(g_exprRefFlag, 0);

    // An expression without variables leaves them as they were; the flags are cleared.
    Int(A("`i"));
    EXPECT_EQ(g_exprPrefixFlag, 1);
    Int(A("#grid[0][0]"));
    EXPECT_EQ(g_exprPrefixFlag, 2);
    Int(A("5"));
    EXPECT_EQ(g_exprLastVarId, 1003);
    EXPECT_EQ(g_exprLastVarElem, 0);
    EXPECT_EQ(g_exprPrefixFlag, 0);
}

TEST_F(ExprTest, VariablesThatAreNotThere)
{
    // Declared in the table but never created: 0, not whatever memory holds.
    EXPECT_EQ(Int(A("fresh + 1")), 1);
    EXPECT_EQ(Str(A("str(fresh)")), "0");
    EXPECT_TRUE(capture_.reports().empty());
    // Beyond the table.
    ExpectError(E().Var(2000), ERR_NO_VARIABLE);
    EXPECT_EQ(LastReport().text, "E108010 変数 2000 がありません。");
    ExpectError(E().Open(2000).Int(0).Close(), ERR_NO_VARIABLE);
    ExpectError(E().Ref(65535), ERR_NO_VARIABLE);
    // System variables are read through their readers, never from their records.
    MakeInt(101, {}, 7);
    EXPECT_EQ(Int(A("sys + 1")), ENGINE_VERSION + 1);
    EXPECT_EQ(g_stopFlag.load(), 0);
}

TEST_F(ExprTest, DeclarationModeKeepsSubscriptsAsSizes)
{
    g_exprDeclaring = 1;
    // A declaration target may name a number the table has not made yet at depth 0.
    EXPECT_EQ(Int(E().Open(1500).Int(3).Int(4).Close()), 0);
    EXPECT_EQ(g_exprLastVarId, 1500);
    EXPECT_EQ(g_exprSubscriptCount, 2);
    EXPECT_EQ(g_exprSubscripts[0], 3);
    EXPECT_EQ(g_exprSubscripts[1], 4);
    EXPECT_EQ(g_exprTop, 0); // nothing pushed
    // Sizes may be computed from other variables.
    EXPECT_EQ(Int(E().Open(1500).Var(1000).Int(1).Op('+').Close()), 0);
    EXPECT_EQ(g_exprSubscripts[0], 8);
    // A plain variable names itself and pushes nothing.
    Int(E().Var(1006));
    EXPECT_EQ(g_exprLastVarId, 1006);
    EXPECT_EQ(g_exprTop, 0);
    g_exprDeclaring = 0;
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(ExprTest, LabelModeRefusesVariablesWithoutReport)
{
    Expr_InstallOpcodes(0);
    char buffer[EXPR_STRING_BYTES];
    for (const std::string& code : {A("\"L\" + str(i)"), A("grid[0][0]"), A("&i")}) {
        g_exprRefused = 0;
        Expr_EvalString(buffer, Code(code), Length(code));
        EXPECT_EQ(g_exprRefused, 1);
    }
    g_exprRefused = 0;
    std::string constant = A("\"LABEL_\" + \"A\"");
    EXPECT_EQ(Expr_EvalString(buffer, Code(constant), Length(constant)), 7);
    EXPECT_EQ(g_exprRefused, 0);
    Expr_InstallOpcodes(1);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(ExprTest, TypeErrors)
{
    for (const char* text :
         {"\"a\" + 1", "1 + \"a\"", "\"a\" == 1", "1 != \"a\"", "\"a\" < \"b\"", "\"a\" - \"b\"", "\"a\" * 2",
          "\"a\" / 1", "\"a\" % 1", "\"a\" & 1", "\"a\" && 1", "-\"a\""})
        ExpectError(A(text), ERR_EXPR_TYPE);
}

TEST_F(ExprTest, DivisionOverflowIsReportedNotTrapped)
{
    ExpectError(A("-9223372036854775808 / -1"), VM_ERR_DIV_OVERFLOW);
    EXPECT_EQ(g_exprStack[0].i, INT64_MIN);
    EXPECT_EQ(LastReport().text, "整数の割り算の結果が範囲を超えました。\n（-9223372036854775808 ÷ -1）");
    // The remainder is exact (0), and real division has no such case.
    EXPECT_EQ(Int(A("-9223372036854775808 % -1")), 0);
    EXPECT_EQ(Real(A("-9223372036854775808 / -1")), 9223372036854775808.0);
}

TEST_F(ExprTest, MalformedByteCodeIsReported)
{
    const std::string cases[] = {
        E().Item('?'),                   // no handler
        std::string("B\x01", 2),         // item header cut short
        std::string("B\x05\x00\x01", 4), // payload past the end
        E().Item('B'),                   // literal without its bytes
        E().Item('L', "1234567"),
        E().Item('F', "1234"),
        E().Item('H', std::string("\0\x01", 2)), // variable id cut short
        E().Close(),                             // ')' without an open access
        E().Int(1).Op('+'),                      // an operator short of operands
        E().Op('R'),
        E().Op('s'),
        E().Op('i'),
        E().Item('M', "\"abc"), // no closing quote
        E().Item('M', ""),
        E().Item('M', "\"ab\\"), // a backslash eats nothing
    };
    int expected[] = {ERR_EXPR_OPCODE};
    ExpectError(cases[0], expected[0]);
    EXPECT_EQ(LastReport().text, "E900030 式に未定義の命令があります。");
    for (size_t k = 1; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        ExpectError(cases[k], VM_ERR_BYTE_CODE);
    }
    EXPECT_EQ(LastReport().text, "[内部エラー]\n\n式のバイトコードが壊れています。");
}

TEST_F(ExprTest, EveryLimitIsCheckedNotOverflowed)
{
    gamedata::ExprCode full, over;
    for (int k = 0; k < EXPR_STACK; ++k) full.Int(1);
    EXPECT_EQ(Int(full), 1);
    over = full;
    over.Int(1);
    ExpectError(over, VM_ERR_EXPR_LIMIT);
    EXPECT_EQ(LastReport().text,
              "[内部エラー]\n\n式が複雑すぎます。\n（値スタックの上限 1024 を超えました）");

    // 1023 pool strings fit in one evaluation.
    gamedata::ExprCode ok;
    ok.Str("x");
    for (int k = 1; k < EXPR_POOL - 1; ++k) ok.Str("y").Op('+');
    EXPECT_EQ(Str(ok).size(), static_cast<size_t>(EXPR_POOL - 1));
    gamedata::ExprCode tooMany = ok;
    tooMany.Str("z");
    ExpectError(tooMany, VM_ERR_EXPR_LIMIT, EXPR_MODE_STRING_INT);

    MakeInt(1010, {1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(Int(A("$1010[0,0,0,0,0,0,0,0] + 1")), 1);
    ExpectError(A("$1010[0,0,0,0,0,0,0,0,0]"), VM_ERR_EXPR_LIMIT);

    gamedata::ExprCode nested;
    for (int k = 0; k <= EXPR_MAX_NESTING; ++k) nested.Open(1000);
    ExpectError(nested, VM_ERR_EXPR_LIMIT);
}

TEST_F(ExprTest, LongStringsAreCutOnCharacterBoundaries)
{
    std::string half(3000, 'a');
    EXPECT_EQ(Str(E().Str(half).Str(half).Op('+')).size(), 4095u);
    // A double-byte character that would straddle the limit is left out whole.
    std::string odd(4094, 'b');
    std::string joined = Str(E().Str(odd)
                                 .Str("\x82\xA0"
                                      "c")
                                 .Op('+'));
    EXPECT_EQ(joined, odd);
    std::string literal = Str(E().Str(std::string(4094, 'd') + "\x82\xA0"));
    EXPECT_EQ(literal, std::string(4094, 'd'));
    EXPECT_EQ(Str(E().Str(std::string(5000, 'e'))).size(), 4095u);
    EXPECT_TRUE(capture_.reports().empty());

    EXPECT_EQ(Expr_FitLength("ab\x82\xA0", 4, 3), 2u);
    EXPECT_EQ(Expr_FitLength("ab\x82\xA0", 4, 4), 4u);
}

TEST_F(ExprTest, SeparatorItemDoesNothing)
{
    EXPECT_EQ(Int(E().Int(4).Op(',').Int(5).Op('*')), 20);
    EXPECT_TRUE(capture_.reports().empty());
}

} // namespace
