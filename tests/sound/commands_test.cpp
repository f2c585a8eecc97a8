// The sound commands in running scripts: command 87 creates, loads, configures, plays,
// pauses and stops; command 89 reports each state; command 88 releases nodes and groups;
// a missing file or node does nothing; a file for a group stops the program.
#include "include/project_settings.h"
#include "tests/sound/sound_fixture.h"

using namespace sndtest;
using gamedata::EVAL_STRING;
using gamedata::Param;
using vmtest::V_A;
using vmtest::V_S;

namespace {

// The quotes are part of the value: a parameter holds script text, so the path has to arrive there
// as a string constant. The path itself must not hold a quote.
Param Path(const std::string& path)
{
    return {0, "\"" + path + "\"", EVAL_STRING};
}
// The extension may be left off and the case may differ: the first test gives "Theme" and reads
// back "theme.ogg".
Param File(const std::string& file)
{
    return {2, "\"" + file + "\"", EVAL_STRING};
}
// The expression goes in bare, so numbers, variables and names such as a[0] are all passed as
// text.
Param P(uint8_t p, const std::string& expr)
{
    return {p, expr};
}
// Command 89 on `path` asking parameter `p`, into `target`.
void Query(gamedata::ScriptWriter& w, const std::string& path, uint8_t p, const std::string& target)
{
    // The asked parameter is switched on with "1" and parameter 23 names the variable that takes
    // the answer.
    w.Command(CMD_SOUND_QUERY, {Path(path), P(p, "1"), P(23, target)});
}

// Ends the script with an idle wait, so the program is still running after its last command, and
// adds it to a base game as start.txt. Call it last: the writer's commands are handed over here,
// and SoundRig loads the game in its constructor.
gamedata::CompiledGame Game(gamedata::ScriptWriter& w)
{
    vmtest::Idle(w);
    gamedata::CompiledGame game = vmtest::BaseGame();
    w.AddTo(game, "start.txt");
    return game;
}

// The whole script runs in one frame, before any tick has moved the sound on, so each query sees
// just what the commands above it did. The answers are collected in a[0] to a[9] and compared
// afterwards.
TEST(SoundCommands, EachStateIsReportedAsTheScriptMovesThrough)
{
    gamedata::ScriptWriter w = vmtest::Writer();
    // The slash at the end makes this a group and not a sound.
    w.Command(CMD_SOUND, {Path("bgm/"), P(10, "200")}); // a group at 200
    Query(w, "bgm/theme", 1, "a[0]");                    // no node yet: 0
    // The file is what makes the node. Parameter 9 asks for two passes and 7 puts the loop start
    // at 250 ms, which the wrap check further down relies on.
    w.Command(CMD_SOUND, {Path("bgm/theme"), File("Theme"), P(9, "2"), P(7, "250")});
    Query(w, "bgm/theme", 1, "a[1]"); // a file is given
    Query(w, "bgm/theme", 3, "a[2]"); // loaded, not playing
    // Commands 87 and 89 number things differently: pan is set with 11 and read with 6, speed is
    // set with 12 and read with 7, volume is set with 10 and read with 5.
    w.Command(CMD_SOUND, {Path("bgm/theme"), P(3, "1"), P(5, "0"), P(11, "100"), P(12, "300")});
    Query(w, "bgm/theme", 3, "a[3]"); // playing
    w.Command(CMD_SOUND, {Path("bgm/theme"), P(4, "1")});
    Query(w, "bgm/theme", 4, "a[4]"); // paused
    Query(w, "bgm/theme", 6, "a[5]"); // pan
    Query(w, "bgm/theme", 7, "a[6]"); // speed
    w.Command(CMD_SOUND, {Path("bgm/theme"), P(4, "0"), P(10, "64")});
    Query(w, "bgm/theme", 5, "a[7]"); // volume
    w.Command(CMD_SOUND_QUERY, {Path("bgm/theme"), P(16, "1"), P(23, "a[8]")}); // length
    w.Command(CMD_SOUND_QUERY, {Path("bgm/theme"), P(8, "1"), P(23, "s")});      // file name
    // Three questions share one target here; the table expects a[9] to end up holding 44100, the
    // rate of the tone.
    w.Command(CMD_SOUND_QUERY, {Path("bgm/theme"), P(17, "1"), P(18, "1"), P(19, "1"), P(23, "a[9]")});
    vmtest::Idle(w, "WAIT1");
    gamedata::CompiledGame game = Game(w);

    SoundRig rig(game);
    // One second of sound gives the 1000 ms expected in a[8], and its rate gives the 44100 in
    // a[9].
    rig.Write("theme.ogg", gamedata::OggFile(gamedata::SineTone(2, 44100, 441, 12000, 1.0)));
    ASSERT_TRUE(rig.runner().Frame());
    EXPECT_TRUE(rig.runner().capture().reports().empty()) << rig.runner().FirstText();
    // Indexed like a[]: entry k is the answer the script stored in a[k].
    const int64_t expect[] = {0, 1, 0, 1, 1, 100, 300, 64, 1000, 44100};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(qvtest::GameRunner::Int(V_A, k), expect[k]) << k;
    EXPECT_EQ(qvtest::GameRunner::Str(V_S), "theme.ogg");

    // The node plays under its group at 200 x 64: positions restart at the loop start.
    TreeNode* node = Tree_FindPath(g_soundRoot, "S0/bgm/theme", 0);
    // This has to stop the test on failure, since the record is read through the node next.
    ASSERT_NE(node, nullptr);
    SoundRecord* r = Snd_Record(node);
    // Multiplication binds before the shift: 64 * 200 = 12800, and 12800 >> 8 = 50.
    EXPECT_EQ(Snd_EffectiveVolume(node), 64 * 200 >> 8);
    int64_t lastPosition = 0;
    bool restarted = false;
    // At most 250 ticks of 10 ms. The two passes hold 1000 + 750 ms of sound, and speed 300
    // shortens them to about 1.6 s, so the limit is reached only when the node fails to end.
    for (int t = 0; t < 250 && r->state.load() != SND_STATE_EMPTY; ++t) {
        rig.Tick();
        // The tick may have ended the node. Its position is then left unread, as one set back at
        // the end would look like a wrap.
        if (r->state.load() == SND_STATE_EMPTY) break;
        // Bytes to milliseconds: at 176400 bytes per second (16-bit stereo, 44.1 kHz), 44100 bytes
        // are 250 ms.
        const int64_t position = r->playedBytes * 1000 / r->bytesPerSec;
        // Only a wrap moves the position back. It is seen up to a tick late, so it may already be
        // somewhat past the loop start at 250 ms; a restart from 0 would fail here.
        if (position < lastPosition) {
            restarted = true;
            EXPECT_GE(position, 250);
            EXPECT_LT(position, 300);
        }
        lastPosition = position;
    }
    EXPECT_TRUE(restarted);
    EXPECT_EQ(r->state.load(), SND_STATE_EMPTY) << "stopped after two passes";
}

// Waits a frame at a time until command 89 says `path` no longer plays.
void WaitForTheEnd(gamedata::ScriptWriter& w, const std::string& path)
{
    // Loops without a limit, with a[0] as scratch, so a caller must not keep a result there. The
    // one-frame wait hands control back to the test, whose tick is what moves the sound towards
    // its end.
    w.Loop("-1");
    Query(w, path, 3, "a[0]");
    w.If("a[0] == 0").Break().EndIf().WaitFrames("1").EndLoop();
}

// The markers a[1], a[2] and a[3] are set after each wait, so the first one missing shows which
// play never ended.
TEST(SoundCommands, AReplayAfterTheEndPlaysItsPassesAgainAndEnds)
{
    // Two passes, then a replay without a file (the passes of its load), then a replay with
    // three passes: the script waits for each end, so a sound that never ends stops it here.
    gamedata::ScriptWriter w = vmtest::Writer();
    w.Command(CMD_SOUND, {Path("se"), File("n.wav"), P(9, "2"), P(3, "1")});
    WaitForTheEnd(w, "se");
    // No file is given, so this plays what the node already holds: a sound that ran to its end can
    // be started again without a new load.
    w.Set("a[1]", "=", "1").Command(CMD_SOUND, {Path("se"), P(3, "1")});
    WaitForTheEnd(w, "se");
    w.Set("a[2]", "=", "1").Command(CMD_SOUND, {Path("se"), P(9, "3"), P(3, "1")});
    WaitForTheEnd(w, "se");
    w.Set("a[3]", "=", "1");
    // This follows the last marker without a wait, so a[4] is filled in the same frame that ends
    // the test's loop.
    w.Command(CMD_SOUND_QUERY, {Path("se"), P(14, "1"), P(23, "a[4]")}); // passes played
    vmtest::Idle(w, "WAIT1");
    gamedata::CompiledGame game = Game(w);
    SoundRig rig(game);
    // 11025 frames are 250 ms. Seven passes take about 175 ticks, well inside the 600 the loop
    // below allows.
    constexpr size_t LENGTH = 44100 / 4;
    rig.Write("n.wav", gamedata::WavFile(gamedata::NumberedSound(2, 44100, LENGTH)));

    std::vector<int16_t> out;
    // Script and sound take turns: a frame lets the script look at the state, then a tick plays 10
    // ms and keeps the output.
    for (int t = 0; t < 600 && qvtest::GameRunner::Int(V_A, 3) == 0; ++t) {
        ASSERT_TRUE(rig.runner().Frame()) << rig.runner().FirstText();
        rig.Tick(&out);
    }
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 1), 1) << "the first play ended";
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 2), 1) << "the replay ended";
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 3), 1) << "the replay with three passes ended";
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 4), 0) << "an ended sound has played no passes";

    // What was heard: exactly seven passes, each frame once, in order.
    std::vector<int64_t> heard;
    // The silence between an end and the next replay depends on when the script notices the end,
    // so it is dropped and only the order of the sounding frames counts.
    for (int64_t n : Numbers(out))
        if (n >= 0) heard.push_back(n);
    std::vector<int64_t> passes;
    for (int pass = 0; pass < 2 + 2 + 3; ++pass)
        for (size_t n = 0; n < LENGTH; ++n) passes.push_back(static_cast<int64_t>(n));
    // The sizes are compared first because a wrong count then prints as two numbers; the lists
    // hold 77175 entries each and are only compared as a whole.
    EXPECT_EQ(heard.size(), passes.size());
    EXPECT_TRUE(heard == passes) << "the passes came out in a different order";
}

