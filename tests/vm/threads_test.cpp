// Script threads run end to end: running order by order value, waits of frames and of
// milliseconds on the fake clock, starting, re-targeting and ending threads, questions about
// threads and script files, and thread state strings that put a thread back where another
// stood.
#include "tests/vm/script_game.h"

#include "include/engine_state.h"
#include "vm/compiled_data.h"
#include "vm/script_body.h"
#include "vm/vm_errors.h"

#include <cstring>

using namespace vmtest;
using gamedata::EVAL_STRING;
using gamedata::IntValue;
using gamedata::Param;
using qvtest::GameRunner;

namespace {

constexpr uint8_t THREAD_START = 93;
constexpr uint8_t THREAD_END = 94;
constexpr uint8_t THREAD_INFO = 95;

Param Text(uint8_t p, const std::string& expr)
{
    return {p, expr, EVAL_STRING};
}

// A thread that appends `letter` to the log once per frame, for ever.
void Appender(ScriptWriter& w, const std::string& label, const std::string& letter)
{
    w.Label(label).Set("log", "+=", "\"" + letter + "\"").WaitFrames("1").Jump(label);
}

TEST(Threads, HigherOrderRunsFirstAndThreadsStartedDuringAPassShiftTheRest)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(THREAD_START, {Text(0, "\"lo\""), Text(34, "\"LO\""), {3, "10"}});
    w.Command(THREAD_START, {Text(0, "\"hi\""), Text(34, "\"HI\""), {3, "300"}});
    Appender(w, "S", "S");
    Appender(w, "LO", "l");
    Appender(w, "HI", "h");
    Ran run(w, 3);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_TRUE(run.runner->Codes().empty());
    // The first pass visits children by position from the last: "lo", inserted in front,
    // moves "SYSTEM"'s position up and is reached in the same pass; "hi" lands behind it.
    EXPECT_EQ(GameRunner::Str(V_LOG), "SlhSlhSl");
}

TEST(Threads, AnExtraPassRunsTheStartedThreadInTheSameFrame)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(THREAD_START, {Text(0, "\"t\""), Text(34, "\"T\""), {3, "300"}, {37, "1"}});
    w.Set("log", "+=", "\"S\"").WaitFrames("1000");
    w.Label("T").Set("log", "+=", "\"t\"").Set("i", "=", "$103").WaitFrames("1000");
    Ran run(w, 1);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_EQ(GameRunner::Str(V_LOG), "St");
    EXPECT_EQ(GameRunner::Int(V_I), 2); // the second pass of the first frame
    EXPECT_EQ(g_vmPassCounter, 2u);
}

TEST(Threads, OrderValuesFollowTheirOperator)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    // New threads: the base is 1; -= below 1 gives 1.
    w.Command(THREAD_START, {Text(0, "\"a\""), Text(34, "\"IDLE\"")});
    w.Command(THREAD_START, {Text(0, "\"b\""), Text(34, "\"IDLE\""), {3, "5", 1, 2}});
    w.Command(THREAD_START, {Text(0, "\"c\""), Text(34, "\"IDLE\""), {3, "5", 1, 1}});
    // Existing threads: the base is their order.
    w.Command(THREAD_START, {Text(0, "\"c\""), {3, "4", 1, 3}});  // 6 * 4
    w.Command(THREAD_START, {Text(0, "\"a\""), {3, "0", 1, 4}});  // / 0 keeps 1
    w.Command(THREAD_START, {Text(0, "\"c\""), {3, "50", 1, 2}}); // 24 - 50 -> 1
    w.Command(THREAD_START, {Text(0, "\"b\""), {3, "-7", 1, 0}}); // = -7
    w.Command(THREAD_START, {Text(0, "\"a\""), {3, "7", 1, 9}});  // another operator keeps 1
    for (const char* name : {"a", "b", "c"}) {
        const int slot = name[0] - 'a';
        w.Command(
            THREAD_INFO,
            {Text(0, std::string("\"") + name + "\""), {1, "a[" + std::to_string(slot) + "]"}, {5, "1"}});
    }
    Idle(w);
    Ran run(w, 1);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_TRUE(run.runner->Codes().empty());
    EXPECT_EQ(GameRunner::Int(V_A, 0), 1);
    EXPECT_EQ(GameRunner::Int(V_A, 1), -7);
    EXPECT_EQ(GameRunner::Int(V_A, 2), 1);
    // Siblings stay in ascending order; a node moved to an order it shares goes behind the
    // others of that order: b (-7), then c and a (1, a moved last).
    std::string order;
    for (TreeNode* n = g_threadRoot->firstChild; n; n = n->nextSibling) order += n->name[0] ? n->name : "-";
    EXPECT_EQ(order, "bca-SYSTEM");
}

