// The decoded path against the byte-code walk: expressions decoded at load give the walk's
// values and leave its registers, give up to the walk (and its report) where the state says
// so, and whole scripts run decoded leave what they leave through the handler tables. Also:
// which instructions keep their handler, and a loop that ends when another thread stops it.
#include "tests/vm/script_game.h"
#include "tests/vm/vm_fixture.h"

#include "foundation/str.h"
#include "include/command_codes.h"
#include "vm/decoded_body.h"
#include "vm/expr_program.h"
#include "vm/expr_program_ops.h"
#include "vm/script_body.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>

using namespace vmtest;
using gamedata::IntValue;
using gamedata::RealValue;
using gamedata::StringValue;
using qvtest::GameRunner;

namespace {

const gamedata::VarNames NAMES = {{"i", 1000}, {"r", 1001}, {"s", 1002}, {"grid", 1003}, {"words", 1005}};

// What an evaluation leaves that anything can read.
struct Left {
    int64_t i = 0;
    double d = 0;
    std::string text;
    int32_t id = 0;
    int64_t elem = 0;
    int flags = 0;
    std::vector<int> codes;
    bool operator==(const Left&) const = default;
};

class DecodedExpr : public VmTest {
protected:
    DecodedExpr()
    {
        MakeInt(1000, {}, 7);
        MakeReal(1001, {}, 2.5);
        MakeString(1002, {}, "abc");
        MakeInt(1003, {3, 4}, 5);
        MakeString(1005, {2, 2}, "w");
        MakeInt(48, {}, 0);
    }

    // Evaluates through entry `entry`, walked (program null) or decoded.
    Left Evaluate(const std::string& code, int entry, const ExprProgram* program)
    {
        g_exprLastVarId = 1;
        g_exprLastVarElem = 2;
        const size_t before = capture_.reports().size();
        Left left;
        const ExprArg arg{Code(code), Length(code), static_cast<uint8_t>(entry), program};
        if (entry <= 4) {
            Expr_ArgInt(arg, &left.i);
        } else if (entry < 15) {
            Expr_ArgReal(arg, &left.d);
        } else {
            char buffer[EXPR_STRING_BYTES];
            int32_t n;
            Expr_ArgString(arg, buffer, &n);
            left.text.assign(buffer, static_cast<size_t>(n));
        }
        left.id = g_exprLastVarId;
        left.elem = g_exprLastVarElem;
        left.flags = g_exprRefFlag * 1000 + g_exprPrefixFlag * 100 + g_exprFailed * 10 + g_exprMode;
        for (size_t k = before; k < capture_.reports().size(); ++k) left.codes.push_back(capture_.reports()[k].code);
        g_stopFlag = 0;
        return left;
    }

    // Decodes `text` for `entry`: the program (null when not translated).
    const ExprProgram* Decode(const std::string& code, int entry)
    {
        store_ = ExprStore{};
        const int32_t index = Expr_Decode(store_, Code(code), Length(code), entry);
        Expr_FinishStore(store_);
        return index < 0 ? nullptr : &store_.programs[static_cast<size_t>(index)];
    }

