// The math commands (slots 61 and 62): every function with known values, the arithmetic
// each evaluates its operands in, random ranges at their edges and a seeded sequence, the
// checksum, and the projected position on each of its paths with hand-computed results.
#include "tests/vm/vm_fixture.h"

#include "foundation/rand.h"
#include "vm/math_commands.h"

#include <cmath>
#include <map>
#include <set>

using namespace vmtest;

namespace {

constexpr uint16_t INT_TARGET = 1000;
constexpr uint16_t REAL_TARGET = 1001;
constexpr uint16_t TEXT_TARGET = 1002;
constexpr uint16_t INTS = 1003;  // command 62's integer parameters
constexpr uint16_t REALS = 1004; // and its real ones

enum : uint8_t { TARGET = 0, X = 1, Y = 2, TEXT = 3 };
enum : uint8_t {
    SIN = 4,
    ASIN = 5,
    SINH = 6,
    COS = 7,
    ACOS = 8,
    COSH = 9,
    TAN = 10,
    ATAN = 11,
    ATAN2 = 12,
    TANH = 13,
    SQRT = 14,
    ABS = 15,
    EXP = 16,
    LOG = 17,
    LOG10 = 18,
    POW = 19,
    RANDOM = 20,
    CRC = 21,
};
constexpr uint8_t TYPE_INT = 1, TYPE_REAL = 2, TYPE_TEXT = 3;

class MathCommandTest : public VmTest {
protected:
    MathCommandTest()
    {
        MakeInt(INT_TARGET);
        MakeReal(REAL_TARGET);
        MakeString(TEXT_TARGET);
    }