TEST(Threads, WaitsOfFramesCountPasses)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Set("log", "+=", "\"x\"").WaitFrames("3").Set("log", "+=", "\"y\"");
    w.WaitFrames("1").Set("log", "+=", "\"z\"");
    w.Command(CMD_WAIT, {{0, "0"}, {1, "0"}}).Set("log", "+=", "\"0\""); // no wait at all
    Idle(w);
    CompiledGame game = BaseGame();
    w.AddTo(game, "start.txt");
    GameRunner runner(game);
    ASSERT_EQ(runner.Load(), 0);
    std::vector<std::string> seen;
    for (int frame = 1; frame <= 6; ++frame) {
        runner.Frame();
        seen.push_back(GameRunner::Str(V_LOG));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "x", "x", "xy", "xyz0", "xyz0"}));
}

TEST(Threads, WaitsOfMillisecondsFollowTheClock)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Set("log", "+=", "\"a\"").WaitMs("100").Set("log", "+=", "\"b\"");
    w.WaitMs("32").Set("log", "+=", "\"c\"");
    Idle(w);
    CompiledGame game = BaseGame();
    w.AddTo(game, "start.txt");
    GameRunner runner(game, 0xFFFFFFF0u); // the deadline wraps past 0
    ASSERT_EQ(runner.Load(), 0);
    std::string seen;
    for (int frame = 0; frame < 12; ++frame) {
        runner.Frame();
        seen += GameRunner::Str(V_LOG) + ",";
        runner.Advance(16);
    }
    // "a" at 0 ms; the 100 ms deadline is reached at 112 ms (frame 7); the 32 ms deadline,
    // set at 112, is reached exactly at 144 (frame 9).
    EXPECT_EQ(seen, "a,a,a,a,a,a,a,ab,ab,abc,abc,abc,");
    EXPECT_TRUE(runner.Codes().empty());
}

TEST(Threads, RunBytesDisableAThreadWithoutMovingIt)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Command(THREAD_START, {Text(0, "\"t\""), Text(34, "\"T\"")});
    w.WaitFrames("2").Command(THREAD_START, {Text(0, "\"t\""), {2, "0"}});
    w.WaitFrames("2").Command(THREAD_START, {Text(0, "\"t\""), {2, "1"}});
    Idle(w);
    Appender(w, "T", "t");
    Ran run(w, 7);
    ASSERT_EQ(run.loaded, 0);
    // "t" runs in frames 1 and 2, is disabled in frame 3 before its turn, and runs again
    // from frame 5 on, where it stood.
    EXPECT_EQ(GameRunner::Str(V_LOG), "ttttt");
    EXPECT_TRUE(run.runner->Codes().empty());
}

