// Declarations and assignments run from scripts: every element operator on integer, real and
// string variables, arrays up to the element limit, re-declaration, and writes to system
// variables.
#include "tests/vm/script_game.h"

#include "include/engine_state.h"
#include "vm/vm_errors.h"

#include <cmath>

using namespace vmtest;
using gamedata::BodyInstruction;
using qvtest::GameRunner;

namespace {

// Runs small scripts through a real game and compares what the variables hold afterwards. The
// operator tests share RunCases, which turns an OpCase row into two assignments, runs them in a
// new game and reads the result through a callable that knows the variable. The other tests write
// longer scripts of their own. Unless a script adds up its results itself, values are read
// straight from the engine's variable store, so the Ran object must still be alive at that point.
struct OpCase {
    const char* var;
    const char* initial;
    const char* op;
    const char* value;
    uint8_t type; // the value's evaluation type, 0: the target's
    double expected;
};

// Runs "var = initial; var op value" and gives what the variable holds.
template <class Read> void RunCases(const std::vector<OpCase>& cases, Read read)
{
    for (const OpCase& c : cases) {
        SCOPED_TRACE(std::string(c.var) + " = " + c.initial + "; " + c.var + " " + c.op + " " + c.value);
        ScriptWriter w = Writer();
        // The row's type applies to the second assignment alone; the first always uses the
        // target's own.
        w.Label("SYSTEM_START").Set(c.var, "=", c.initial).Set(c.var, c.op, c.value, c.type);
        Idle(w);
        Ran run(w, 1);
        // After a failed load there is nothing to read, so the helper returns here.
        ASSERT_EQ(run.loaded, 0);
        EXPECT_TRUE(run.runner->Codes().empty());
        // Exact comparison works because the expected reals are binary fractions, whole numbers,
        // or the initial literal left unchanged.
        EXPECT_EQ(read(), c.expected);
    }
}

TEST(Assign, IntegerOperators)
{
    // Division truncates toward zero and the remainder keeps the dividend's sign: -7 gives -3 and
    // -1. A zero divisor leaves the target as it was. The smallest integer is written as a
    // subtraction because its magnitude does not fit; its remainder by -1 must be 0, a case the
    // processor's own division can trap on.
    const std::vector<OpCase> cases = {
        {"i", "7", "+=", "5", 0, 12},
        {"i", "7", "-=", "10", 0, -3},
        {"i", "7", "*=", "-3", 0, -21},
        {"i", "7", "/=", "2", 0, 3},
        {"i", "-7", "/=", "2", 0, -3},
        {"i", "7", "/=", "0", 0, 7},
        {"i", "7", "%=", "3", 0, 1},
        {"i", "-7", "%=", "3", 0, -1},
        {"i", "7", "%=", "0", 0, 7},
        {"i", "-9223372036854775807 - 1", "%=", "-1", 0, 0},
        {"i", "6", "&=", "3", 0, 2},
        {"i", "6", "|=", "9", 0, 15},
        {"i", "6", "^=", "5", 0, 3},
        {"i", "0", "=", "3.9", gamedata::EVAL_REAL, 3},
        {"i", "0", "=", "-3.9", gamedata::EVAL_REAL, -3},
        {"i", "0", "=", "7 / 2", gamedata::EVAL_REAL, 3},
        {"a[9]", "1", "+=", "a[9] * 10", 0, 11},
    };
    // A row writes either i or a[9] and the other is 0 in a new game, so the sum is the value
    // written.
    RunCases(cases, [] { return static_cast<double>(GameRunner::Int(V_I) + GameRunner::Int(V_A, 9)); });
}

TEST(Assign, IntegerAdditionWrapsAround)
{
    // The largest value plus 1 becomes the smallest, with no error reported.
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Set("i", "=", "9223372036854775807").Set("i", "+=", "1");
    Idle(w);
    Ran run(w, 1);
    EXPECT_EQ(GameRunner::Int(V_I), INT64_MIN);
    EXPECT_TRUE(run.runner->Codes().empty());
}

TEST(Assign, RealOperators)
{
    // The remainder and bit operators truncate both sides to integers first: 10.9 ^ 3 is 10 ^ 3 =
    // 9. A divisor that is 0, or becomes 0 this way, leaves the target with its fraction intact.
    const std::vector<OpCase> cases = {
        {"r", "10.9", "%=", "3.7", 0, 1.0},  // 10 mod 3
        {"r", "10.9", "%=", "0.5", 0, 10.9}, // 0.5 truncates to 0: unchanged
        {"r", "10.9", "/=", "0.0", 0, 10.9},
        {"r", "10.5", "/=", "2", 0, 5.25},
        {"r", "10.5", "+=", "0.25", 0, 10.75},
        {"r", "10.5", "-=", "0.5", 0, 10.0},
        {"r", "10.5", "*=", "2", 0, 21.0},
        {"r", "10.9", "&=", "3", 0, 2.0},
        {"r", "10.9", "|=", "5", 0, 15.0},
        {"r", "10.9", "^=", "3", 0, 9.0},
        {"r", "0", "=", "7 / 2", 0, 3.5},                  // real arithmetic
        {"r", "0", "=", "7 / 2", gamedata::EVAL_INT, 3.5}, // [t + 10] is real arithmetic for any t
        {"r", "-10.9", "%=", "-1", 0, 0.0},
    };
    RunCases(cases, [] { return GameRunner::Real(V_R); });
}

TEST(Assign, StringsAreSetAndJoinedWithinTheLimit)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Set("s", "=", "\"ab\"").Set("s", "+=", "\"cd\" + str(5)");
    // The source is the target's own buffer, so the join must not read text it has already
    // overwritten.
    w.Set("sa[1]", "=", "\"x\"").Set("sa[1]", "+=", "sa[1]"); // joined with itself
    // 40 times 50 double-byte characters, then 50 more, of which 47 fit in 4095 bytes.
    const std::string fifty = [] {
        std::string t;
        for (int k = 0; k < 50; ++k) t += "あ";
        return t;
    }();
    w.Loop("41").Set("sa[2]", "+=", "\"" + fifty + "\"").EndLoop();
    Idle(w);
    Ran run(w, 1);
    EXPECT_TRUE(run.runner->Codes().empty());
    EXPECT_EQ(GameRunner::Str(V_S), "abcd5");
    EXPECT_EQ(GameRunner::Str(V_SA, 1), "xx");
    const std::string long_ = GameRunner::Str(V_SA, 2);
    // 40 passes give 4000 bytes and the last adds 47 * 2 = 94. One more byte would fit, but it
    // would be half a character.
    EXPECT_EQ(long_.size(), 4094u);
    EXPECT_EQ(long_.substr(long_.size() - 2), "あ");
}