    ExprStore store_;
};

std::string A(const std::string& text)
{
    std::string error;
    std::string code = gamedata::AssembleExpr(text, NAMES, &error);
    EXPECT_EQ(error, "") << text;
    return code;
}

TEST_F(DecodedExpr, DecodedProgramsLeaveWhatTheWalkLeaves)
{
    const struct {
        const char* text;
        int entry;
    } cases[] = {
        {"1 + 2 * 3 - -4 / 2 % 3", 1},
        {"i * 3 + 2 > 20 && i != 7 || i == 7", 1},
        {"i % 7 + $48 * 2 - i / 0", 1},
        {"-9223372036854775807 - 1 + i", 1},
        {"grid[2][3] + grid[i % 3][1] * i", 1},
        {"grid[1][2]", 1},             // the element names the last variable, element 6
        {"&i", 1},                     // a reference: element 0, the reference flag
        {"grid[i - 6][0] + i", 2},     // real arithmetic outside the subscript
        {"r * 2 + i / 2", 7},          // real entry
        {"r * 2 + i / 2", 6},          // integer arithmetic, as a double
        {"r / 0 + 7 % 2", 2},          // real division by 0, '%' dropping the right value
        {"s + str(i) + words[1][0]", 18},
        {"str(r * 3) + \"|\" + str(-i)", 19},
        {"s == \"abc\" && words[0][1] != s", 1},
        {"s + s + s + s", 18},
        {"\"ｱｲ\" + \"\\\\n\\t\"", 18},
        {"7", 18},                      // a number where a string is wanted: empty
        {"s", 1},                       // a string where a number is wanted: 0
        // One op and an operator with an immediate, which run in place.
        {"i % 2 == 0", 1},
        {"i * 3 + 1", 1},
        {"grid[1][2] * 3", 1},
        {"grid[i - 6][3] % 4", 1},
        {"$48 * 2 - 1", 1},
        {"i / 0", 1},
        {"i * 3 + 1", 6},               // the same as a double
        {"i * 3 + 1", 2},               // real arithmetic: not in place
        // One subscript an operator computes from a variable or the loop counter: one op.
        {"grid[i - 5]", 1},
        {"grid[$48 + 1] * 2", 1},
        {"grid[i / i] + i", 1},
        {"grid[i % 3] == 5", 1},
        {"grid[i * 0] + grid[$48 * 2]", 1},
        {"grid[i + -6] * grid[i & 1]", 1},
        {"grid[i - 5] + 1", 2},         // real arithmetic outside: not folded
        // Two such ops and an operator on their values, which run in place: the element is
        // that of the op naming the last variable, wherever it stands.
        {"grid[i - 5] + i", 1},
        {"i + grid[i - 5]", 1},
        {"$48 * 2 - i * 3", 1},
        {"i / (i - 7)", 1},             // a divisor that is 0 when it runs
        {"grid[i - 5] % grid[i - 6]", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string code = A(c.text);
        const ExprProgram* program = Decode(code, c.entry);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(Expr_RunProgram(*program));
        EXPECT_EQ(Evaluate(code, c.entry, program), Evaluate(code, c.entry, nullptr));
    }
    // Those compared above as running in place do.
    for (const char* text : {"i % 2 == 0", "i * 3 + 1", "$48 * 2 - 1", "grid[i % 3] == 5"}) {
        const ExprProgram* program = Decode(A(text), 1);
        ASSERT_NE(program, nullptr);
        EXPECT_NE(program->pair, 0) << text;
    }
    for (const char* text : {"grid[i - 5]", "grid[$48 + 1]", "grid[i / i]"}) {
        const ExprProgram* program = Decode(A(text), 1);
        ASSERT_NE(program, nullptr);
        EXPECT_NE(program->quick, 0) << text;
    }
    for (const char* text : {"grid[i - 5] + i", "i + grid[i - 5]", "$48 * 2 - i * 3", "i / (i - 7)"}) {
        const ExprProgram* program = Decode(A(text), 1);
        ASSERT_NE(program, nullptr);
        EXPECT_NE(program->duo, 0) << text;
    }
}

TEST_F(DecodedExpr, NoProgramRunsInDeclarationMode)
{
    // The declaration commands read subscripts as sizes, which only the walk does: every form
    // of program gives up then, and runs again once the mode ends.
    const struct {
        const char* text;
        int entry;
    } cases[] = {{"i", 1}, {"i * 3 + 1", 1}, {"i + grid[i - 5]", 1}, {"i", 2}, {"grid[2][3] + i * i", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ExprProgram* program = Decode(A(c.text), c.entry);
        ASSERT_NE(program, nullptr);
        g_exprDeclaring = 1;
        EXPECT_FALSE(Expr_RunProgram(*program));
        g_exprDeclaring = 0;
        EXPECT_TRUE(Expr_RunProgram(*program));
    }
}

TEST_F(DecodedExpr, AnElementNumberedAsAGivingUpOpIsWalked)
{
    // A subscript whose low word is in range wraps to the element it names, here the smallest
    // integer: one op that names it gives up, since that number is how its read says so, and
    // the walk gives what it gives for any element outside the array.
    using gamedata::ExprCode;
    MakeInt(1006, {4}, 3);
    MakeInt(1000, {}, INT64_MIN);
    const std::string code = ExprCode().Open(1006).Var(1000).Close().Bytes();
    const ExprProgram* program = Decode(code, 1);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->quick, 0);
    EXPECT_FALSE(Expr_RunProgram(*program));
    const Left decoded = Evaluate(code, 1, program);
    EXPECT_EQ(decoded, Evaluate(code, 1, nullptr));
    EXPECT_EQ(decoded.elem, INT64_MIN);
    // One past it runs in place.
    MakeInt(1000, {}, INT64_MIN + 1);
    EXPECT_TRUE(Expr_RunProgram(*program));
    EXPECT_EQ(Evaluate(code, 1, program), Evaluate(code, 1, nullptr));
}

TEST_F(DecodedExpr, WhatTheDecoderDoesNotTranslateIsWalked)
{
    // Text to number, a string where a number is needed, a missing operand, an unknown item.
    for (const std::string& code :
         {A("num(s)"), A("s + 1"), gamedata::ExprCode().Op('+').Bytes(), gamedata::ExprCode().Item('?').Bytes()}) {
        EXPECT_EQ(Decode(code, 1), nullptr);
    }
}

TEST_F(DecodedExpr, ProgramsGiveUpWhereTheStateSaysSoAndTheWalkReports)
{
    // Each program decodes; the state then makes it give up, and the walk reports.
    // i (7) is out of range for the first dimension, as are i - 4 and i - 8 (-1), computed.
    for (const char* text : {"grid[i][0]", "grid[i - 4]", "grid[i - 8] + 1"}) {
        SCOPED_TRACE(text);
        const std::string code = A(text);
        const ExprProgram* program = Decode(code, 1);
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(Expr_RunProgram(*program));
        const Left decoded = Evaluate(code, 1, program);
        EXPECT_EQ(decoded, Evaluate(code, 1, nullptr));
        EXPECT_EQ(decoded.codes, std::vector<int>{ERR_SUBSCRIPT});
    }
    MakeInt(1006, {}, INT64_MIN);
    MakeInt(1007, {}, -1);
    // The smallest integer divided by -1, at once, after an op that computes first, and by a
    // divisor an op computes.
    for (const std::string& code :
         {gamedata::ExprCode().Var(1006).Int(-1).Op('/').Bytes(),
          gamedata::ExprCode().Var(1006).Int(0).Op('+').Int(-1).Op('/').Bytes(),
          gamedata::ExprCode().Var(1006).Int(0).Op('+').Var(1007).Int(0).Op('+').Op('/').Bytes()}) {
        const ExprProgram* program = Decode(code, 1);
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(Expr_RunProgram(*program));
        const Left decoded = Evaluate(code, 1, program);
        EXPECT_EQ(decoded, Evaluate(code, 1, nullptr));
        EXPECT_EQ(decoded.codes, std::vector<int>{VM_ERR_DIV_OVERFLOW});
    }
    for (const char* text : {"i + 1", "i * 3 + 1", "grid[i - 5]"}) {
        // Decoded while i held a number; it now holds text.
        MakeInt(1000, {}, 7);
        const std::string code = A(text);
        const ExprProgram* program = Decode(code, 1);
        ASSERT_NE(program, nullptr);
        MakeString(1000, {}, "now text");
        EXPECT_FALSE(Expr_RunProgram(*program));
        const Left decoded = Evaluate(code, 1, program);
        EXPECT_EQ(decoded, Evaluate(code, 1, nullptr));
        EXPECT_EQ(decoded.codes, std::vector<int>{ERR_EXPR_TYPE});
    }
}

TEST_F(DecodedExpr, PowerOfTwoDivisorsGiveTheDivisionsQuotientAndRemainder)
{
    // Each value by each divisor, every way an operator with an immediate runs: on a variable
    // (one op), on a computed value, as the op of a pair compared with an immediate, and as a
    // computed subscript. Truncation towards zero for every sign and at the ends of the range;
    // divisors that are no power of two (0 and -1 among them) go on dividing.
    using gamedata::ExprCode;
    const int64_t values[] = {0, 1, -1, 2, -2, 7, -7, 8, -8, 9, -9, INT64_MAX, INT64_MIN, INT64_MIN + 1};
    const int64_t divisors[] = {2, 4, 8, 1024, int64_t{1} << 62, 1, 3, 6, 0, -1, -2, -4, INT64_MIN};
    for (const int64_t value : values) {
        for (const int64_t d : divisors) {
            for (const char op : {'/', '%'}) {
                if (op == '/' && d == -1 && value == INT64_MIN) continue; // the walk reports it
                SCOPED_TRACE(std::to_string(value) + " " + op + " " + std::to_string(d));
                // The division as C++ gives it; 0 for a divisor of 0 and a remainder by -1.
                int64_t expected = 0;
                if (d != 0 && d != -1) expected = op == '/' ? value / d : value % d;
                if (d == -1 && op == '/') expected = -value;
                MakeInt(1000, {}, value);
                MakeInt(1003, {3, 4}, 5);
                const std::string shapes[] = {
                    ExprCode().Var(1000).Int(d).Op(op).Bytes(),
                    ExprCode().Var(1000).Int(0).Op('+').Int(d).Op(op).Bytes(),
                    ExprCode().Var(1000).Int(d).Op(op).Int(expected).Op('=').Bytes(),
                    ExprCode().Open(1003).Var(1000).Int(d).Op(op).Int(expected).Op('-').Close().Bytes(),
                };
                const int64_t results[] = {expected, expected, 1, 5};
                for (size_t k = 0; k < std::size(shapes); ++k) {
                    const ExprProgram* program = Decode(shapes[k], 1);
                    ASSERT_NE(program, nullptr) << k;
                    const Left decoded = Evaluate(shapes[k], 1, program);
                    EXPECT_EQ(decoded.i, results[k]) << k;
                    EXPECT_EQ(decoded, Evaluate(shapes[k], 1, nullptr)) << k;
                }
            }
        }
    }
    // The divisors that are powers of two do run as their own ops.
    const ExprProgram* program = Decode(A("i / 4"), 1);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->ops[0].code, expr::EOP_VAR_DIV2);
    program = Decode(A("i % 2 == 0"), 1);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->ops[0].code, expr::EOP_VAR_MOD2);
}