TEST(Threads, RetargetingTheCurrentThreadGoesOnAtTheLabelWithFreshSlots)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(THREAD_START, {Text(0, "\"\""), Text(34, "\"NEXT\""), {4, "11"}, {13, "20"}, {14, "3"}});
    w.Set("log", "+=", "\"never\"");
    w.Label("NEXT").Set(
        "log", "+=", "str($61[1]) + \",\" + str($61[10]) + \",\" + str($62[1]) + \",\" + str($61[2])");
    Idle(w);
    Ran run(w, 2);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_EQ(GameRunner::Str(V_LOG), "11,20,3,0"); // integer arithmetic truncates the real
    EXPECT_TRUE(run.runner->Codes().empty());
}

TEST(Threads, EndingThreads)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    for (const char* name : {"\"a\"", "\"b\"", "\"c\""})
        w.Command(THREAD_START, {Text(0, name), Text(34, "\"T\"")});
    w.WaitFrames("1");
    w.Command(THREAD_END, {Text(0, "\"b\"")}).Set("log", "+=", "\"|\""); // another thread: goes on
    Idle(w);
    // Each thread appends its name; "a" ends itself, "c" returns at its top level.
    w.Label("T").Set("log", "+=", "$118");
    w.If("$118 == \"a\"").Command(THREAD_END).EndIf();
    w.If("$118 == \"c\"").Return().EndIf();
    w.WaitFrames("1").Jump("T");
    Ran run(w, 4);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_TRUE(run.runner->Codes().empty());
    // Frame 1: "a", started in front of "SYSTEM", is reached in the same pass and ends
    // itself. Frame 2: "SYSTEM" ends "b" before its turn and goes on; "c" returns at its top.
    EXPECT_EQ(GameRunner::Str(V_LOG), "a|c");
    EXPECT_EQ(g_threadRoot->childCount, 2);
    EXPECT_EQ(Thread("a"), nullptr);
}

TEST(Threads, ThreadInfoAnswersAboutAnyThread)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Line(10).Command(THREAD_START, {Text(0, "\"t\""), Text(34, "\"T\""), {3, "7"}});
    w.WaitFrames("1");
    const struct {
        int selector;
        std::string target;
    } asks[] = {{2, "a[0]"},  {3, "a[1]"},  {5, "a[2]"},  {8, "a[3]"}, {11, "a[4]"},
                {16, "a[5]"}, {17, "a[6]"}, {18, "a[7]"}, {7, "a[8]"}, {6, "sa[0]"}};
    for (const auto& ask : asks)
        w.Command(THREAD_INFO,
                  {Text(0, "\"t\""), {1, ask.target}, {static_cast<uint8_t>(ask.selector), "1"}});
    // Not found: the target reads empty, whatever its type.
    w.Set("i", "=", "5").Set("s", "=", "\"x\"");
    w.Command(THREAD_INFO, {Text(0, "\"none\""), {1, "&i"}, {2, "1"}});
    w.Command(THREAD_INFO, {Text(0, "\"none\""), {1, "&s"}, {2, "1"}});
    // The current thread: the line of the instruction being run.
    w.Line(40).Command(THREAD_INFO, {{1, "&j"}, {8, "1"}});
    // A name into a number is a type error.
    w.Line(50).Command(THREAD_INFO, {{1, "&k"}, {6, "1"}});
    Idle(w);
    w.Label("T").Line(100).Loop("-1").If("1").Call("SUB").EndIf().EndLoop();
    w.Label("SUB").Line(200).WaitFrames("1000");
    Ran run(w, 3);
    ASSERT_EQ(run.loaded, 0);
    const int64_t expected[] = {1, 1, 7, 200, 102, 1, 1, 1, 0};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(GameRunner::Int(V_A, k), expected[k]) << k;
    EXPECT_EQ(GameRunner::Str(V_SA, 0), "start.txt");
    EXPECT_EQ(GameRunner::Int(V_I), 0);
    EXPECT_EQ(GameRunner::Str(V_S), "");
    EXPECT_EQ(GameRunner::Int(V_J), 40);
    EXPECT_EQ(run.runner->Codes(), std::vector<int>{ERR_VAR_TYPE});
    EXPECT_EQ(run.runner->FirstText(), At("start.txt", 50) + "E101140 変数の型が違います。");
}

