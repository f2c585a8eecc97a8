// Control flow run end to end: games the writer describes are loaded and run frame by frame;
// what their scripts append to a log string shows which paths they took.
#include "tests/vm/script_game.h"

#include "include/engine_state.h"
#include "vm/compiled_data.h"
#include "vm/script_body.h"
#include "vm/thread.h"
#include "vm/vm_errors.h"

using namespace vmtest;
using gamedata::IntValue;
using gamedata::NoValue;
using gamedata::RealValue;
using gamedata::StringValue;
using qvtest::GameRunner;

namespace {

// Here i runs from 0 to 5. Even rounds go through the inner chain and odd rounds through the outer
// else-ifs, so each round ends in a different branch and adds its own letter: 0 C, 1 E, 2 B, 3 D,
// 4 A, 5 F. A wrong branch, or two branches taken in one round, would change the string.
TEST(ControlFlow, NestedIfElseIfElse)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Loop("6");
    w.If("i % 2 == 0");
    w.If("i == 4").Set("log", "+=", "\"A\"");
    w.ElseIf("i == 2").Set("log", "+=", "\"B\"");
    w.Else().Set("log", "+=", "\"C\"").EndIf();
    w.ElseIf("i == 3").Set("log", "+=", "\"D\"");
    w.ElseIf("i == 5").Set("log", "+=", "\"F\"");
    w.Else().Set("log", "+=", "\"E\"").EndIf();
    w.Set("i", "+=", "1").EndLoop();
    // A block whose every branch is false, and one without an else.
    w.If("0").Set("log", "+=", "\"x\"").ElseIf("0").Set("log", "+=", "\"y\"").EndIf();
    w.If("1").Set("log", "+=", "\"!\"").EndIf();
    Idle(w);
    Ran run(w);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_EQ(GameRunner::Str(V_LOG), "CEBDAF!");
    EXPECT_TRUE(run.runner->Codes().empty());
    // The depth must be back at 0 whether a chain ended in a taken branch or, like the one with
    // two false conditions, ran none.
    EXPECT_EQ(Thread()->blockDepth, 0);
}

TEST(ControlFlow, LoopsCountThreeZeroAndEndlessWithBreakAndContinue)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Loop("3").Set("log", "+=", "str($48)").EndLoop(); // counter 1, 2, 3
    w.Loop("0").Set("log", "+=", "\"b\"").EndLoop();    // skipped
    w.Loop("-5").Set("log", "+=", "\"n\"").EndLoop();   // any other negative count: once
    w.Set("log", "+=", "\"|\"");
    // i becomes 1 and is logged, 2 is skipped by Continue, 3 is logged, and 4 is logged before
    // Break ends the loop, giving 134. The increment has to come before the Continue, or i would
    // stay at 2 and the loop would never end.
    w.Loop("-1").Set("i", "+=", "1");
    w.If("i == 2").Continue().EndIf();
    w.Set("log", "+=", "str(i)");
    w.If("i >= 4").Break().EndIf();
    w.EndLoop();
    // Break 2 leaves both loops; the outer loop-end instruction closes the outer loop.
    w.Set("log", "+=", "\"|\"");
    // j reaches 3 in the first outer round, and Break 2 then skips the "x" as well as the second
    // outer round. A Break that left just the inner loop would log an "x" and let j count past 3.
    w.Loop("2").Loop("5").Set("j", "+=", "1");
    w.If("j == 3").Break("2").EndIf();
    w.EndLoop().Set("log", "+=", "\"x\"").EndLoop();
    w.Set("k", "=", "$48 + 10");
    // Continue 2 goes on with the outer loop's next round.
    w.Loop("3").Loop("3").If("$48 == 2").Continue("2").EndIf().Set("log", "+=", "\"c\"").EndLoop().EndLoop();
    Idle(w);
    Ran run(w);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_EQ(GameRunner::Str(V_LOG), "123n|134|ccc");
    EXPECT_EQ(GameRunner::Int(V_J), 3);
    EXPECT_EQ(GameRunner::Int(V_K), 10); // no loop open
    EXPECT_TRUE(run.runner->Codes().empty());
    auto* rec = Thread();
    // Break and Continue above run inside an open If, so they have to drop that block along with
    // the loops they leave. A depth left over here would use up part of the nesting limit.
    EXPECT_EQ(rec->loopDepth, 0);
    EXPECT_EQ(rec->blockDepth, 0);
}