    // Runs command 61 with the target, the selector and the operands; the code reported or 0.
    int Math(uint16_t target, uint8_t selector, std::vector<Arg> operands)
    {
        std::vector<Arg> args = {{TARGET, 1, E().Ref(target)}, {selector, 1, E().Int(1)}};
        args.insert(args.end(), operands.begin(), operands.end());
        SetInstruction(args);
        const size_t before = capture_.reports().size();
        const int result = Cmd_MathFunction();
        const int code = capture_.reports().size() > before ? LastReport().code : 0;
        EXPECT_EQ(result, code ? -1 : 0);
        g_stopFlag = 0;
        return code;
    }
    double RealOf(uint8_t selector, std::vector<Arg> operands)
    {
        Var_SetReal(REAL_TARGET, 0, -12345.0);
        EXPECT_EQ(Math(REAL_TARGET, selector, std::move(operands)), 0);
        return Var_GetReal(REAL_TARGET, 0);
    }
    int64_t IntOf(uint8_t selector, std::vector<Arg> operands)
    {
        Var_SetInt(INT_TARGET, 0, -12345);
        EXPECT_EQ(Math(INT_TARGET, selector, std::move(operands)), 0);
        return Var_GetInt(INT_TARGET, 0);
    }
};

Arg Operand(uint8_t p, const std::string& expression, uint8_t type)
{
    std::string error;
    std::string code = gamedata::AssembleExpr(expression, {}, &error);
    EXPECT_EQ(error, "") << expression;
    return {p, type, code};
}
Arg IntX(const std::string& e)
{
    return Operand(X, e, TYPE_INT);
}
Arg RealX(const std::string& e)
{
    return Operand(X, e, TYPE_REAL);
}

TEST_F(MathCommandTest, FunctionsAndTheirArithmetic)
{
    const double pi = 3.141592653589793;
    const struct {
        uint8_t selector;
        std::vector<Arg> operands;
        double expected;
    } cases[] = {
        {SQRT, {IntX("2")}, 1.4142135623730951},
        {POW, {IntX("2"), Operand(Y, "10", TYPE_INT)}, 1024.0},
        {ATAN2, {IntX("1"), Operand(Y, "1", TYPE_INT)}, pi / 4},
        {ATAN2, {IntX("1"), Operand(Y, "-1", TYPE_INT)}, 3 * pi / 4},
        // Sine and cosine take x in real arithmetic whatever its type; the others in its own.
        {SIN, {IntX("1 / 2")}, 0.479425538604203},
        {COS, {IntX("1 / 2")}, 0.8775825618903728},
        {TAN, {IntX("1 / 2")}, 0.0},
        {TAN, {RealX("1 / 2")}, 0.5463024898437905},
        {ASIN, {IntX("1")}, pi / 2},
        {ACOS, {IntX("1")}, 0.0},
        {SINH, {IntX("1")}, 1.1752011936438014},
        {COSH, {IntX("1")}, 1.5430806348152437},
        {TANH, {IntX("1")}, 0.7615941559557649},
        {ATAN, {IntX("1")}, pi / 4},
        {EXP, {IntX("1")}, 2.718281828459045},
        {LOG, {IntX("10")}, 2.302585092994046},
        {LOG10, {IntX("1000")}, 3.0},
        {POW, {IntX("2"), Operand(Y, "0.5", TYPE_REAL)}, 1.4142135623730951},
        {POW, {IntX("2"), Operand(Y, "1 / 2", TYPE_INT)}, 1.0},
        {SQRT, {Operand(X, "\"9\"", TYPE_TEXT)}, 0.0}, // a text operand is no number
        {SQRT, {}, 0.0},                               // an absent operand is 0
        // The first selector in the table's order decides.
        {SQRT, {IntX("1"), {SIN, 1, E().Int(1)}}, 0.8414709848078965},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selector " << int(c.selector) << " case " << (&c - cases));
        EXPECT_DOUBLE_EQ(RealOf(c.selector, c.operands), c.expected);
    }
    // Into an integer target, truncated toward zero.
    EXPECT_EQ(IntOf(SQRT, {IntX("2")}), 1);
    EXPECT_EQ(IntOf(LOG, {IntX("1")}), 0);
    EXPECT_EQ(IntOf(EXP, {IntX("-1")}), 0);
    EXPECT_EQ(IntOf(POW, {IntX("-2"), Operand(Y, "3", TYPE_INT)}), -8);
    // Outside a function's domain: what the C library gives.
    EXPECT_TRUE(std::isnan(RealOf(ASIN, {IntX("2")})));
    EXPECT_TRUE(std::isnan(RealOf(LOG, {IntX("-1")})));
    EXPECT_EQ(RealOf(LOG, {IntX("0")}), -HUGE_VAL);
    EXPECT_EQ(IntOf(ASIN, {IntX("2")}), INT64_MIN);

    // No selector: nothing; a text target is refused.
    Var_SetReal(REAL_TARGET, 0, 7.0);
    SetInstruction({{TARGET, 1, E().Ref(REAL_TARGET)}, IntX("2")});
    EXPECT_EQ(Cmd_MathFunction(), 0);
    EXPECT_EQ(Var_GetReal(REAL_TARGET, 0), 7.0);
    EXPECT_EQ(Math(TEXT_TARGET, SQRT, {IntX("2")}), ERR_VAR_TYPE);
    EXPECT_EQ(Math(TEXT_TARGET, RANDOM, {IntX("2")}), ERR_VAR_TYPE);
}

TEST_F(MathCommandTest, AbsoluteValueByOperandType)
{
    EXPECT_EQ(IntOf(ABS, {IntX("-7")}), 7);
    EXPECT_EQ(IntOf(ABS, {IntX("7")}), 7);
    EXPECT_EQ(RealOf(ABS, {RealX("-2.5")}), 2.5);
    EXPECT_EQ(IntOf(ABS, {RealX("-2.5")}), 2);
    // The integer form keeps all 64 bits; the smallest integer has no positive counterpart.
    EXPECT_EQ(IntOf(ABS, {IntX("-9007199254740993")}), 9007199254740993);
    EXPECT_EQ(IntOf(ABS, {IntX("-9223372036854775808")}), INT64_MIN);
    // A text-typed operand stores nothing.
    EXPECT_EQ(IntOf(ABS, {Operand(X, "-3", TYPE_TEXT)}), -12345);
}

TEST_F(MathCommandTest, RandomRanges)
{
    // The first draws of MT19937 seeded with 5489, as published.
    const uint32_t draws[] = {3499211612u, 581869302u, 3890346734u, 3586334585u};
    auto range = [](const std::string& x, const std::string& y) {
        return std::vector<Arg>{IntX(x), Operand(Y, y, TYPE_INT)};
    };

    Rand_Seed(5489);
    for (uint32_t r : draws) EXPECT_EQ(IntOf(RANDOM, range("1", "6")), 1 + static_cast<int64_t>(r % 6));
    // The full 64-bit range: the span wraps to 0 and the draw is added as it is.
    Rand_Seed(5489);
    EXPECT_EQ(IntOf(RANDOM, range("-9223372036854775808", "9223372036854775807")), INT64_MIN + draws[0]);
    EXPECT_EQ(IntOf(RANDOM, range("9223372036854775807", "-9223372036854775808")), INT64_MIN + draws[1]);
    // A span of 2^64 - 1 leaves the 32-bit draw as it is too.
    EXPECT_EQ(IntOf(RANDOM, range("-9223372036854775807", "9223372036854775807")),
              -9223372036854775807 + draws[2]);

    Rand_Seed(1);
    std::set<int64_t> seen;
    for (int k = 0; k < 200; ++k) {
        const int64_t lowFirst = IntOf(RANDOM, range("3", "1"));
        ASSERT_TRUE(lowFirst >= 1 && lowFirst <= 3) << lowFirst;
        seen.insert(lowFirst);
        EXPECT_EQ(IntOf(RANDOM, range("5", "5")), 5);
        const int64_t negative = IntOf(RANDOM, range("-10", "-5"));
        ASSERT_TRUE(negative >= -10 && negative <= -5) << negative;
        const int64_t top = IntOf(RANDOM, range("9223372036854775807", "9223372036854775806"));
        ASSERT_TRUE(top >= INT64_MAX - 1) << top;
    }
    EXPECT_EQ(seen, (std::set<int64_t>{1, 2, 3}));
    // Operands in real arithmetic are truncated to integers first.
    EXPECT_EQ(IntOf(RANDOM, {RealX("2.9"), Operand(Y, "2.1", TYPE_REAL)}), 2);
    // Into a real target, converted.
    Rand_Seed(5489);
    EXPECT_EQ(RealOf(RANDOM, range("0", "99")), static_cast<double>(draws[0] % 100));
}

TEST_F(MathCommandTest, Checksum)
{
    auto crc = [this](std::vector<Arg> operands) { return IntOf(CRC, std::move(operands)); };
    EXPECT_EQ(crc({{TEXT, 3, E().Str("123456789")}}), 3421780262);
    EXPECT_EQ(crc({{TEXT, 3, E().Str("")}}), 0);
    EXPECT_EQ(crc({}), 0);
    EXPECT_EQ(crc({{TEXT, 3, E().Str("a")}}), 0xE8B7BE43);
    EXPECT_EQ(RealOf(CRC, {{TEXT, 3, E().Str("123456789")}}), 3421780262.0);
}

TEST_F(MathCommandTest, OperandsTheEvaluatorCannotRun)
{
    // Raw operands reach the handler unchecked; an evaluation type without an evaluator is
    // refused rather than indexing past the evaluator table.
    for (uint8_t type : {0, 5, 9, 255}) {
        EXPECT_EQ(Math(REAL_TARGET, SQRT, {Operand(X, "4", type)}), VM_ERR_BYTE_CODE) << int(type);
        EXPECT_EQ(Math(REAL_TARGET, POW, {IntX("2"), Operand(Y, "4", type)}), VM_ERR_BYTE_CODE) << int(type);
    }
}

class ProjectionTest : public MathCommandTest {
protected:
    // Runs command 62 over an integer array of `intCount` and a real array of `realCount`
    // elements holding the given values (others 0); elements 31 to 34 of the real array after.
    std::vector<double> Project(const std::map<int, int64_t>& ints, const std::map<int, double>& reals,
                                int32_t intCount = 8, int32_t realCount = 35)
    {
        MakeInt(INTS, {intCount});
        MakeReal(REALS, {realCount}, -1.0);
        for (auto [k, v] : ints) Var_SetInt(INTS, k, v);
        for (auto [k, v] : reals) Var_SetReal(REALS, k, v);
        for (int k = 0; k <= 30; ++k)
            if (!reals.count(k)) Var_SetReal(REALS, k, 0.0);
        SetInstruction({{0, 1, E().Ref(INTS)}, {1, 1, E().Ref(REALS)}});
        EXPECT_EQ(Cmd_ProjectPosition(), 0);
        std::vector<double> out;
        for (int k = 31; k <= 34; ++k) out.push_back(Var_GetReal(REALS, k));
        return out;
    }
};

TEST_F(ProjectionTest, EachPathWithHandComputedResults)
{
    // Placed directly: X = R13 - R18 × R16 / 100, S = R16.
    EXPECT_EQ(Project({{7, 1}}, {{13, 100}, {16, 50}, {18, 20}}), (std::vector<double>{90, 0, 50, 0}));

    // Zoomed: Z1 = 2^((R30 + R5 + R27 - R8) / 100) = 1, Z = 2^((R30 + R5 + R27 - R15) / 100) = 2,
    // a = R20 / 100 = 1, b = R21 / 100 = 1.
    const std::map<int, double> base = {{3, 2},    {28, 3},   {30, 30},  {5, 70},  {27, 100}, {8, 200},
                                        {15, 100}, {20, 100}, {21, 100}, {11, 10}, {6, 50},   {9, 20},
                                        {16, 50},  {18, 10},  {17, 100}, {13, 30}, {14, 7}};
    const std::map<int, int64_t> centre = {{5, 800}, {6, 600}};
    // I1 = I2: X = 400 + 10 + (50 - 20 - 5) + (100 - 50) × 10 × 2 / 100 = 445, Y = 300,
    // S = 50 × 2, T = 100 × 2.
    EXPECT_EQ(Project(centre, base), (std::vector<double>{445, 300, 100, 200}));

    // I1 ≠ I2, I4 = 0: X gains R9 × Z1 = 20 and (R13 × a - R18) × Z = 40; Y gains R14 × b × Z = 14.
    auto moved = centre;
    moved[1] = 1;
    EXPECT_EQ(Project(moved, base), (std::vector<double>{505, 314, 100, 200}));

    // I4 ≠ 0: Z becomes 2^((R30 + R5 + R27 - R24) / 100) = 8 with R24 = -100;
    // X = 435 + 20 + ((30 + 2) - 10 - 1) × 8 + 50 × 10 × 8 / 100 = 663,
    // Y = 300 + ((7 + 1) - 0 - 2) × 8 = 348, S = 50 × 8, T = 100 × 8.
    moved[4] = 1;
    auto offsets = base;
    offsets.insert({{24, -100}, {22, 2}, {25, 1}, {23, 1}, {26, 2}});
    EXPECT_EQ(Project(moved, offsets), (std::vector<double>{663, 348, 400, 800}));
}

TEST_F(ProjectionTest, ArraysOfOtherSizesAndTypes)
{
    // A real array of 32 elements takes element 31 only; the others do not exist.
    const auto out = Project({{7, 1}}, {{13, 100}, {16, 50}, {18, 20}}, 8, 32);
    EXPECT_EQ(out[0], 90);
    EXPECT_EQ(Var_Record(REALS)->count, 32);
    // An integer array too short reads 0 for what it lacks: I7 = 0, so the zoomed path.
    EXPECT_EQ(Project({{5, 800}}, {{16, 100}, {17, 100}}, 6), (std::vector<double>{400, 0, 100, 100}));

    // Arrays of other types are refused; an absent array does nothing.
    MakeReal(INTS, {8});
    SetInstruction({{0, 1, E().Ref(INTS)}, {1, 1, E().Ref(REALS)}});
    EXPECT_EQ(Cmd_ProjectPosition(), -1);
    EXPECT_EQ(LastReport().code, ERR_VAR_TYPE);
    g_stopFlag = 0;
    MakeInt(INTS, {8});
    MakeInt(REALS, {35});
    EXPECT_EQ(Cmd_ProjectPosition(), -1);
    g_stopFlag = 0;
    MakeString(REALS, {35});
    EXPECT_EQ(Cmd_ProjectPosition(), -1);
    g_stopFlag = 0;
    const size_t reports = capture_.reports().size();
    SetInstruction({{0, 1, E().Ref(INTS)}});
    EXPECT_EQ(Cmd_ProjectPosition(), 0);
    EXPECT_EQ(capture_.reports().size(), reports);
}

} // namespace