// The stop with its fade follows the play in the same frame, so a command that waited for the fade
// would show up as a[0] being 0.
TEST(SoundCommands, StopFadesOutWithoutWaitingAndAFileReplacesTheSound)
{
    gamedata::ScriptWriter w = vmtest::Writer();
    w.Command(CMD_SOUND, {Path("se"), File("a.wav"), P(3, "1")})
        .Command(CMD_SOUND, {Path("se"), P(3, "0"), P(5, "2000")});
    Query(w, "se", 3, "a[0]"); // still playing while it fades
    vmtest::Idle(w, "WAIT1");
    gamedata::CompiledGame game = Game(w);
    SoundRig rig(game);
    // Three seconds outlast the 2100 ms played below, so the end of the tone cannot be what
    // empties the node.
    rig.Write("a.wav", gamedata::WavFile(gamedata::SineTone(2, 44100, 441, 12000, 3.0)));
    ASSERT_TRUE(rig.runner().Frame());
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 0), 1);
    TreeNode* node = Tree_FindPath(g_soundRoot, "S0/se", 0);
    // The two plays stand on either side of the 2000 ms fade: at 1900 ms it must still be running,
    // at 2100 ms it must be over.
    rig.Play(1900);
    EXPECT_EQ(Snd_Record(node)->state.load(), SND_STATE_STOPPING);
    rig.Play(200);
    EXPECT_EQ(Snd_Record(node)->state.load(), SND_STATE_EMPTY);
}