TEST(ControlFlow, BlockBreakAndRestart)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    // Break 2 leaves the inner block and closes the outer one at its end.
    w.If("1").If("1").Set("log", "+=", "\"a\"").BlockBreak("2").Set("log", "+=", "\"x\"").EndIf();
    w.Set("log", "+=", "\"y\"").EndIf();
    // Restart tests the condition again: three rounds until i reaches 3.
    w.If("i < 3").Set("i", "+=", "1").Set("log", "+=", "str(i)").BlockRestart().EndIf();
    // A count of 0 does nothing.
    w.If("1").BlockBreak("0").Set("log", "+=", "\"z\"").EndIf();
    Idle(w);
    Ran run(w);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_EQ(GameRunner::Str(V_LOG), "a123z");
    EXPECT_TRUE(run.runner->Codes().empty());
}

// A subroutine that calls itself until the depth given as its argument reaches `limit`.
ScriptWriter Recursion(int limit)
{
    ScriptWriter w = Writer();
    // The limit is kept in k so that the script itself can compare it with the argument of the
    // current call.
    w.Label("SYSTEM_START").Set("k", "=", std::to_string(limit));
    // j is set after the outermost call, so it becomes 1 only when the whole chain of calls has
    // returned.
    w.Call("DEEP", {IntValue("1")}).Set("j", "=", "1");
    Idle(w);
    w.Label("DEEP").Set("i", "=", "$53[1]");
    // The comparison yields 0 or 1, which picks the label: L0 goes one call deeper, L1 starts the
    // way back.
    w.JumpTo("\"L\" + str(i == k)");
    // The fixed line number lets a test name the exact call that is refused. The argument is read
    // from the current call, so each level passes on its own depth plus one.
    w.Label("L0").Line(500).Call("DEEP", {IntValue("$53[1] + 1")}).Return();
    w.Label("L1").Return();
    return w;
}

TEST(ControlFlow, CallsNestToTheLimitAndTheNextIsRefused)
{
    {
        // 63 nested calls fit. The first run has its own scope because the static value readers
        // take no runner, so the two games should not be alive together.
        Ran run(Recursion(63));
        ASSERT_EQ(run.loaded, 0);
        EXPECT_EQ(GameRunner::Int(V_I), 63);
        EXPECT_EQ(GameRunner::Int(V_J), 1);
        EXPECT_TRUE(run.runner->Codes().empty());
    }
    Ran run(Recursion(64));
    ASSERT_EQ(run.loaded, 0);
    EXPECT_EQ(run.runner->Codes(), std::vector<int>{ERR_NEST_LIMIT});
    EXPECT_EQ(run.runner->FirstText(),
              At("start.txt", 500) + "E101600 [Call]：[Call]の入れ子が 64 を超えました。");
    // DEEP stores its argument on entry, so i still at 63 shows that the 64th call never entered
    // the subroutine, and j at 0 that the outermost call has not returned.
    EXPECT_EQ(GameRunner::Int(V_I), 63);
    EXPECT_EQ(GameRunner::Int(V_J), 0);
    // Nothing changed: the thread still stands in its 63rd call.
    auto* rec = Thread();
    EXPECT_EQ(rec->callDepth, 63);
}

TEST(ControlFlow, BlocksAndLoopsNestToTheLimit)
{
    for (bool loops : {false, true}) {
        for (int depth : {63, 64}) {
            ScriptWriter w = Writer();
            w.Label("SYSTEM_START");
            for (int d = 0; d < depth; ++d) {
                if (d == depth - 1) w.Line(700);
                loops ? w.Loop("1") : w.If("1");
            }
            w.Set("i", "=", "1");
            for (int d = 0; d < depth; ++d) loops ? w.EndLoop() : w.EndIf();
            Idle(w);
            Ran run(w);
            ASSERT_EQ(run.loaded, 0);
            if (depth == 63) {
                EXPECT_TRUE(run.runner->Codes().empty()) << loops;
                EXPECT_EQ(GameRunner::Int(V_I), 1);
                continue;
            }
            const std::string name = loops ? "LoopBegin" : "BlockBegin";
            EXPECT_EQ(run.runner->FirstText(), At("start.txt", 700) + "E101600 [" + name + "]：[" + name +
                                                   "]の入れ子が 64 を超えました。");
            EXPECT_EQ(GameRunner::Int(V_I), 0);
        }
    }
}