TEST(Threads, ScriptFileInfo)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(CMD_SCRIPT_FILE_INFO, {{5, "a[0]"}, {1, "1"}});
    w.Command(CMD_SCRIPT_FILE_INFO, {{5, "a[1]"}, {2, "1"}, {4, "2"}});
    w.Command(CMD_SCRIPT_FILE_INFO, {{5, "a[2]"}, {2, "1"}, {4, "3"}});
    w.Command(CMD_SCRIPT_FILE_INFO, {{5, "sa[0]"}, {0, "1"}, {4, "1"}});
    w.Command(CMD_SCRIPT_FILE_INFO, {{5, "sa[1]"}, {0, "1"}, {4, "0"}});
    w.Command(CMD_SCRIPT_FILE_INFO, {{5, "a[3]"}, {3, "1"}});
    w.Set("a[4]", "=", "9").Command(CMD_SCRIPT_FILE_INFO, {{5, "a[4]"}});
    Idle(w);
    CompiledGame game = BaseGame();
    game.scripts = {{0, "start.txt", 5}, {1, "two.txt", 6}};
    game.bodies.push_back({1, gamedata::ScriptBodyFile({})});
    Ran run(w, 1, game);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_EQ(GameRunner::Int(V_A, 0), 2);
    EXPECT_EQ(GameRunner::Int(V_A, 1), 6);
    EXPECT_EQ(GameRunner::Int(V_A, 2), 0);
    EXPECT_EQ(GameRunner::Str(V_SA, 0), "start.txt");
    EXPECT_EQ(GameRunner::Str(V_SA, 1), "");
    EXPECT_EQ(GameRunner::Int(V_A, 3), 0);
    EXPECT_EQ(GameRunner::Int(V_A, 4), 0);
}

// "SYSTEM" writes its state inside a call, a block and a loop, finishes, then starts a thread
// "R" from that state: R goes on where SYSTEM stood, with the same stacks.
TEST(Threads, AStateStringPutsAThreadBackWhereItStood)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Loop("2").If("1").Call("SUB").Set("log", "+=", "\"r\"").EndIf().EndLoop();
    w.Set("log", "+=", "\"[\" + $118 + \"]\"");
    w.If("$118 == \"SYSTEM\"")
        .Command(THREAD_START, {Text(0, "\"R\""), Text(34, "\"IDLE\""), Text(35, "s")})
        .EndIf();
    Idle(w);
    w.Label("SUB").Set("log", "+=", "\"s\"");
    w.If("$48 == 1").Command(THREAD_INFO, {{1, "&s"}, {19, "1"}}).EndIf();
    w.Return();
    ScriptWriter other = Writer(1);
    Idle(other, "ELSEWHERE");
    CompiledGame game = BaseGame();
    other.AddTo(game, "other.txt");
    Ran run(w, 4, game);
    ASSERT_EQ(run.loaded, 0);
    EXPECT_TRUE(run.runner->Codes().empty());
    EXPECT_EQ(GameRunner::Str(V_LOG), "srsr[SYSTEM]rsr[R]");
    // 8 magic bytes, depths and frames: two blocks, one call, one loop.
    EXPECT_EQ(GameRunner::Str(V_S).size(),
              8 + 2 + 2 * 18 + 2 + 20 + 2 + 34 + 24 + std::string("start.txt").size());
}

