// The variable and string commands (slots 100 and 101), called over instructions built as
// the binder sees them: conversions, substrings and cuts in code page 932 text (mixed
// single- and double-byte, half-width katakana, a lone lead byte at the end), width and
// case, the array resize, insert and delete rules with their quirks, group
// re-initialisation, and what command 101 reports about a variable.
#include "tests/vm/vm_fixture.h"

#include "include/engine_paths.h"
#include "vm/var_commands.h"

#include <cmath>
#include <cstring>

using namespace vmtest;

namespace {

// Variables the tests use.
constexpr uint16_t S = 1000;    // string source
constexpr uint16_t T = 1001;    // string target
constexpr uint16_t N = 1002;    // integer
constexpr uint16_t R = 1003;    // real
constexpr uint16_t A = 1004;    // an array under test
constexpr uint16_t NONE = 1005; // never created

// Parameters of command 100.
enum : uint8_t {
    SOURCE = 0,
    TARGET = 1,
    CUT = 2,
    SUBSTRING = 3,
    START = 4,
    COUNT = 5,
    CONVERT = 6,
    UPPER = 7,
    UPPER932 = 8,
    LOWER = 9,
    LOWER932 = 10,
    FULLWIDTH = 11,
    HALFWIDTH = 12,
    RESIZE = 13,
    INSERT = 14,
    DELETE = 15,
    REINIT = 16,
    INT_GROUP1 = 17,
    REAL_GROUP1 = 21,
    STRING_GROUP1 = 25,
};
// Parameters of command 101.
enum : uint8_t {
    TYPE = 2,
    FIRST_WIDTH = 3,
    DIMS = 4,
    DIM1 = 5,
    LENGTH = 13,
    SEARCH = 14,
    INT_VALUE = 15,
    REAL_VALUE = 16,
    STRING_VALUE = 17,
    FROM = 18,
};

Arg Ref(uint8_t p, uint16_t id)
{
    return {p, 1, E().Ref(id)};
}
Arg Elem(uint8_t p, uint16_t id, int64_t k)
{
    return {p, 1, E().Open(id).Int(k).Close()};
}
Arg Num(uint8_t p, int64_t v, uint8_t op = ARG_OP_SET)
{
    return {p, 1, E().Int(v), op};
}
Arg Flag(uint8_t p)
{
    return Num(p, 1);
}
Arg Text(uint8_t p, const std::string& text)
{
    return {p, 3, E().Str(text)};
}

class VarCommandTest : public VmTest {
protected:
    VarCommandTest()
    {
        const auto texts = gamedata::DefaultErrorTexts();
        std::string kve = gamedata::ErrorTextTable(texts);
        Err_SetTextImage(Image(kve), kve.size());
        MakeString(S);
        MakeString(T);
        MakeInt(N);
        MakeReal(R);
    }

    struct Outcome {
        int result;
        int code; // of the last report the call made, 0 for none
    };
    Outcome Run(CmdHandler handler, const std::vector<Arg>& args)
    {
        const size_t before = capture_.reports().size();
        SetInstruction(args);
        const int result = handler();
        const int code = capture_.reports().size() > before ? LastReport().code : 0;
        g_stopFlag = 0;
        return {result, code};
    }
    Outcome Op(const std::vector<Arg>& args) { return Run(Cmd_VariableOperation, args); }
    Outcome Info(const std::vector<Arg>& args) { return Run(Cmd_VariableInfo, args); }