TEST(ControlFlow, ArgumentsAndReturnValuesOfEveryType)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Call("SUB", {IntValue("7"), RealValue("2.5"), StringValue("\"hey\"")});
    // Return values are indexed by their position among all values, not per type: the integer is
    // 1, the real 2 and the string 3.
    w.Set("i", "=", "$57[1]").Set("r", "=", "$58[2]").Set("s", "=", "$59[3]");
    // The decimal digits pack four flags into one number: 111 means that values 1 to 3 are present
    // and value 4 is not. Both results are read before the second call, which returns an empty
    // list.
    w.Set("a[0]", "=", "$60[0]").Set("a[1]", "=", "$60[1] + $60[2] * 10 + $60[3] * 100 + $60[4] * 1000");
    // A gap: argument 2 not given; argument 3 passed; system variable 53 beyond the count reads 0.
    w.Call("GAPS", {IntValue("1"), NoValue(), IntValue("3")});
    Idle(w);
    w.Label("SUB");
    w.Set("j", "=", "$53[1]").Set("ra[0]", "=", "$54[2]").Set("sa[0]", "=", "$55[3]");
    w.Set("a[2]", "=", "$56[0]").Set("a[3]", "=", "$56[1] + $56[2] * 10 + $56[3] * 100 + $56[4] * 1000");
    w.Set("ra[1]", "=", "$54[1]"); // an integer argument has no real form
    w.Return({IntValue("$53[1] * 2"), RealValue("$54[2] * 2"), StringValue("$55[3] + \"!\"")});
    // The result 301 reads as a count of 3, which includes the gap, then 0 for the missing
    // argument 2 and 1 for argument 1.
    w.Label("GAPS").Set("a[4]", "=", "$56[0] * 100 + $56[1] * 1 + $56[2] * 10");
    // 1 + 3 * 10 + 0 * 100 gives 31, so argument 3 keeps its position after the gap.
    w.Set("a[5]", "=", "$53[1] + $53[3] * 10 + $53[4] * 100");
    w.Return({});
    Ran run(w);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_TRUE(run.runner->Codes().empty());
    EXPECT_EQ(GameRunner::Int(V_J), 7);
    EXPECT_EQ(GameRunner::Real(V_RA, 0), 2.5);
    EXPECT_EQ(GameRunner::Str(V_SA, 0), "hey");
    EXPECT_EQ(GameRunner::Int(V_A, 2), 3);
    EXPECT_EQ(GameRunner::Int(V_A, 3), 111);
    EXPECT_EQ(GameRunner::Real(V_RA, 1), 0.0);
    EXPECT_EQ(GameRunner::Int(V_I), 14);
    EXPECT_EQ(GameRunner::Real(V_R), 5.0);
    EXPECT_EQ(GameRunner::Str(V_S), "hey!");
    EXPECT_EQ(GameRunner::Int(V_A, 0), 3);
    EXPECT_EQ(GameRunner::Int(V_A, 1), 111);
    EXPECT_EQ(GameRunner::Int(V_A, 4), 301);
    EXPECT_EQ(GameRunner::Int(V_A, 5), 31);
}

TEST(ControlFlow, AReturnRestoresTheDepthsOfTheCall)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    // The counter is logged after the call, so "12" shows that the caller's own loop is current
    // again and not the one SUB left open.
    w.Loop("2").If("1").Call("SUB").Set("log", "+=", "str($48)").EndIf().EndLoop();
    Idle(w);
    // The subroutine returns from inside a loop and a block of its own.
    w.Label("SUB").Loop("3").If("1").Return().EndIf().EndLoop().Return();
    Ran run(w);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_TRUE(run.runner->Codes().empty());
    EXPECT_EQ(GameRunner::Str(V_LOG), "12");
}

TEST(ControlFlow, AJumpInsideASubroutineAddsTheDepthsOfTheCall)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").If("1").If("1").Call("SUB").EndIf().EndIf();
    Idle(w);
    // SUB opens no block itself, so the 2 stored in i comes from the two If blocks around the call
    // and has to survive the jump to IN.
    w.Label("SUB").Jump("IN").Label("IN").Command(CMD_THREAD_INFO, {{1, "&i"}, {16, "1"}}).Return();
    Ran run(w);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_TRUE(run.runner->Codes().empty());
    EXPECT_EQ(GameRunner::Int(V_I), 2);
    auto* rec = Thread();
    // The two EndIf after the call can only close their blocks if the return left the caller's
    // depth at 2.
    EXPECT_EQ(rec->blockDepth, 0);
}