TEST(SoundCommands, MissingFilesAndNodesDoNothing)
{
    gamedata::ScriptWriter w = vmtest::Writer();
    // Both targets start with values no answer would give, so 0 and an empty string at the end
    // prove that the queries wrote to them.
    w.Set("a[0]", "=", "7")
        .Set("s", "=", "\"x\"")
        .Command(CMD_SOUND, {Path("voice"), File("nothing"), P(3, "1")})
        .Command(CMD_SOUND, {Path("ghost"), P(3, "1"), P(10, "5")}); // no node, no file
    Query(w, "voice", 3, "a[1]");
    Query(w, "nobody", 5, "a[0]");
    w.Command(CMD_SOUND_QUERY, {Path("nobody"), P(8, "1"), P(23, "s")});
    w.Command(CMD_SOUND_RELEASE, {Path("nobody")});
    vmtest::Idle(w, "WAIT1");
    gamedata::CompiledGame game = Game(w);
    SoundRig rig(game);
    ASSERT_TRUE(rig.runner().Frame());
    EXPECT_TRUE(rig.runner().capture().reports().empty()) << rig.runner().FirstText();
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 0), 0);
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 1), 0);
    EXPECT_EQ(qvtest::GameRunner::Str(V_S), "");
    // A command without a file makes no node, while "voice", which named a file that was not
    // found, does get one and stays empty.
    EXPECT_EQ(Tree_FindPath(g_soundRoot, "S0/ghost", 0), nullptr);
    TreeNode* voice = Tree_FindPath(g_soundRoot, "S0/voice", 0);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(Snd_Record(voice)->state.load(), SND_STATE_EMPTY);
}