TEST(Threads, StateStringOfAThreadAtTopLevelAndItsScriptNameIgnoringCase)
{
    CompiledGame game = BaseGame();
    game.scripts = {{0, "start.txt", 0}, {1, "Sub.TXT", 0}};
    ScriptWriter sub = Writer(1);
    sub.Label("SUBSTART").Set("i", "=", "1").Set("j", "=", "2").Label("HERE").Set("k", "=", "3");
    Idle(sub, "SUBIDLE");
    sub.AddTo(game);
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Command(THREAD_START, {Text(0, "\"t\""), Text(34, "\"SUBSTART\""), {1, "0"}});
    Idle(w);
    w.AddTo(game, "start.txt");
    GameRunner runner(game);
    ASSERT_EQ(runner.Load(), 0);
    runner.Frame();
    ThreadRecord* t = Thread("t");
    ASSERT_NE(t, nullptr);
    std::string state;
    ASSERT_EQ(Script_FormatThreadState(state, t), 38 + 7);
    EXPECT_EQ(state, std::string("\1\2\3\4\5\6\7\x08", 8) + "aaaaaa" + "aaaaaaaa" + "aaaaaaaa" + "aaaaaaah" +
                         "Sub.TXT");
    // Another thread takes it with the name in another case: same script, same place.
    state.replace(state.size() - 7, 7, "sUB.txt");
    state[8 + 6 + 8 + 7] = 'c'; // pc 2
    ThreadRecord* system = Thread();
    ASSERT_EQ(Script_ParseThreadState(state.data(), state.size(), system),
              static_cast<int32_t>(state.size()));
    EXPECT_EQ(system->script, 1);
    EXPECT_EQ(system->pc, 2u);
    EXPECT_NE(system->body, nullptr);
    runner.Frame();
    EXPECT_EQ(GameRunner::Int(V_K), 3);
    EXPECT_EQ(GameRunner::Int(V_I), 0);
}

TEST(Threads, BadStateStringsChangeNothing)
{
    CompiledGame game = BaseGame();
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START").Loop("2").If("1").Set("i", "=", "1");
    w.Command(THREAD_INFO, {{1, "&s"}, {19, "1"}}).EndIf().EndLoop();
    Idle(w);
    w.AddTo(game, "start.txt");
    GameRunner runner(game);
    ASSERT_EQ(runner.Load(), 0);
    runner.Frame();
    const std::string good = GameRunner::Str(V_S);
    ASSERT_GT(good.size(), 40u);
    ThreadRecord* t = Thread();
    const ThreadRecord before = *t;

    std::string deep = good;
    deep.replace(8, 2, "eb"); // block depth 65
    std::string badLetter = good;
    badLetter[12] = 'q';
    std::string farCall = std::string("\1\2\3\4\5\6\7\x08", 8) + "aa" + "ab" + "aaaa" + "aaaaaaaa" +
                          "aaaaaaab" + "aa" + "aaaaaaaa" + "aaaaaaaa" + "aaaaaaaj" + "start.txt";
    const struct {
        std::string text;
        int code;
    } cases[] = {
        {"", ERR_STATE_STRING},
        {std::string("\1\2\3\4\5\6\7\11") + "aaaa", ERR_STATE_STRING},
        {good.substr(0, good.size() - 1), ERR_STATE_STRING},
        {good.substr(0, 30), ERR_STATE_STRING},
        {deep, ERR_STATE_STRING},
        {badLetter, ERR_STATE_STRING},
        {farCall, ERR_STATE_STRING}, // a call frame in script 1 of a game of one script
        {good.substr(0, good.size() - 9) + "nope.txt!", ERR_STATE_SCRIPT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        size_t reports = runner.capture().reports().size();
        EXPECT_EQ(Script_ParseThreadState(c.text.data(), c.text.size(), t), 0);
        ASSERT_EQ(runner.capture().reports().size(), reports + 1);
        EXPECT_EQ(runner.capture().reports().back().code, c.code);
        EXPECT_EQ(std::memcmp(&before, t, sizeof before), 0);
        g_stopFlag = 0;
    }
    EXPECT_EQ(Script_ParseThreadState(nullptr, 0, t), -1);
    EXPECT_EQ(Script_ParseThreadState(good.data(), good.size(), nullptr), -1);
}

} // namespace