// Runs a game both ways: the variables V_I..V_D and the reports must be the same; `reports`
// of them.
void ExpectSameBothWays(const ScriptWriter& w, size_t reports, int frames = 3, const CompiledGame& game = BaseGame())
{
    std::vector<std::string> runs;
    for (const uint8_t decoded : {0, 1}) {
        g_vmRunDecoded = decoded;
        Ran run(w, frames, game);
        EXPECT_EQ(run.loaded, 0);
        std::string left;
        for (int32_t v = V_I; v <= V_D; ++v) {
            const VarRecord* rec = Var_Record(v);
            left += std::to_string(v) + ":" + std::to_string(rec->type) + ":";
            for (int64_t e = 0; e < rec->count; ++e) {
                if (rec->type == VAR_INT) left += std::to_string(rec->ints[e]) + ",";
                if (rec->type == VAR_REAL) left += std::to_string(rec->reals[e]) + ",";
                if (rec->type == VAR_STRING) left += std::string(rec->strings[e] ? rec->strings[e] : "") + ",";
            }
            left += "\n";
        }
        for (const auto& r : run.runner->capture().reports()) left += std::to_string(r.code) + " " + r.text + "\n";
        EXPECT_EQ(run.runner->capture().reports().size(), reports) << left;
        runs.push_back(left);
    }
    g_vmRunDecoded = 1;
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(DecodedScripts, LoopsBranchesCallsAndAssignmentsRunAsThroughTheHandlers)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Set("i", "=", "0").Set("log", "=", "\"\"").Loop("30");
    w.Set("i", "=", "i + $48 % 7").If("i > 20").Set("i", "=", "0").ElseIf("i == 3").Set("j", "+=", "1");
    w.Else().Set("k", "-=", "1").EndIf();
    w.Set("a[$48 % 10]", "=", "a[$48 % 10] + i * 2").Set("j", "=", "j + a[3]").Set("k", "=", "k + $119");
    w.Set("s", "=", "\"abc\" + str($48 % 10)").If("s == \"abc7\"").Set("log", "+=", "s").EndIf();
    w.Set("ra[$48 % 4]", "+=", "1.5").Set("r", "=", "r + ra[2] / 2");
    w.If("$48 == 25").Break().EndIf().EndLoop();
    w.Call("F", {IntValue("i"), RealValue("r"), StringValue("s")}).Set("k", "=", "k + $57[1]");
    w.Set("sa[1]", "=", "sa[1] + \"x\"").Set("sa[2]", "+=", "sa[1]");
    Idle(w);
    w.Label("F").Return({IntValue("$53[1] * 2 + $56[0]"), RealValue("$54[2] + 0.25"), StringValue("$55[3]")});
    ExpectSameBothWays(w, 0);
}