TEST(SoundCommands, WithSoundOffAGamesGroupsAndQueriesDoNothing)
{
    // The player turned sound off (or no audio device opened): command 87 makes no nodes, so
    // the groups a game builds are never there; asking about or releasing sounds in them
    // answers as for a missing node instead of stopping the game on a missing group.
    gamedata::ScriptWriter w = vmtest::Writer();
    w.Set("a[0]", "=", "7")
        .Set("s", "=", "\"x\"")
        .Command(CMD_SOUND, {Path("bgm/")})
        .Command(CMD_SOUND, {Path("bgm/theme"), File("a.wav"), P(3, "1")});
    Query(w, "bgm/theme", 3, "a[0]");
    w.Command(CMD_SOUND_QUERY, {Path("bgm/theme"), P(8, "1"), P(23, "s")})
        .Command(CMD_SOUND_RELEASE, {Path("bgm/theme")})
        .Command(CMD_SOUND_RELEASE, {Path("bgm/")});
    vmtest::Idle(w, "WAIT1");
    gamedata::CompiledGame game = Game(w);
    SoundRig rig(game);
    rig.Write("a.wav", gamedata::WavFile(gamedata::SineTone(2, 44100, 441, 12000, 1.0)));
    // Sound is switched off only after the rig has started, and the old value goes back before the
    // first ASSERT: a failing ASSERT leaves the test at once, and the other tests share this
    // variable.
    const uint8_t mode = g_soundMode;
    g_soundMode = 0;
    const bool ran = rig.runner().Frame();
    g_soundMode = mode;
    ASSERT_TRUE(ran) << rig.runner().FirstText();
    EXPECT_TRUE(rig.runner().capture().reports().empty()) << rig.runner().FirstText();
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 0), 0);
    EXPECT_EQ(qvtest::GameRunner::Str(V_S), "");
    // The last argument asks for a group here; lookups of single sounds pass 0.
    EXPECT_EQ(Tree_FindPath(g_soundRoot, "S0/bgm", 1), nullptr);
}