    static std::string TextOf(int32_t v, int64_t e = 0)
    {
        const char* text = Var_GetString(v, e);
        return text ? text : "<null>";
    }
    static void SetText(int32_t v, const std::string& text, int64_t e = 0)
    {
        ASSERT_EQ(Var_SetStringBytes(v, e, text.data(), text.size()), 0);
    }
    static std::vector<int64_t> Ints(int32_t v)
    {
        std::vector<int64_t> values;
        for (int64_t k = 0; k < Var_Record(v)->count; ++k) values.push_back(Var_GetInt(v, k));
        return values;
    }
    static std::vector<std::string> Texts(int32_t v)
    {
        std::vector<std::string> values;
        for (int64_t k = 0; k < Var_Record(v)->count; ++k) values.push_back(TextOf(v, k));
        return values;
    }
    void MakeInts(int32_t v, const std::vector<int64_t>& values)
    {
        MakeInt(v, {static_cast<int32_t>(values.size())});
        for (size_t k = 0; k < values.size(); ++k) Var_SetInt(v, static_cast<int64_t>(k), values[k]);
    }
    void MakeTexts(int32_t v, const std::vector<std::string>& values)
    {
        MakeString(v, {static_cast<int32_t>(values.size())});
        for (size_t k = 0; k < values.size(); ++k) SetText(v, values[k], static_cast<int64_t>(k));
    }
};

TEST_F(VarCommandTest, TextToNumbers)
{
    const struct {
        const char* text;
        int code;       // reported, or 0
        int64_t asInt;  // into an integer target
        double asReal;  // into a real target
        bool unchanged; // the target keeps its value (failed without a report)
    } cases[] = {
        {"0x10", 0, 16, 16.0, false},
        {"0xffffffffffffffff", 0, -1, -1.0, false},
        {"3.9", 0, 3, 3.9, false},
        {"-3.9", 0, -3, -3.9, false},
        {"-12", 0, -12, -12.0, false},
        {"", 0, 0, 0.0, false},
        {"99999999999999999999", 0, INT64_MAX, 9223372036854775807.0, false},
        {"1e5", ERR_NOT_A_NUMBER, 0, 0.0, true},
        {" 1", ERR_NOT_A_NUMBER, 0, 0.0, true},
        {"１", ERR_NOT_A_NUMBER, 0, 0.0, true},
        {"ｱ", ERR_NOT_A_NUMBER, 0, 0.0, true},
        // "0x" without a digit is 0, as an empty text is, and the script goes on.
        {"0x", 0, 0, 0.0, false},
        {"0xg", 0, 0, 0.0, false},
        {"0x 5", 0, 0, 0.0, false},
        {"0x12345678901234567", 0, 0, 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetText(S, c.text);
        Var_SetInt(N, 0, 777);
        Var_SetReal(R, 0, 7.5);
        Outcome toInt = Op({Ref(SOURCE, S), Ref(TARGET, N), Flag(CONVERT)});
        Outcome toReal = Op({Ref(SOURCE, S), Ref(TARGET, R), Flag(CONVERT)});
        EXPECT_EQ(toInt.code, c.code);
        EXPECT_EQ(toReal.code, c.code);
        EXPECT_EQ(toInt.result, c.unchanged ? -1 : 0);
        EXPECT_EQ(Var_GetInt(N, 0), c.unchanged ? 777 : c.asInt);
        EXPECT_EQ(Var_GetReal(R, 0), c.unchanged ? 7.5 : c.asReal);
    }
}

TEST_F(VarCommandTest, NumbersToTextAndRefusedPairs)
{
    const struct {
        int64_t i;
        const char* text;
    } ints[] = {{-42, "-42"}, {0, "0"}, {INT64_MIN, "-9223372036854775808"}};
    for (const auto& c : ints) {
        Var_SetInt(N, 0, c.i);
        EXPECT_EQ(Op({Ref(SOURCE, N), Ref(TARGET, T), Flag(CONVERT)}).result, 0);
        EXPECT_EQ(TextOf(T), c.text);
    }
    const struct {
        double d;
        const char* text;
    } reals[] = {{1.5, "1.500000"}, {-0.0000004, "-0.000000"}, {1e20, "100000000000000000000.000000"}};
    for (const auto& c : reals) {
        Var_SetReal(R, 0, c.d);
        EXPECT_EQ(Op({Ref(SOURCE, R), Ref(TARGET, T), Flag(CONVERT)}).result, 0);
        EXPECT_EQ(TextOf(T), c.text);
    }
    // An element of an array names where the text goes.
    MakeString(A, {3});
    Var_SetInt(N, 0, 5);
    EXPECT_EQ(Op({Ref(SOURCE, N), Elem(TARGET, A, 2), Flag(CONVERT)}).result, 0);
    EXPECT_EQ(Texts(A), (std::vector<std::string>{"", "", "5"}));

    // Number to number and text to text have nothing to convert.
    const struct {
        uint16_t source, target;
    } refused[] = {{N, N}, {N, R}, {R, N}, {R, R}, {S, T}, {NONE, N}};
    for (const auto& c : refused)
        EXPECT_EQ(Op({Ref(SOURCE, c.source), Ref(TARGET, c.target), Flag(CONVERT)}).code,
                  ERR_CONVERT_SAME_KIND)
            << c.source << " to " << c.target;
    EXPECT_EQ(LastReport().fatal, 1);
    // A source never created gives nothing to a text target.
    SetText(T, "kept");
    EXPECT_EQ(Op({Ref(SOURCE, NONE), Ref(TARGET, T), Flag(CONVERT)}).result, 0);
    EXPECT_EQ(TextOf(T), "kept");
}

TEST_F(VarCommandTest, SubstringsAndCutsByCharacter)
{
    const std::string lone = std::string("ab") + '\x82'; // a lead byte at the end
    const struct {
        std::string text;
        int64_t start, count;
        const char* substring; // or null when it fails
        const char* cut;
        int substringError, cutError;
    } cases[] = {
        {"あいうえお", 2, 3, "いうえ", "あお", 0, 0},
        {"あいうえお", 6, 0, nullptr, nullptr, ERR_SUBSTRING_START, ERR_CUT_START},
        {"あいうえお", 5, 2, nullptr, nullptr, ERR_SUBSTRING_COUNT, ERR_CUT_COUNT},
        {"あいうえお", 5, 1, "お", "あいうえ", 0, 0},
        {"ab", 1, 1, "a", "b", 0, 0},
        {"ab", 0, 1, "a", "b", 0, 0},  // a start of 1 or less starts at the beginning
        {"ab", -9, 0, "", "ab", 0, 0}, // no characters taken
        {"aあｱbｲ", 2, 3, "あｱb", "aｲ", 0, 0},
        // Half-width katakana are characters of one byte each, as the author sees them on
        // screen (the paths' lead-byte table would pair them with the next byte).
        {"ｱｲｳｴｵ", 2, 2, "ｲｳ", "ｱｴｵ", 0, 0},
        {"ｶﾞｷﾞ", 3, 2, "ｷﾞ", "ｶﾞ", 0, 0},
        {lone, 3, 1, "\x82", "ab", 0, 0},
        {lone, 4, 0, nullptr, nullptr, ERR_SUBSTRING_START, ERR_CUT_START},
        {lone, 3, 2, nullptr, nullptr, ERR_SUBSTRING_COUNT, ERR_CUT_COUNT},
        {"", 1, 0, "", "", 0, 0},
        {"", 1, 1, nullptr, nullptr, ERR_SUBSTRING_COUNT, ERR_CUT_COUNT},
        {"", 2, 0, nullptr, nullptr, ERR_SUBSTRING_START, ERR_CUT_START},
        {"abc", 2, INT64_MAX, nullptr, nullptr, ERR_SUBSTRING_COUNT, ERR_CUT_COUNT},
        {"abc", INT64_MAX, 0, nullptr, nullptr, ERR_SUBSTRING_START, ERR_CUT_START},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " from " << c.start << " count " << c.count);
        SetText(S, c.text);
        SetText(T, "old");
        Outcome sub =
            Op({Ref(SOURCE, S), Ref(TARGET, T), Flag(SUBSTRING), Num(START, c.start), Num(COUNT, c.count)});
        EXPECT_EQ(sub.code, c.substringError);
        EXPECT_EQ(TextOf(T), c.substring ? c.substring : "old");
        SetText(T, "old");
        Outcome cut =
            Op({Ref(SOURCE, S), Ref(TARGET, T), Flag(CUT), Num(START, c.start), Num(COUNT, c.count)});
        EXPECT_EQ(cut.code, c.cutError);
        EXPECT_EQ(TextOf(T), c.cut ? c.cut : "old");
        EXPECT_EQ(TextOf(S), c.text);
    }
    // Without a target the result goes back into the source.
    SetText(S, "あいうえお");
    EXPECT_EQ(Op({Ref(SOURCE, S), Flag(SUBSTRING), Num(START, 2), Num(COUNT, 2)}).result, 0);
    EXPECT_EQ(TextOf(S), "いう");
    EXPECT_EQ(Op({Ref(SOURCE, S), Flag(CUT), Num(START, 1), Num(COUNT, 1)}).result, 0);
    EXPECT_EQ(TextOf(S), "う");
    // Absent start and count: from the first character, none taken.
    EXPECT_EQ(Op({Ref(SOURCE, S), Ref(TARGET, T), Flag(SUBSTRING)}).result, 0);
    EXPECT_EQ(TextOf(T), "");
    // Both ends must hold text.
    EXPECT_EQ(Op({Ref(SOURCE, N), Ref(TARGET, T), Flag(SUBSTRING)}).code, ERR_NOT_STRING_VARIABLE);
    EXPECT_EQ(Op({Ref(SOURCE, S), Ref(TARGET, N), Flag(CUT)}).code, ERR_NOT_STRING_VARIABLE);
    EXPECT_EQ(Op({Ref(SOURCE, NONE), Flag(CUT)}).code, ERR_NOT_STRING_VARIABLE);
}

TEST_F(VarCommandTest, WidthAndCase)
{
    const struct {
        uint8_t selector;
        const char* text;
        const char* result;
    } cases[] = {
        {FULLWIDTH, "abc ｶﾞ123漢", "ａｂｃ　カ゛１２３漢"},
        {FULLWIDTH, "ｱ\x82", "ア\x82"},
        {HALFWIDTH, "ＡＢＣ　カ゛ガ！", "ABC ｶﾞガ!"},
        {UPPER, "abcあｚｱa", "ABCあｚｱA"},
        {UPPER932, "abcａｂαβабё", "ABCＡＢΑΒАБЁ"},
        {LOWER, "ABCＡΩｱA", "abcＡΩｱa"},
        {LOWER932, "ABＡΩЯЁ", "abａωяё"},
        {UPPER, "Ｂb", "ＢB"}, // the trail byte of Ｂ is the letter a
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetText(S, c.text);
        EXPECT_EQ(Op({Ref(SOURCE, S), Ref(TARGET, T), Flag(c.selector)}).result, 0);
        EXPECT_EQ(TextOf(T), c.result);
        EXPECT_EQ(TextOf(S), c.text);
    }
    // Several run in their fixed order (width, then case), each from the source: the last
    // one's result stays.
    SetText(S, "aＢ");
    EXPECT_EQ(Op({Ref(SOURCE, S), Ref(TARGET, T), Flag(LOWER932), Flag(FULLWIDTH), Flag(UPPER)}).result, 0);
    EXPECT_EQ(TextOf(T), "aｂ");

    // A full-width result is cut at 4095 bytes, between characters.
    SetText(S, std::string(3000, 'a'));
    EXPECT_EQ(Op({Ref(SOURCE, S), Ref(TARGET, T), Flag(FULLWIDTH)}).result, 0);
    std::string expected;
    for (int k = 0; k < 2047; ++k) expected += "ａ";
    EXPECT_EQ(TextOf(T), expected);

    // Text operations need texts on both ends; without a target it is variable 0.
    for (uint8_t selector : {FULLWIDTH, HALFWIDTH, UPPER, UPPER932, LOWER, LOWER932}) {
        EXPECT_EQ(Op({Ref(SOURCE, N), Ref(TARGET, T), Flag(selector)}).code, ERR_NOT_STRING_VARIABLE);
        EXPECT_EQ(Op({Ref(SOURCE, S), Flag(selector)}).code, ERR_NOT_STRING_VARIABLE);
    }
}

TEST_F(VarCommandTest, ResizeByOperator)
{
    MakeInts(A, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(Op({Ref(SOURCE, A), Num(RESIZE, 5, ARG_OP_ADD)}).result, 0);
    EXPECT_EQ(Ints(A), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Var_Record(A)->dims[0], 15);

    const struct {
        int64_t value;
        uint8_t op;
        int64_t size; // after; 0: the box "invalid size"
    } steps[] =
        {
            {2, ARG_OP_DIV, 7}, {0, ARG_OP_DIV, 7}, {3, ARG_OP_MUL, 21}, {20, ARG_OP_SUB, 1},
            {4, ARG_OP_SET, 4}, {4, ARG_OP_SUB, 0}, {0, ARG_OP_SET, 0},  {-1, ARG_OP_MUL, 0},
            {9, ARG_OP_MOD, 4}, // an operator resizing does not know keeps the size
        };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "op " << int(s.op) << " value " << s.value);
        const size_t boxes = capture_.boxes().size();
        const int64_t before = Var_Record(A)->count;
        Outcome o = Op({Ref(SOURCE, A), Num(RESIZE, s.value, s.op)});
        EXPECT_EQ(o.code, 0);
        if (s.size == 0) {
            EXPECT_EQ(o.result, -1);
            ASSERT_EQ(capture_.boxes().size(), boxes + 1);
            EXPECT_EQ(capture_.boxes().back().text,
                      reinterpret_cast<const char*>(u8"変更後の配列サイズが不正です。"));
            EXPECT_EQ(Var_Record(A)->count, before);
        } else {
            EXPECT_EQ(o.result, 0);
            EXPECT_EQ(capture_.boxes().size(), boxes);
            EXPECT_EQ(Var_Record(A)->count, s.size);
        }
    }
    EXPECT_EQ(Ints(A), (std::vector<int64_t>{1, 0, 0, 0}));
    EXPECT_EQ(g_stopFlag.load(), 0);