TEST(DecodedScripts, CallsOfLabelZeroAndOfLabelsPastSixteenBitsRunInPlace)
{
    // "G24" hashes into the first bucket: alone it is label 0. A name of the last bucket behind
    // 70,000 other labels is a label past 16 bits.
    std::string last;
    for (int k = 0; last.empty(); ++k)
        if (Str_MurmurHash2(("Z" + std::to_string(k)).data(), ("Z" + std::to_string(k)).size()) >> 24 == 0xFF)
            last = "Z" + std::to_string(k);
    const struct {
        std::string label;
        int fillers;
    } cases[] = {{"G24", 0}, {last, 70000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CompiledGame game = BaseGame();
        for (int k = 0; k < c.fillers; ++k) game.labels.push_back({"L" + std::to_string(k)});
        ScriptWriter w = Writer();
        w.Label("SYSTEM_START").Set("i", "=", "4").Call(c.label, {IntValue("i + 5")}).Set("j", "=", "$57[1]");
        Idle(w);
        w.Label(c.label).Return({IntValue("$53[1] * 2")});
        ExpectSameBothWays(w, 0, 3, game);
        Ran run(w, 3, game);
        ASSERT_EQ(run.loaded, 0);
        const int32_t index = Label_Find(c.label.data(), c.label.size());
        EXPECT_TRUE(c.fillers ? index > 0xFFFF : index == 0) << index;
        EXPECT_EQ(GameRunner::Int(V_J), 18);
        // Resolved at load: the call runs in place, without looking its name up.
        EXPECT_EQ(Script_DecodedInstrs(g_scriptBodies[0])[1].kind, INSTR_CALL);
    }
}

TEST(DecodedScripts, BranchesThatSkipTheirElseOrEndAndWhileLoopsRunAsThroughTheHandlers)
{
    // An if straight into its else, an else-if into an else, an empty else, a taken branch
    // whose block end is also the end of the block around it, a block end that ends the
    // loop's body, and while loops: the blocks must close as the handlers close them, however
    // the turn skips.
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Set("i", "=", "0").Set("j", "=", "0").Set("k", "=", "0").Loop("40");
    w.If("$48 % 2 == 0").Set("i", "=", "i + 1").Else().Set("j", "=", "j + $48").EndIf();
    w.If("$48 % 3 == 0").Set("k", "+=", "1").ElseIf("$48 % 3 == 1").Set("k", "+=", "10").Else().EndIf();
    w.If("$48 > 20").If("$48 % 5 == 0").Set("a[1]", "+=", "1").Else().Set("a[2]", "+=", "1").EndIf();
    w.Else().If("$48 < 5").Set("a[3]", "+=", "1").EndIf().EndIf();
    w.If("i > 100").Break().Else().Set("a[4]", "+=", "$48").EndIf().EndLoop();
    // While loops, their heads a test and a break: a computed one around a compared one.
    w.Set("a[5]", "=", "0").Loop("-1").If("a[5] * 2 >= 30").Break().EndIf().Set("a[6]", "=", "k");
    w.Loop("-1").If("k == 160").Break().EndIf().Set("k", "+=", "1").Set("a[7]", "+=", "1").EndLoop();
    w.Set("k", "=", "a[6]").Set("a[5]", "+=", "1").EndLoop();
    Idle(w);
    ExpectSameBothWays(w, 0);
    g_debugMode = 1;
    ExpectSameBothWays(w, 0);
    g_debugMode = 0;
    Ran run(w, 3);
    EXPECT_EQ(GameRunner::Int(V_I), 20);
    EXPECT_EQ(GameRunner::Int(V_J), 400);
    EXPECT_EQ(GameRunner::Int(V_K), 14 * 10 + 13);
    EXPECT_EQ(GameRunner::Int(V_A, 5), 15);
    EXPECT_EQ(GameRunner::Int(V_A, 7), 15 * 7);
}

TEST(DecodedScripts, ChunksAreDecodedWhenTheirInstructionsFirstRun)
{
    // Instruction 0 jumps past the second chunk into the third, which idles.
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Jump("FAR");
    for (uint32_t k = 1; k < 2 * DECODE_CHUNK + 5; ++k) w.Set("i", "+=", "1");
    w.Label("FAR").Set("j", "=", "7");
    Idle(w);
    CompiledGame game = BaseGame();
    w.AddTo(game, "start.txt");
    GameRunner runner(game);
    ASSERT_EQ(runner.Load(), 0);
    const ScriptBody* body = g_scriptBodies[0];
    auto decoded = [body] {
        std::vector<bool> chunks;
        for (uint32_t c = 0; c * DECODE_CHUNK < body->count; ++c) chunks.push_back(body->chunks[c] != nullptr);
        return chunks;
    };
    EXPECT_EQ(body->decoded, nullptr);
    runner.Frame();
    EXPECT_EQ(decoded(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(GameRunner::Int(V_I), 0);
    EXPECT_EQ(GameRunner::Int(V_J), 7);
    // The tables they point into replaced: decoded again when they run next.
    const uint32_t before = g_vmDataGeneration++;
    runner.Frame();
    EXPECT_EQ(body->decodedGeneration, before + 1);
    EXPECT_EQ(decoded(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(runner.Codes().empty());
}

TEST(DecodedScripts, WhatFollowsAnAssignmentStraightRunsAsThroughTheHandlers)
{
    // Assignments run straight into the next chunk, undecoded yet, into a call, a jump and a
    // command's handler, and into a loop end and a block end.
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Set("i", "=", "0").Set("s", "=", "\"\"");
    for (uint32_t k = 0; k < DECODE_CHUNK + 3; ++k) w.Set("i", "+=", "1");
    w.Set("j", "=", "i").Call("F", {IntValue("i")}).Set("k", "=", "$57[1]").Jump("ON");
    // The thread's state string (command 95, a handler) holds the pc it reads.
    w.Label("ON").Set("a[1]", "=", "j").Set("s", "=", "str(k)").Command(95, {{1, "&s"}, {19, "1"}});
    w.Loop("3").Set("j", "+=", "1").EndLoop().If("j > 0").Set("k", "+=", "1").EndIf().Set("a[2]", "=", "k");
    Idle(w);
    w.Label("F").Set("j", "+=", "$53[1]").Return({IntValue("$53[1] * 2")});
    ExpectSameBothWays(w, 0);
}

TEST(DecodedScripts, ComputedSubscriptsAndEndsRightAfterAnAssignmentRunAsThroughTheHandlers)
{
    // A sieve over a[2..9]: elements at subscripts an operator computes from a variable or the
    // loop counter, written and tested; assignments that a block end, a loop end or both follow.
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Loop("10").Set("a[$48 - 1]", "=", "0").EndLoop();
    w.Set("i", "=", "2").Loop("-1").If("i * i > 9").Break().EndIf();
    w.If("a[i + 0] == 0").Set("k", "=", "i").Loop("-1").If("i * k > 9").Break().EndIf();
    w.Set("a[i * k]", "=", "1").Set("k", "=", "k + 1").EndLoop().EndIf();
    w.Set("i", "=", "i + 1").EndLoop();
    w.Set("j", "=", "0").Loop("8").If("a[$48 + 1] == 0").Set("j", "=", "j + 1").EndIf().EndLoop();
    Idle(w);
    for (const uint8_t debug : {0, 1}) {
        g_debugMode = debug;
        ExpectSameBothWays(w, 0);
    }
    g_debugMode = 0;
    Ran run(w, 3);
    EXPECT_EQ(GameRunner::Int(V_J), 4); // 2, 3, 5, 7
    EXPECT_EQ(GameRunner::Int(V_A, 4) + GameRunner::Int(V_A, 6) + GameRunner::Int(V_A, 8) + GameRunner::Int(V_A, 9), 4);
}

TEST(DecodedScripts, IntegerAssignmentsOfOneQuickOpRunAsThroughTheHandlers)
{
    // `v = e`, v a variable or an element one quick op names, e one quick op with or without
    // an immediate's operator, or two and an operator: a remainder and a quotient by powers of two, an element at a
    // computed subscript, a constant. Then j becomes a string, which the same instructions
    // must meet as the handlers do: j takes the numbers as text until `j * 2` reports that a
    // text and a number do not mix.
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Set("i", "=", "-3").Set("k", "=", "0").Loop("40");
    w.Set("j", "=", "$48 % 8").Set("k", "=", "i * 3 - 7").Set("i", "=", "k / 4").Set("k", "=", "a[$48 % 10]");
    w.Set("a[$48 % 8]", "=", "$48 * 5 - 9").Set("k", "=", "k * 2 % 7").Set("a[j]", "=", "a[9] - 2");
    w.If("$48 == 30").DeclareString("j", "\"x\"").EndIf().Set("j", "=", "7").Set("k", "=", "j * 2");
    w.Set("i", "=", "a[$48 % 10] - i * 2").EndLoop();
    Idle(w);
    // An element out of range as the target, and as the value: each the run's one report.
    std::vector<ScriptWriter> outside;
    for (const char* target : {"a[i]", "k"}) {
        ScriptWriter& o = outside.emplace_back(Writer());
        o.Label("SYSTEM_START").Set("i", "=", "0").Loop("20").Set("i", "+=", "1");
        o.Set(target, "=", std::string(target) == "k" ? "a[i + 5] + 1" : "$48 * 2").EndLoop();
        Idle(o);
    }
    for (const uint8_t debug : {0, 1}) {
        g_debugMode = debug;
        ExpectSameBothWays(w, 1);
        for (const ScriptWriter& o : outside) ExpectSameBothWays(o, 1);
    }
    g_debugMode = 0;
    CompiledGame game = BaseGame();
    w.AddTo(game, "start.txt");
    GameRunner runner(game);
    ASSERT_EQ(runner.Load(), 0);
    ASSERT_TRUE(Script_DecodedInstrs(g_scriptBodies[0]) && Script_DecodeChunk(g_scriptBodies[0], 0));
    for (const uint32_t pc : {0u, 1u, 3u, 4u, 5u, 6u, 8u, 13u, 14u, 15u})
        EXPECT_EQ(g_scriptBodies[0]->decoded[pc].kind, INSTR_SET_INT) << pc;
    for (const uint32_t pc : {7u, 9u}) EXPECT_EQ(g_scriptBodies[0]->decoded[pc].kind, INSTR_SET_ELEM_INT) << pc;
}

TEST(DecodedScripts, AssignmentsInPlaceLeaveTheRegistersTheHandlersLeave)
{
    // The last instruction of the body (the run then stops at its end): the registers are
    // the value's, but for the last variable where the value names none. They start from
    // the same values both ways.
    const struct {
        const char* target;
        const char* value;
    } cases[] = {{"k", "7"}, {"a[i + 1]", "3"}, {"a[i]", "i * 2"}, {"k", "a[i + 1] + i"}, {"a[i - 1]", "a[i + 2]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " = " + c.value);
        ScriptWriter w = Writer();
        w.Label("SYSTEM_START").Set("i", "=", "4").Set("a[5]", "=", "-9").Set(c.target, "=", c.value);
        CompiledGame game = BaseGame();
        w.AddTo(game, "start.txt");
        std::vector<std::vector<int64_t>> left;
        for (const uint8_t decoded : {0, 1}) {
            g_vmRunDecoded = decoded;
            GameRunner runner(game);
            ASSERT_EQ(runner.Load(), 0);
            g_exprLastVarId = 1;
            g_exprLastVarElem = 2;
            runner.Run(1);
            EXPECT_EQ(runner.Codes(), std::vector<int>{VM_ERR_PC_RANGE});
            left.push_back({g_exprLastVarId, g_exprLastVarElem, g_exprRefFlag, g_exprPrefixFlag, g_exprMode,
                            GameRunner::Int(V_K), GameRunner::Int(V_A, 5), GameRunner::Int(V_A, 3)});
        }
        g_vmRunDecoded = 1;
        EXPECT_EQ(left[0], left[1]);
    }
}

TEST(DecodedScripts, CallValuesWithAnImmediatesOperatorRunAsThroughTheHandlers)
{
    // A call's arguments and return values, each with an operator and an immediate: alone, in
    // pairs, two together, compared, as a value not passed (0) and a real one (read as 0 too);
    // then the smallest integer divided by -1, which reports.
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Set("k", "=", "0").Loop("12");
    w.Call("F", {IntValue("$48 * 3 - 20"), IntValue("k % 100"), RealValue("r + 1.5")});
    w.Set("j", "=", "$57[2] - 1").Set("a[$48 % 10]", "=", "$57[1] % 4 + $57[3] / 2");
    w.Set("k", "=", "k + $57[1] * 2 + $57[2] % 3").EndLoop();
    w.Call("F", {IntValue("-9223372036854775807 - 1")}).Set("k", "=", "$57[1] / -1");
    Idle(w);
    w.Label("F").Set("i", "=", "$53[1] % 8 + $53[2] * 3").If("$53[1] / 4 > 2").Set("i", "+=", "$53[5] + 1").EndIf();
    w.Return({IntValue("$53[1] * -3"), IntValue("$53[2] % 5 - 1"), IntValue("$53[3] + 7")});
    for (const uint8_t debug : {0, 1}) {
        g_debugMode = debug;
        ExpectSameBothWays(w, 1);
    }
    g_debugMode = 0;
    Ran run(w, 3);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_EQ(run.runner->Codes(), std::vector<int>{VM_ERR_DIV_OVERFLOW});
    // Those values run as one op each: the variable's read and the operator.
    const AssignInstr& j = *Script_DecodedInstrs(g_scriptBodies[0])[3].assign;
    EXPECT_EQ(j.values[0].program->ops[0].code, expr::EOP_FRAME_SUB);
}

TEST(DecodedScripts, CallValuesReadTogetherRunAsThroughTheHandlers)
{
    // Arguments and return values read side by side in one expression, passed or not: a
    // return value of three arguments, the caller's sum of two return values and one not
    // returned, and both again at the start of the next round.
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Set("k", "=", "0").Loop("9");
    w.Set("j", "=", "$57[1] + $57[2] * 2");
    w.Call("F", {IntValue("$48"), IntValue("k % 100"), IntValue("3")});
    w.Set("k", "=", "k + $57[1] + $57[2] - $57[4]").EndLoop();
    Idle(w);
    w.Label("F").Return({IntValue("$53[1] + $53[2] + $53[3]"), IntValue("$53[1] * $53[2] - $53[5]")});
    for (const uint8_t debug : {0, 1}) {
        g_debugMode = debug;
        ExpectSameBothWays(w, 0);
    }
    g_debugMode = 0;
}

TEST(DecodedScripts, ErrorsAreReportedAtTheSameLineBothWays)
{
    // A subscript out of range, a division overflow, a string where a number is needed, a
    // block nested too deep: each the first and only report of its run.
    const char* const values[] = {"a[i + 20]", "a[i * 20] + 1", "(-9223372036854775807 - 1) / (1 - i)", "i + s"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        ScriptWriter w = Writer();
        w.Label("SYSTEM_START").Set("i", "=", "0").Loop("5").Set("i", "+=", "1");
        w.If("i == 2").Set("j", "=", value, gamedata::EVAL_INT).EndIf().EndLoop();
        Idle(w);
        ExpectSameBothWays(w, 1);
    }
    ScriptWriter deep = Writer();
    deep.Label("SYSTEM_START");
    for (int k = 0; k < 70; ++k) deep.If("1");
    for (int k = 0; k < 70; ++k) deep.EndIf();
    Idle(deep);
    ExpectSameBothWays(deep, 1);
}

TEST(DecodedScripts, InstructionsTheHandlersWouldRefuseKeepTheirHandlers)
{
    // An assignment with one record, a block begin of a bad evaluation type, a jump whose
    // label is a variable's text, a call to a label the loader could not resolve.
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Raw({CMD_ASSIGN, 0, {{0, gamedata::EVAL_INT, 0, w.Expr("&i")}}});
    w.Raw({CMD_BLOCK_BEGIN, 0, {{0, 9, 0, w.Expr("1")}, {1, 0, 0, {}, 0}, {2, 0, 0, {}, 3}}});
    w.JumpTo("s").CallTo("s");
    Idle(w);
    CompiledGame game = BaseGame();
    w.AddTo(game, "start.txt");
    GameRunner runner(game);
    ASSERT_EQ(runner.Load(), 0);
    ASSERT_TRUE(Script_DecodedInstrs(g_scriptBodies[0]) && Script_DecodeChunk(g_scriptBodies[0], 0));
    for (uint32_t pc = 0; pc < 4; ++pc) EXPECT_EQ(g_scriptBodies[0]->decoded[pc].kind, INSTR_HANDLER) << pc;
    // The first of them reports what its handler reports, with its line.
    runner.Run(1);
    EXPECT_EQ(runner.Codes(), std::vector<int>{VM_ERR_ARG_SHAPE});
    EXPECT_EQ(runner.FirstText().rfind(At("start.txt", 1), 0), 0u);
}

TEST(DecodedScripts, AnEndlessLoopEndsWhenAnotherThreadStops)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Loop("-1").Set("i", "+=", "1").EndLoop();
    Idle(w);
    CompiledGame game = BaseGame();
    w.AddTo(game, "start.txt");
    GameRunner runner(game);
    ASSERT_EQ(runner.Load(), 0);
    // The shell's close request, as the main thread makes it while the engine thread runs:
    // made a while after the frame has begun, so the loop has run some rounds by then even
    // when this thread was slow to be scheduled.
    std::atomic<bool> framing{false};
    std::thread closer([&framing] {
        while (!framing.load()) std::this_thread::yield();
        const timespec pause{0, 50'000'000};
        nanosleep(&pause, nullptr);
        g_stopFlag = 1;
    });
    framing.store(true);
    EXPECT_FALSE(runner.Frame());
    closer.join();
    EXPECT_GT(GameRunner::Int(V_I), 0);
    EXPECT_TRUE(runner.Codes().empty());
    g_stopFlag = 0;
}

} // namespace
