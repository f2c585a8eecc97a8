// Every error a script can raise through declarations, assignments, control flow and the
// thread commands, each from a small game: reported once, fatal, with the script file and
// line of the instruction in front, and the program stops there.
#include "tests/vm/script_game.h"

#include "foundation/err.h"
#include "include/engine_state.h"
#include "vm/vm_errors.h"

#include <functional>

using namespace vmtest;
using gamedata::BodyInstruction;
using gamedata::EVAL_STRING;
using gamedata::Param;
using qvtest::GameRunner;

namespace {

constexpr int FAULT_LINE = 42;

// One faulting script and the report expected from it. An empty text means that the wording is not
// compared, while the count, the fatal mark and the stop still are.
struct Case {
    const char* what;
    std::function<void(ScriptWriter&)> body; // the faulting instruction comes at FAULT_LINE
    std::string text;                        // after the location prefix
};

// The expression is script source, so a string literal needs its own quotes inside the C++ one:
// "\"t\"" passes the text t.
Param Text(uint8_t p, const std::string& expr)
{
    return {p, expr, EVAL_STRING};
}

TEST(ScriptErrors, EachIsReportedOnceWithTheScriptFileAndLine)
{
    // The escapes stand in a literal of their own because a hex escape takes every hex digit
    // behind it: an "a" written straight after \x08 would become part of it. The last piece is the
    // script name that the expected report quotes.
    const std::string state =
        std::string("\1\2\3\4\5\6\7\x08", 8) + "aaaaaa" + "aaaaaaaaaaaaaaaa" + "aaaaaaai" + "nope.txt";
    const Case cases[] = {
        {"else without a block", [](ScriptWriter& w) { w.Command(CMD_ELSE_BRANCH); },
         "E101300 [ElseBranch]：[ElseBranch]に対応する[BlockBegin]がありません。"},
        {"branch end without a block", [](ScriptWriter& w) { w.Command(CMD_JUMP_TO_BLOCK_END); },
         "E101300 [ElseBranch]：[ElseBranch]に対応する[BlockBegin]がありません。"},
        {"block end without a block", [](ScriptWriter& w) { w.Command(CMD_BLOCK_END); },
         "E101300 [BlockEnd]：[BlockEnd]に対応する[BlockBegin]がありません。"},
        {"break deeper than the blocks", [](ScriptWriter& w) { w.BlockBreak("1"); },
         "E101300 [BlockBreak]：[BlockBreak]に対応する[BlockBegin]がありません。"},
        {"restart deeper than the blocks", [](ScriptWriter& w) { w.BlockRestart(); },
         "E101300 [BlockRestart]：[BlockRestart]に対応する[BlockBegin]がありません。"},
        {"loop break without a loop", [](ScriptWriter& w) { w.Break(); },
         "E101300 [LoopBreak]：[LoopBreak]に対応する[LoopBegin]がありません。"},
        {"loop continue 2 in one loop",
         [](ScriptWriter& w) { w.Line(1).Loop("2").Line(FAULT_LINE).Continue("2").Line(50).EndLoop(); },
         "E101300 [LoopContinue]：[LoopContinue]に対応する[LoopBegin]がありません。"},
        {"top-level return of SYSTEM", [](ScriptWriter& w) { w.Return(); },
         "E101300 [Return]：[Return]に対応する[Call]がありません。"},
        {"loop end without a loop", [](ScriptWriter& w) { w.Command(CMD_LOOP_END); },
         "E108120 ループの終わりに対応するループがありません。"},
        {"jump to no label", [](ScriptWriter& w) { w.Jump("NOPE"); }, "E108180 ラベル[NOPE]がありません。"},
        {"call of no label", [](ScriptWriter& w) { w.Call("NOPE2"); }, "E108180 ラベル[NOPE2]がありません。"},
        {"thread start at no label",
         [](ScriptWriter& w) {
             // Parameter 0 carries the thread's name and parameter 34 the label it starts at. It
             // is the label that fails here, not the name.
             w.Command(CMD_THREAD_START, {Text(0, "\"t\""), Text(34, "\"NOPE3\"")});
         },
         "E108180 ラベル[NOPE3]がありません。"},
        {"no thread to start",
         [](ScriptWriter& w) {
             // With no label among the parameters, the command needs a thread that already exists,
             // so the missing ghost is the error.
             w.Command(CMD_THREAD_START, {Text(0, "\"ghost\""), {1, "1"}});
         },
         "E101400 [ThreadStart]：スレッド[ghost]がありません。"},
        {"no thread to end", [](ScriptWriter& w) { w.Command(CMD_THREAD_END, {Text(0, "\"ghost\"")}); },
         "E101400 [ThreadEnd]：スレッド[ghost]がありません。"},
        {"ending SYSTEM itself", [](ScriptWriter& w) { w.Command(CMD_THREAD_END); },
         "E101420 [ThreadEnd]：システムスレッドは終了できません。"},
        {"ending SYSTEM by path",
         [](ScriptWriter& w) { w.Command(CMD_THREAD_END, {Text(0, "\":SYSTEM\"")}); },
         "E101420 [ThreadEnd]：システムスレッドは終了できません。"},
        {"a thread path ending with /",
         [](ScriptWriter& w) {
             w.Command(CMD_THREAD_START, {Text(0, "\"grp/\""), Text(34, "\"IDLE\"")});
         },
         "E101293 [ThreadStart]のスレッド名[grp/]が「/」で終わっています。"},
        {"a thread in a missing group",
         [](ScriptWriter& w) {
             // The expected text of this case is empty, so the loop below checks everything but
             // the wording.
             w.Command(CMD_THREAD_START, {Text(0, "\"grp/t\""), Text(34, "\"IDLE\"")});
         },
         ""},
        {"a state string without the magic bytes",
         [](ScriptWriter& w) {
             // Parameter 35 carries the state string. This one fails at its leading bytes, whereas
             // the next case passes that check and fails at the script name.
             w.Command(CMD_THREAD_START, {Text(0, "\"t\""), Text(34, "\"IDLE\""), Text(35, "\"abc\"")});
         },
         "E900000 スレッドの状態文字列が正しくありません。"},
        {"a state string naming no script",
         [&state](ScriptWriter& w) {
             // The state goes between quotes as a literal of the script. Capturing it by reference
             // is sound because the cases are run inside this same function.
             w.Command(CMD_THREAD_START,
                       {Text(0, "\"t\""), Text(34, "\"IDLE\""), Text(35, "\"" + state + "\"")});
         },
         "E102130 [ThreadStart]：スクリプト[nope.txt]がありません。"},
        {"string -=", [](ScriptWriter& w) { w.Set("s", "-=", "\"x\""); }, "E101140 変数の型が違います。"},
        {"assigning a variable never created", [](ScriptWriter& w) { w.Set("d", "=", "1"); },
         "E101140 変数の型が違います。"},
        {"assigning a read-only system variable", [](ScriptWriter& w) { w.Set("$1", "=", "5"); },
         "E101150 このシステム変数には代入できません。"},
        {"subscript out of range", [](ScriptWriter& w) { w.Set("a[10]", "=", "1"); },
         "E107010 配列の添字が範囲外です。"},
        {"too many elements", [](ScriptWriter& w) { w.DeclareInt("d[2001][2000]"); },
         "E101100 配列の要素数が 4000000 を超えました。"},
        {"an empty array", [](ScriptWriter& w) { w.DeclareInt("d[0]"); },
         "E101110 配列の要素数が 0 以下です。"},
        {"an unassigned command", [](ScriptWriter& w) { w.Command(CMD_UNKNOWN_17); },
         "E900050 未定義のコマンドです。"},
        {"a division overflow",
         [](ScriptWriter& w) {
             w.Line(1).Set("i", "=", "-9223372036854775807 - 1").Line(FAULT_LINE).Set("i", "/=", "-1");
         },
         "整数の割り算の結果が範囲を超えました。\n（-9223372036854775808 ÷ -1）"},
        {"a block record missing",
         [](ScriptWriter& w) {
             // Raw takes the instruction as given, which allows argument lists of the wrong shape.
             // The line is then passed in the instruction itself.
             w.Raw(BodyInstruction{CMD_BLOCK_BEGIN, 0, {{0, 1, 0, w.Expr("1")}}, FAULT_LINE});
         },
         "[内部エラー]\n\n命令[BlockBegin]の引数の並びが壊れています。"},
        {"a call passing more than 16 values",
         [](ScriptWriter& w) {
             // The second field of the call is the number of values passed; 17 is the first count
             // over the limit of 16.
             w.Raw(BodyInstruction{CMD_CALL, 17, {{0, 3, 0, w.Expr("\"IDLE\"")}}, FAULT_LINE});
         },
         "[内部エラー]\n\n命令[Call]の引数の並びが壊れています。"},
        {"an assignment operator past ^=",
         [](ScriptWriter& w) {
             // The third field of the target's record selects the assignment operator, and 9 is
             // beyond the last one, ^=. The target itself is given as the address &i.
             w.Raw(BodyInstruction{
                 CMD_ASSIGN, 0, {{0, 1, 9, w.Expr("&i")}, {1, 1, 0, w.Expr("1")}}, FAULT_LINE});
         },
         "[内部エラー]\n\n命令[Assign]の引数の並びが壊れています。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh writer and a fresh run, so no error, variable or block carries
        // over from the case before.
        ScriptWriter w = Writer();
        // The first log entry proves that the script got as far as the fault. Line is set last so
        // that the next instruction written, the first one of the case's body, falls on
        // FAULT_LINE.
        w.Label("SYSTEM_START").Set("log", "=", "\"before\"").Line(FAULT_LINE);
        c.body(w);
        // Must not run: if the program went on after the error, log would read "after" in the
        // check below.
        w.Line(90).Set("log", "=", "\"after\"");
        Idle(w);
        Ran run(w, 3);
        ASSERT_EQ(run.loaded, 0);
        // A hard stop of the test if the count is wrong, since the next line indexes the first
        // report. A second report would mean that the error was raised again after the stop.
        ASSERT_EQ(run.runner->capture().reports().size(), 1u) << run.runner->FirstText();
        EXPECT_EQ(run.runner->capture().reports()[0].fatal, 1);
        if (!c.text.empty()) {
            EXPECT_EQ(run.runner->FirstText(), At("start.txt", FAULT_LINE) + c.text);
        }
        EXPECT_EQ(GameRunner::Str(V_LOG), "before");
        EXPECT_EQ(g_stopFlag.load(), 1);
    }
}

TEST(ScriptErrors, AThreadThatLeavesItsBodyStopsTheProgram)
{
    // Running off the end of the body, and a jump to a label past its end.
    {
        ScriptWriter w = Writer();
        // A single instruction and no Idle behind it: after position 0 the thread reaches position
        // 1, which equals the instruction count and is already outside.
        w.Label("SYSTEM_START").Line(7).Set("i", "=", "1");
        Ran run(w);
        ASSERT_EQ(run.loaded, 0);
        EXPECT_EQ(run.runner->FirstText(),
                  At("start.txt", 7) + "[内部エラー]\n\n実行位置 1 が、スクリプトの命令数 1 を超えました。");
    }
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Line(3).WaitFrames("1").Line(8).Jump("FAR");
    Idle(w);
    CompiledGame game = BaseGame();
    // Added to the label table by hand, with position 999 in script 0, because no place in this
    // script could give such a label.
    game.labels.push_back({"FAR", 999, 0});
    Ran run(w, 3, game);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_EQ(run.runner->Codes(), std::vector<int>{VM_ERR_PC_RANGE});
    EXPECT_EQ(run.runner->FirstText(),
              At("start.txt", 8) + "[内部エラー]\n\n実行位置 999 が、スクリプトの命令数 4 を超えました。");
}

TEST(ScriptErrors, AJumpToALabelTooDeepIsRefused)
{
    // Blocks and loops have separate limits, so each is tried alone, with the other depth at 0.
    for (bool loops : {false, true}) {
        ScriptWriter w = Writer();
        w.Label("SYSTEM_START").Line(12).Jump("DEEP");
        Idle(w);
        CompiledGame game = BaseGame();
        // The last two fields are the block depth and the loop depth recorded for the label. A
        // recorded depth of 64 is already refused.
        game.labels.push_back(
            {"DEEP", 0, 0, static_cast<uint8_t>(loops ? 0 : 64), static_cast<uint8_t>(loops ? 64 : 0)});
        Ran run(w, 2, game);
        ASSERT_EQ(run.loaded, 0);
        const std::string name = loops ? "LoopBegin" : "BlockBegin";
        EXPECT_EQ(run.runner->FirstText(),
                  At("start.txt", 12) + "E101600 [" + name + "]：[" + name + "]の入れ子が 64 を超えました。");
        // The refused jump must leave neither a block nor a loop open on the thread, not even part
        // of the 64.
        EXPECT_EQ(Thread()->blockDepth + Thread()->loopDepth, 0);
    }
}

TEST(ScriptErrors, AFailedTargetOrValueWritesNothing)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Set("a[0]", "=", "5").Set("a[3]", "=", "6");
    // The subscript fails after naming the array: nothing, not element 0, is written.
    w.Line(20).Set("a[i + 20]", "=", "7");
    Idle(w);
    {
        Ran run(w);
        EXPECT_EQ(run.runner->Codes(), std::vector<int>{ERR_SUBSCRIPT});
        // Element 0 was set to 5 before the fault. A write that fell back to the start of the
        // array would show here as 7.
        EXPECT_EQ(GameRunner::Int(V_A, 0), 5);
    }
    ScriptWriter v = Writer();
    // Subtracting from a string is a type error inside the value, so += has nothing to add and i
    // keeps its 7.
    v.Label("SYSTEM_START").Set("i", "=", "7").Line(20).Set("i", "+=", "\"x\" - 1");
    Idle(v);
    {
        Ran run(v);
        EXPECT_EQ(run.runner->Codes(), std::vector<int>{ERR_EXPR_TYPE});
        EXPECT_EQ(GameRunner::Int(V_I), 7);
    }
    // A declaration whose sizes or value fail leaves the variable as it was.
    for (const char* redeclared : {"d[a[20]]", "d[4]"}) {
        ScriptWriter d = Writer();
        // The first form fails in a size, as a[20] is out of range; the second has a valid size
        // and fails in the value. Both redeclare a variable that already holds two elements of 5.
        d.Label("SYSTEM_START").DeclareInt("d[2]", "5").Line(20).DeclareInt(redeclared, "\"x\" - 1");
        Idle(d);
        Ran run(d);
        // The count is compared, not the code, because the two forms fail for different reasons.
        EXPECT_EQ(run.runner->capture().reports().size(), 1u);
        EXPECT_EQ(Var_Record(V_D)->type, VAR_INT);
        // Still 2, not 4: the new size must not be stored before the value has been worked out.
        EXPECT_EQ(Var_Record(V_D)->dims[0], 2);
        EXPECT_EQ(GameRunner::Int(V_D, 1), 5);
    }
}

TEST(ScriptErrors, AMissingBodyIsReportedEachTimeItIsNeeded)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Line(5).Jump("ELSEWHERE").Jump("SYSTEM_START");
    CompiledGame game = BaseGame();
    // Script 1 is listed and has a label, but no body is supplied for it, so the jump passes the
    // label lookup and fails when the body is loaded.
    game.scripts.push_back({1, "gone.txt", 0});
    game.labels.push_back({"ELSEWHERE", 0, 1});
    Ran run(w, 2, game);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_EQ(run.runner->Codes(), std::vector<int>{ERR_FILE_MISSING});
    EXPECT_EQ(run.runner->FirstText(), "[kvbin\\kvt00001.kbn]ファイルが\n存在しません。");
    // The failed load was not kept: the next need reports it again.
    g_stopFlag = 0;
    run.runner->Frame();
    EXPECT_EQ(run.runner->Codes(), (std::vector<int>{ERR_FILE_MISSING, ERR_FILE_MISSING}));
}

} // namespace