    // Past the element limit: refused, unchanged, whatever the arithmetic would wrap to.
    for (const auto& big : {std::pair<int64_t, uint8_t>{4000001, ARG_OP_SET},
                            {INT64_MAX, ARG_OP_ADD},
                            {INT64_MAX / 2, ARG_OP_MUL},
                            {INT64_MIN, ARG_OP_SUB}}) {
        EXPECT_EQ(Op({Ref(SOURCE, A), Num(RESIZE, big.first, big.second)}).code, ERR_VAR_TOO_LARGE);
        EXPECT_EQ(Ints(A), (std::vector<int64_t>{1, 0, 0, 0}));
    }
    EXPECT_EQ(Op({Ref(SOURCE, A), Num(RESIZE, 4000000)}).result, 0);
    EXPECT_EQ(Var_Record(A)->count, 4000000);
    EXPECT_EQ(Var_GetInt(A, 3999999), 0);
}

TEST_F(VarCommandTest, ResizeKeepsTextsAndReals)
{
    MakeTexts(A, {"a", "あ", "c", "d", "e"});
    EXPECT_EQ(Op({Ref(SOURCE, A), Num(RESIZE, 3)}).result, 0);
    EXPECT_EQ(Texts(A), (std::vector<std::string>{"a", "あ", "c"}));
    EXPECT_EQ(Var_Record(A)->stringCount, 3);
    EXPECT_EQ(Op({Ref(SOURCE, A), Num(RESIZE, 2, ARG_OP_ADD)}).result, 0);
    EXPECT_EQ(Texts(A), (std::vector<std::string>{"a", "あ", "c", "", ""}));
    SetText(A, "grown", 4);
    EXPECT_EQ(TextOf(A, 4), "grown");

    MakeReal(R, {2}, 2.5);
    EXPECT_EQ(Op({Ref(SOURCE, R), Num(RESIZE, 2, ARG_OP_MUL)}).result, 0);
    EXPECT_EQ(Var_Record(R)->count, 4);
    EXPECT_EQ(Var_GetReal(R, 1), 2.5);
    EXPECT_EQ(Var_GetReal(R, 3), 0.0);

    // Only one dimension: a box, not an error, and the variable as it was.
    MakeInt(A, {2, 3});
    MakeInt(N);
    for (uint16_t v : {A, N}) {
        Outcome o = Op({Ref(SOURCE, v), Num(RESIZE, 9)});
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(capture_.boxes().back().caption, "");
        EXPECT_EQ(capture_.boxes().back().text,
                  reinterpret_cast<const char*>(
                      u8"配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。"));
    }
    EXPECT_EQ(Var_Record(A)->count, 6);
    EXPECT_EQ(g_stopFlag.load(), 0);
    // Declared with one dimension but never created: nothing to resize.
    SetDims(NONE, {3});
    EXPECT_EQ(Op({Ref(SOURCE, NONE), Num(RESIZE, 9)}).result, 0);
    EXPECT_EQ(Var_Record(NONE)->type, VAR_NONE);
}