TEST(SoundCommands, ReleasingAGroupTakesEverythingBelowIt)
{
    gamedata::ScriptWriter w = vmtest::Writer();
    // Groups are made from the outside in, before the sounds that lie in them.
    w.Command(CMD_SOUND, {Path("g/")})
        .Command(CMD_SOUND, {Path("g/inner/")})
        .Command(CMD_SOUND, {Path("g/a"), File("a.wav"), P(3, "1")})
        .Command(CMD_SOUND, {Path("g/inner/b"), File("a.wav"), P(3, "1")})
        .Command(CMD_SOUND_RELEASE, {Path("g/")});
    vmtest::Idle(w, "WAIT1");
    gamedata::CompiledGame game = Game(w);
    SoundRig rig(game);
    rig.Write("a.wav", gamedata::WavFile(gamedata::SineTone(2, 44100, 441, 12000, 1.0)));
    ASSERT_TRUE(rig.runner().Frame());
    EXPECT_TRUE(rig.runner().capture().reports().empty()) << rig.runner().FirstText();
    EXPECT_EQ(Tree_FindPath(g_soundRoot, "S0/g", 1), nullptr);
    // The first child of the root is "S0". No children left means the nodes were unlinked, not
    // merely that the path is no longer found.
    EXPECT_EQ(g_soundRoot->firstChild->childCount, 0);
    // Exact silence is expected: a voice that outlived its node would still be heard here.
    EXPECT_EQ(Rms(rig.Play(100), 0), 0.0) << "their sounds stopped";
}

TEST(SoundCommands, AFileForAGroupStopsTheProgram)
{
    gamedata::ScriptWriter w = vmtest::Writer();
    w.Command(CMD_SOUND, {Path("g/")}).Command(CMD_SOUND, {Path("g/"), File("a.wav")});
    vmtest::Idle(w, "WAIT1");
    gamedata::CompiledGame game = Game(w);
    SoundRig rig(game);
    // The file does exist, so the stop can only come from giving it to a group.
    rig.Write("a.wav", gamedata::WavFile(gamedata::SineTone(2, 44100, 441, 12000, 1.0)));
    EXPECT_FALSE(rig.runner().Frame());
    EXPECT_EQ(rig.runner().Codes(), std::vector<int>{101292});
}

TEST(SoundCommands, LevelsReadTheSampleAtThePlayCursor)
{
    // Left at +12000, right at -3000 throughout.
    gamedata::Pcm pcm{2, 44100, {}};
    // Constant samples make the answer independent of where the play cursor stands when the
    // queries run.
    for (int n = 0; n < 44100; ++n) pcm.samples.insert(pcm.samples.end(), {12000, -3000});
    gamedata::ScriptWriter w = vmtest::Writer();
    w.Command(CMD_SOUND, {Path("lv"), File("lv.wav"), P(3, "1")});
    w.Command(CMD_SOUND_QUERY, {Path("lv"), P(20, "1"), P(23, "a[0]")});
    w.Command(CMD_SOUND_QUERY, {Path("lv"), P(21, "1"), P(23, "a[1]")});
    w.Command(CMD_SOUND_QUERY, {Path("lv"), P(22, "1"), P(23, "a[2]")});
    vmtest::Idle(w, "WAIT1");
    gamedata::CompiledGame game = Game(w);
    SoundRig rig(game);
    rig.Write("lv.wav", gamedata::WavFile(pcm));
    ASSERT_TRUE(rig.runner().Frame());
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 0), 12000);
    // The right channel holds -3000 and is reported as 3000: a level is a magnitude without its
    // sign.
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 1), 3000);
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 2), SND_FORM_PCM);
}

} // namespace