TEST(ControlFlow, JumpsAndCallsAcrossScriptFilesLoadTheSecondBodyOnFirstEntry)
{
    ScriptWriter start = Writer(0);
    start.Label("SYSTEM_START").Set("log", "+=", "\"0\"").Jump("THERE");
    start.Label("BACK")
        .Set("log", "+=", "\"2\"")
        .Call("FAR", {IntValue("5")})
        .Set("log", "+=", "str($57[1])");
    Idle(start);
    ScriptWriter sub = Writer(1);
    sub.Label("THERE").Set("log", "+=", "\"1\" + str(d)").WaitFrames("1").Jump("BACK");
    sub.Label("FAR").Return({IntValue("$53[1] + d")});
    // The game is assembled by hand, not through Ran, because the checks below look at the state
    // between loading and the first frame.
    CompiledGame game = BaseGame();
    // A variable local to the second file, created when its body first loads.
    game.variables.push_back({V_D, gamedata::TYPE_INT, {}, 40, 0, {}, gamedata::SCOPE_LOCAL, 1, 1});
    start.AddTo(game, "start.txt");
    sub.AddTo(game, "sub.txt");
    GameRunner runner(game);
    ASSERT_EQ(runner.Load(), 0);
    EXPECT_NE(g_scriptBodies[0], nullptr);
    EXPECT_EQ(g_scriptBodies[1], nullptr);
    EXPECT_EQ(Var_Record(V_D)->type, VAR_NONE);
    ASSERT_TRUE(runner.Frame());
    EXPECT_NE(g_scriptBodies[1], nullptr);
    // The first frame logs 0, jumps to the second file, logs 1 and the local variable's 40, then
    // stops at the wait.
    EXPECT_EQ(GameRunner::Str(V_LOG), "0140");
    runner.Run(3);
    // After the wait, BACK logs 2 and FAR returns 5 + 40 = 45, so the local variable still has its
    // value when the second file is entered again from the first.
    EXPECT_EQ(GameRunner::Str(V_LOG), "0140245");
    EXPECT_TRUE(runner.Codes().empty());
}

TEST(ControlFlow, ALabelNamedByAVariableIsLookedUpWhenItRuns)
{
    ScriptWriter w = Writer();
    // s becomes "T2", so T1 is passed over. A jump to T1 would run on into T2 and put a 1 in front
    // of the log.
    w.Label("SYSTEM_START").Set("s", "=", "\"T\" + str(2)").JumpTo("s");
    w.Label("T1").Set("log", "+=", "\"1\"");
    w.Label("T2").Set("log", "+=", "\"2\"").CallTo("\"S\" + str(1)").Set("log", "+=", "\"4\"");
    Idle(w);
    w.Label("S1").Set("log", "+=", "\"3\"").Return();
    Ran run(w);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_EQ(GameRunner::Str(V_LOG), "234");
    EXPECT_TRUE(run.runner->Codes().empty());
}

TEST(ControlFlow, LabelExistsAnswersIntoAnIntegerOrRealTarget)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(CMD_LABEL_EXISTS, {{0, "\"SYSTEM_START\"", gamedata::EVAL_STRING}, {1, "&i"}, {2, "1"}});
    w.Command(CMD_LABEL_EXISTS, {{0, "\"NONE\"", gamedata::EVAL_STRING}, {1, "&j"}, {2, "1"}});
    // Adding 10 makes the answer visible: 10 means that the missing label gave 0 and the script
    // went on, while 11 would mean it was found.
    w.Set("j", "+=", "10");
    w.Command(CMD_LABEL_EXISTS, {{0, "\"SYSTEM_START\"", gamedata::EVAL_STRING}, {1, "&r"}, {2, "1"}});
    w.Command(CMD_LABEL_EXISTS,
              {{0, "\"SYSTEM_START\"", gamedata::EVAL_STRING}, {1, "&k"}}); // no test: nothing
    w.Line(30).Command(CMD_LABEL_EXISTS,
                       {{0, "\"SYSTEM_START\"", gamedata::EVAL_STRING}, {1, "&s"}, {2, "1"}});
    Idle(w);
    Ran run(w);
    EXPECT_EQ(GameRunner::Int(V_I), 1);
    EXPECT_EQ(GameRunner::Int(V_J), 10);
    EXPECT_EQ(GameRunner::Real(V_R), 1.0);
    EXPECT_EQ(GameRunner::Int(V_K), 0);
    EXPECT_EQ(run.runner->FirstText(), At("start.txt", 30) + "E101140 変数の型が違います。");
}

} // namespace