TEST_F(VarCommandTest, InsertAndDelete)
{
    const struct {
        uint8_t op;
        int64_t index;
        std::vector<int64_t> after;
    } cases[] = {
        {INSERT, 0, {0, 1, 2}},  {INSERT, 1, {1, 0, 2}},  {INSERT, 2, {1, 2, 0}},
        {INSERT, 3, {1, 2, 0}}, // at or past the end the last element is cleared
        {INSERT, 99, {1, 2, 0}}, {INSERT, -1, {1, 2, 3}}, {DELETE, 0, {2, 3, 0}},
        {DELETE, 1, {1, 3, 0}},  {DELETE, 2, {1, 2, 0}},  {DELETE, 3, {1, 2, 3}},
        {DELETE, -1, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.op == INSERT ? "insert " : "delete ") << c.index);
        MakeInts(A, {1, 2, 3});
        EXPECT_EQ(Op({Ref(SOURCE, A), Num(c.op, c.index)}).result, 0);
        EXPECT_EQ(Ints(A), c.after);
    }

    // Texts move with their buffers; the opened or freed element is empty.
    MakeTexts(A, {"a", "あ", "c"});
    const char* moved = Var_GetString(A, 1);
    EXPECT_EQ(Op({Ref(SOURCE, A), Num(INSERT, 1)}).result, 0);
    EXPECT_EQ(Texts(A), (std::vector<std::string>{"a", "", "あ"}));
    EXPECT_EQ(Var_GetString(A, 2), moved);
    EXPECT_EQ(Op({Ref(SOURCE, A), Num(DELETE, 0)}).result, 0);
    EXPECT_EQ(Texts(A), (std::vector<std::string>{"", "あ", ""}));
    SetText(A, "written", 2);
    EXPECT_EQ(Texts(A), (std::vector<std::string>{"", "あ", "written"}));

    MakeReal(R, {3}, 1.5);
    Var_SetReal(R, 0, -1.0);
    EXPECT_EQ(Op({Ref(SOURCE, R), Num(DELETE, 0)}).result, 0);
    EXPECT_EQ(Var_GetReal(R, 0), 1.5);
    EXPECT_EQ(Var_GetReal(R, 2), 0.0);

    // Both in one instruction: insert first, then delete.
    MakeInts(A, {1, 2, 3, 4});
    EXPECT_EQ(Op({Ref(SOURCE, A), Num(DELETE, 0), Num(INSERT, 2)}).result, 0);
    EXPECT_EQ(Ints(A), (std::vector<int64_t>{2, 0, 3, 0}));

    MakeInt(A, {2, 2});
    EXPECT_EQ(Op({Ref(SOURCE, A), Num(INSERT, 0)}).result, -1);
    EXPECT_EQ(capture_.boxes().back().text,
              reinterpret_cast<const char*>(
                  u8"配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。"));
    EXPECT_EQ(Op({Ref(SOURCE, A), Num(DELETE, 0)}).result, -1);
    EXPECT_EQ(capture_.boxes().back().text,
              reinterpret_cast<const char*>(
                  u8"配列削除処理をしようとしましたが、この変数は１次元配列ではありません。"));
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(VarCommandTest, ReinitialisesSelectedGroups)
{
    using gamedata::VarDef;
    const std::vector<VarDef> defs = {
        {.number = 1100, .type = gamedata::TYPE_INT, .intValue = 1, .group = 1},
        {.number = 1101, .type = gamedata::TYPE_INT, .intValue = 2, .group = 2},
        {.number = 1102, .type = gamedata::TYPE_REAL, .realValue = 3.5, .group = 1},
        {.number = 1103,
         .type = gamedata::TYPE_STRING,
         .stringExpr = gamedata::AssembleExpr("\"s\""),
         .group = 2},
        {.number = 1104, .type = gamedata::TYPE_INT, .intValue = 5, .group = 0}, // no group: always
        {.number = 1105, .type = gamedata::TYPE_INT, .intValue = 6, .scope = gamedata::SCOPE_GLOBAL_ALSO},
        {.number = 1106, .type = gamedata::TYPE_INT, .intValue = 7, .scope = gamedata::SCOPE_LOCAL},
        {.number = 1107, .type = gamedata::TYPE_INT, .dims = {3}, .intValue = 8, .group = 4},
    };
    std::string kvv = gamedata::VarDefinitionsFile(defs);
    ASSERT_EQ(Var_ParseDefinitions(Image(kvv), kvv.size()), 0);
    ASSERT_EQ(Var_InitFromDefinitions(-1), 0);
    MakeInt(1106); // the local, as its script's first load would make it
    auto scribble = [] {
        for (int32_t v : {1100, 1101, 1104, 1105, 1106}) Var_SetInt(v, 0, -1);
        Var_SetReal(1102, 0, -1.0);
        Var_SetString(1103, 0, "changed");
        Var_SetInt(1107, 2, -1);
    };
    scribble();
    // Integer group 1 and string group 2 (parameter 26 is the second string group).
    EXPECT_EQ(Op({Flag(REINIT), Flag(INT_GROUP1), Flag(STRING_GROUP1 + 1)}).result, 0);
    EXPECT_EQ(Var_GetInt(1100, 0), 1);
    EXPECT_EQ(Var_GetInt(1101, 0), -1);
    EXPECT_EQ(Var_GetReal(1102, 0), -1.0);
    EXPECT_EQ(TextOf(1103), "s");
    EXPECT_EQ(Var_GetInt(1104, 0), 5);
    EXPECT_EQ(Var_GetInt(1105, 0), -1); // scope 3 is set once at start-up
    EXPECT_EQ(Var_GetInt(1106, 0), -1); // locals are not re-initialised
    EXPECT_EQ(Var_GetInt(1107, 2), -1);

    scribble();
    EXPECT_EQ(Op({Flag(REINIT), Flag(REAL_GROUP1), Flag(INT_GROUP1 + 3)}).result, 0);
    EXPECT_EQ(Var_GetInt(1100, 0), -1);
    EXPECT_EQ(Var_GetReal(1102, 0), 3.5);
    EXPECT_EQ(Ints(1107), (std::vector<int64_t>{8, 8, 8}));
    // A group parameter without the re-initialisation selector does nothing.
    scribble();
    EXPECT_EQ(Op({Flag(INT_GROUP1)}).result, 0);
    EXPECT_EQ(Var_GetInt(1100, 0), -1);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(VarCommandTest, VariableInfo)
{
    MakeInt(A, {3, 4});
    SetText(S, "aあb");
    const struct {
        std::vector<Arg> args;
        int64_t value;
    } cases[] = {
        {{Ref(SOURCE, N), Flag(TYPE)}, 1},
        {{Ref(SOURCE, R), Flag(TYPE)}, 2},
        {{Ref(SOURCE, S), Flag(TYPE)}, 3},
        {{Ref(SOURCE, NONE), Flag(TYPE)}, 0},
        {{Ref(SOURCE, A), Flag(DIMS)}, 2},
        {{Ref(SOURCE, N), Flag(DIMS)}, 0},
        {{Ref(SOURCE, A), Flag(DIM1)}, 3},
        {{Ref(SOURCE, A), Flag(DIM1 + 1)}, 4},
        {{Ref(SOURCE, A), Flag(DIM1 + 2)}, 0},
        {{Ref(SOURCE, A), Flag(DIM1 + 7)}, 0},
        {{Ref(SOURCE, S), Flag(LENGTH)}, 3},
        {{Ref(SOURCE, S), Flag(FIRST_WIDTH)}, 1},
        // The first selector in the command's order decides.
        {{Ref(SOURCE, S), Flag(LENGTH), Flag(TYPE)}, 3},
        {{Ref(SOURCE, A), Flag(DIM1 + 1), Flag(DIMS)}, 2},
    };
    for (const auto& c : cases) {
        Var_SetInt(N, 0, -99);
        std::vector<Arg> args = c.args;
        args.push_back(Ref(TARGET, N));
        EXPECT_EQ(Info(args).result, 0);
        EXPECT_EQ(Var_GetInt(N, 0), c.value) << "case " << (&c - cases);
    }
    EXPECT_TRUE(capture_.reports().empty());

    const struct {
        std::string text;
        int64_t width, length;
    } texts[] = {
        {"あ", 2, 1},     {"ｱｲｳ", 1, 3}, {"aあb", 1, 3}, {"ｶﾞ", 1, 2}, {std::string("\x82"), 1, 1},
        {"あ\x82", 2, 2},
    };
    for (const auto& t : texts) {
        SetText(S, t.text);
        Info({Ref(SOURCE, S), Ref(TARGET, N), Flag(FIRST_WIDTH)});
        EXPECT_EQ(Var_GetInt(N, 0), t.width) << t.text;
        Info({Ref(SOURCE, S), Ref(TARGET, N), Flag(LENGTH)});
        EXPECT_EQ(Var_GetInt(N, 0), t.length) << t.text;
    }
    // Into a real target as a number; into a text target refused; out of range nothing.
    SetText(S, "あ");
    EXPECT_EQ(Info({Ref(SOURCE, S), Ref(TARGET, R), Flag(FIRST_WIDTH)}).result, 0);
    EXPECT_EQ(Var_GetReal(R, 0), 2.0);
    EXPECT_EQ(Info({Ref(SOURCE, S), Ref(TARGET, T), Flag(FIRST_WIDTH)}).code, ERR_VAR_TYPE);
    MakeInt(A, {2});
    EXPECT_EQ(Info({Ref(SOURCE, S), Elem(TARGET, A, 1), Flag(FIRST_WIDTH)}).result, 0);
    EXPECT_EQ(Ints(A), (std::vector<int64_t>{0, 2}));

    // An empty text has no first character: the report names the command and parameter.
    SetText(S, "");
    EXPECT_EQ(Info({Ref(SOURCE, S), Ref(TARGET, N), Flag(FIRST_WIDTH)}).code, ERR_TEXT_EMPTY);
    EXPECT_EQ(LastReport().text, "E101450 [VariableInfo]の[charwidth]の文字列が空です。");
    EXPECT_EQ(Info({Ref(SOURCE, N), Ref(TARGET, N), Flag(LENGTH)}).code, ERR_NOT_STRING_VARIABLE);
    EXPECT_EQ(Info({Ref(SOURCE, R), Ref(TARGET, N), Flag(FIRST_WIDTH)}).code, ERR_NOT_STRING_VARIABLE);
}

TEST_F(VarCommandTest, SearchOneDimensionalArrays)
{
    MakeInts(A, {5, 7, 5});
    const struct {
        std::vector<Arg> args;
        int64_t found;
    } ints[] = {
        {{Num(INT_VALUE, 5)}, 0},
        {{Num(INT_VALUE, 5), Num(FROM, 1)}, 2},
        {{Num(INT_VALUE, 9)}, -1},
        {{Num(INT_VALUE, 7), Num(FROM, -3)}, 1}, // a start before the array starts at 0
        {{Num(INT_VALUE, 5), Num(FROM, 3)}, -1},
        {{Num(INT_VALUE, 5), Num(FROM, INT64_MAX)}, -1},
        {{}, -1}, // no value: 0, which the array lacks
    };
    for (const auto& c : ints) {
        std::vector<Arg> args = {Ref(SOURCE, A), Ref(TARGET, N), Flag(SEARCH)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Info(args).result, 0);
        EXPECT_EQ(Var_GetInt(N, 0), c.found) << "case " << (&c - ints);
    }

    MakeReal(R, {3}, 0.5);
    Var_SetReal(R, 2, 2.0);
    Info({Ref(SOURCE, R), Ref(TARGET, N), Flag(SEARCH), Num(REAL_VALUE, 2)});
    EXPECT_EQ(Var_GetInt(N, 0), 2);

    MakeTexts(T, {"x", "あ", "ｱ"});
    Info({Ref(SOURCE, T), Ref(TARGET, N), Flag(SEARCH), Text(STRING_VALUE, "ｱ")});
    EXPECT_EQ(Var_GetInt(N, 0), 2);
    Info({Ref(SOURCE, T), Ref(TARGET, N), Flag(SEARCH), Text(STRING_VALUE, "あい")});
    EXPECT_EQ(Var_GetInt(N, 0), -1);

    Info({Ref(SOURCE, NONE), Ref(TARGET, N), Flag(SEARCH), Num(INT_VALUE, 0)});
    EXPECT_EQ(Var_GetInt(N, 0), 0);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(VarCommandTest, SystemVariablesAreReadThroughTheirReaders)
{
    // The text a system variable holds is measured like any other string.
    MakeString(96); // the game folder
    char saved[sizeof g_exeFolder];
    std::memcpy(saved, g_exeFolder, sizeof saved);
    std::strcpy(g_exeFolder, "/games/ゲーム/");
    EXPECT_EQ(Info({Ref(SOURCE, 96), Ref(TARGET, N), Flag(LENGTH)}).code, 0);
    EXPECT_EQ(Var_GetInt(N, 0), 11); // characters, not bytes
    std::memcpy(g_exeFolder, saved, sizeof saved);
}

} // namespace