TEST(Assign, DeclarationsCreateAndRecreateVariables)
{
    ScriptWriter w = Writer();
    // Four million elements, each set to 3. The last becomes 4, and 4 + d[0][0] gives the 7
    // expected in i.
    w.Label("SYSTEM_START").DeclareInt("d[2000][2000]", "3").Set("d[1999][1999]", "+=", "1");
    w.Set("i", "=", "d[1999][1999] + d[0][0]");
    // The same name is declared again with another type and shape; the new declaration replaces
    // the old array.
    w.DeclareReal("d[3]", "2.5").Set("r", "=", "d[2]");
    w.DeclareString("d[2][2]", "\"q\" + str(1)").Set("s", "=", "d[1][1]");
    // Written as a raw instruction so that the record for the initial value is absent altogether.
    w.Raw(BodyInstruction{CMD_DECLARE_INT, 0, {{0, 1, 0, w.Expr("d")}}}); // no initial value: 0
    w.Set("j", "=", "d + 1");
    Idle(w);
    Ran run(w, 1);
    EXPECT_TRUE(run.runner->Codes().empty());
    EXPECT_EQ(GameRunner::Int(V_I), 7);
    EXPECT_EQ(GameRunner::Real(V_R), 2.5);
    EXPECT_EQ(GameRunner::Str(V_S), "q1");
    EXPECT_EQ(GameRunner::Int(V_J), 1);
    // A variable without dimensions still has one element.
    EXPECT_EQ(Var_Record(V_D)->count, 1);
    EXPECT_EQ(Var_Record(V_D)->dimCount, 0);
}

TEST(Assign, SystemVariables)
{
    CompiledGame game = BaseGame();
    game.variables.push_back({10, gamedata::TYPE_REAL});
    game.variables.push_back({15, gamedata::TYPE_INT});
    {
        // A real system variable ignores the assignment.
        ScriptWriter w = Writer();
        // The assignment to i shows that the script goes on after the ignored one.
        w.Label("SYSTEM_START").Set("$10", "=", "1.5").Set("i", "=", "1");
        Idle(w);
        Ran run(w, 1, game);
        EXPECT_TRUE(run.runner->Codes().empty());
        EXPECT_EQ(GameRunner::Int(V_I), 1);
    }
    // A writable one takes the value whatever the operator (15: the dropped-file count).
    ScriptWriter w = Writer();
    // Copying $15 into i lets the result be read like any ordinary variable.
    w.Label("SYSTEM_START").Set("$15", "+=", "3").Set("i", "=", "$15");
    Idle(w);
    Ran run(w, 1, game);
    EXPECT_TRUE(run.runner->Codes().empty());
    EXPECT_EQ(GameRunner::Int(V_I), 3);
}

} // namespace
