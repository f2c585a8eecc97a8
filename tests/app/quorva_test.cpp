// The quorva program run headless on games the writer builds, as a player runs it: what the
// player sees (message boxes on standard error, in order) and how the process ends (0 after
// a normal end, 1 after a fatal report or a failed start-up).
#include "tests/app/app_games.h"
#include "tests/support/compiler_stub.h"
#include "tests/support/process.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/kcg_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace apptest;
using qvtest::RunQuorva;
using qvtest::RunResult;

namespace {

std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

const std::string NOTICE_START = U8(u8"License Information: ■ライセンスについて\n");

} // namespace

TEST(Quorva, BoxesReachThePlayerInOrderAndTheEndCommandEndsWithStatusZero)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Box(w, "T", "\"one\"");
    // Yes/No/Cancel with the second button as default: headless runs take it (No, 2).
    Box(w, "T", "\"二つ目\"", {{11, "&a"}, {15, "1"}, {18, "2"}});
    Box(w, "T", "\"answer \" + str(a)");
    // The scripts' arguments are those after the game folder.
    Box(w, "T", "\"args \" + str($13) + \" \" + $12[1] + \" \" + $12[2]");
    End(w);
    Box(w, "T", "\"never shown\"");
    GameFolder game = Folder(Game(), w);
    RunResult run = RunQuorva({game.Path(), "x1", U8(u8"引数")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, U8(u8"T: one\nT: 二つ目\nT: answer 2\nT: args 2 x1 引数\n"));
}

TEST(Quorva, FailuresAndRequestsAtStartUp)
{
    struct Case {
        const char* name;
        void (*prepare)(CompiledGame& game, const qvtest::TempDir& dir, bool* packed);
        std::vector<std::string> args;
        int status;
        std::string errStart; // what standard error starts with
        std::string errHas;   // and holds somewhere (may be empty)
    };
    const Case cases[] = {
        {"a fatal script error ends the run with 1",
         [](CompiledGame&, const qvtest::TempDir&, bool*) {},
         {},
         1,
         U8(u8"T: before\nT: s\nQUORVA Debug Info.: [対象ファイル]\nstart.txt\n\n[場所]\n2 行目\n"),
         U8(u8"E101140 変数の型が違います。")},
        {"no start label",
         [](CompiledGame& g, const qvtest::TempDir&, bool*) { g.labels.clear(); },
         {},
         1,
         U8(u8"QUORVA Debug Info.: E108180 ラベル[SYSTEM_START]がありません。"),
         ""},
        // The settings come before the error texts, so the unknown-code text shows.
        {"project settings refused",
         [](CompiledGame& g, const qvtest::TempDir&, bool*) { g.settings.width = 100; },
         {},
         1,
         U8(u8"QUORVA Debug Info.: [内部エラー]\n\nエラー文字列の指定ミスです。"),
         ""},
        {"no packs and no compiler: the library notice",
         [](CompiledGame&, const qvtest::TempDir&, bool* packed) { *packed = false; },
         {},
         1,
         NOTICE_START,
         ""},
        {"loose data beside a compiler that cannot be run",
         [](CompiledGame& g, const qvtest::TempDir& dir, bool* packed) {
             *packed = false;
             g.WriteLoose(dir.path().string());
             dir.write("System/VIZur/VIZur.exe", "MZ");
         },
         {},
         1,
         U8(u8": QUORVAコンパイラを起動できませんでした。\n"),
         ""},
        {"/info shows the notice",
         [](CompiledGame&, const qvtest::TempDir&, bool*) {},
         {"/info"},
         0,
         NOTICE_START,
         ""},
        {"/INFO too", [](CompiledGame&, const qvtest::TempDir&, bool*) {}, {"/INFO"}, 0, NOTICE_START, ""},
        {"/kvcfg without the settings tool",
         [](CompiledGame&, const qvtest::TempDir&, bool*) {},
         {"/KvCfg"},
         1,
         U8(u8"エラー: エンジン設定.exe を起動できませんでした。\n"),
         ""},
    };
    // One case makes the compiler's shared pages, whose names the whole machine shares.
    qvtest::CompilerBridgeLock bridge;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompiledGame game = Game();
        ScriptWriter w = Writer();
        w.Label("SYSTEM_START");
        Box(w, "T", "\"before\"");
        Box(w, "T", "\"s\"", {{11, "&s"}}); // a number answer into a string variable
        End(w);
        w.AddTo(game);
        qvtest::TempDir dir;
        bool packed = true;
        c.prepare(game, dir, &packed);
        if (packed) game.WritePacked(dir.path().string());
        std::vector<std::string> args = {dir.path().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult run = RunQuorva(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart) << run.err;
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
    }
}

TEST(Quorva, TheSettingsToolIsStartedFromTheGameFolder)
{
    qvtest::TempDir game;
    auto tool =
        game.write(U8(u8"エンジン設定.exe"), "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/started\"\n");
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    RunResult run = RunQuorva({game.path().string(), "/kvcfg"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::string started;
    for (int waited = 0;
         waited < 5000 && !gamedata::ReadWholeFile((game.path() / "started").string(), &started);
         waited += 10)
        usleep(10000);
    EXPECT_EQ(started, "/kvcfg\n");
}

TEST(Quorva, TheSettingsFilesReachTheScripts)
{
    struct Case {
        const char* name;
        std::string kvcfg; // empty: no file
        std::string kvsfs;
        std::string expected;
    };
    const Case cases[] = {
        {"no files: every default", "", "", "S: user 0 mode 0 save\\\n"},
        // A zero-filled file asks for GPU output (drawing mode 0): the device comes up
        // without a word.
        {"zero-filled switches", SettingsFile({}), "", "S: user 0 mode 0 save\\\n"},
        {"CPU drawing and the user switch", SettingsFile({{8, 3}, {10, 1}}), "", "S: user 1 mode 0 save\\\n"},
        {"a short file reads its missing fields as 0", SettingsFile({{8, 3}, {10, 1}}, 16), "",
         "S: user 0 mode 0 save\\\n"},
        {"save folder below AppData", "", SettingsFile({{21, 1}}),
         "S: user 0 mode 1 \\qvdata\\MySoftware_SaveData\\MyGame\\save\\\n"},
        {"a mode outside the list keeps the default", "", SettingsFile({{21, 9}}),
         "S: user 0 mode 0 save\\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptWriter w = Writer();
        w.Label("SYSTEM_START");
        Box(w, "S", "\"user \" + str($114) + \" mode \" + str($105) + \" \" + $98");
        End(w);
        GameFolder game = Folder(Game(), w);
        if (!c.kvcfg.empty()) game.Dir().write("kvcfg.dat", c.kvcfg);
        if (!c.kvsfs.empty()) game.Dir().write("KVSFS.DAT", c.kvsfs);
        RunResult run = RunQuorva({game.Path()}, {"XDG_DATA_HOME=/qvdata"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.expected);
    }
}

TEST(Quorva, ASecondCopyOfAGameHandsOverAndEndsWhileAnotherGameRuns)
{
    ScriptWriter a = Writer();
    a.Label("SYSTEM_START");
    Box(a, "A", "\"started\"");
    Forever(a);
    GameFolder gameA = Folder(Game(), a);
    ScriptWriter b = Writer();
    b.Label("SYSTEM_START");
    Box(b, "B", "\"ran\"");
    End(b);
    GameFolder gameB = Folder(Game(), b);

    qvtest::TempDir scratch;
    qvtest::ChildProcess first;
    ASSERT_TRUE(first.Start({qvtest::QuorvaPath().string(), gameA.Path()}, {"SDL_VIDEODRIVER=dummy"},
                            scratch.path() / "first.txt"));
    ASSERT_TRUE(first.WaitForText("A: started\n", 10000)) << first.Err();

    RunResult second = RunQuorva({gameA.Path()}, {}, 10000);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, ""); // it never reached the scripts
    RunResult other = RunQuorva({gameB.Path()}, {}, 10000);
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.err, "B: ran\n");

    EXPECT_TRUE(first.Running());
    // The desktop ending the session closes the game without asking.
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(10000), 0);
    EXPECT_EQ(first.Err(), "A: started\n");
}

TEST(Quorva, TheEngineThreadRunsTheSameScriptsToTheSameResults)
{
    // A second thread counts every frame while the first waits in frames, asks, changes the
    // frame rate and starts another pass; every result depends on frames only.
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(CMD_THREAD_START, {{0, "\"counter\"", EVAL_STRING}, {34, "\"COUNT\"", EVAL_STRING}});
    w.Loop("5").Set("a", "+=", "$48").WaitFrames("2").EndLoop();
    Box(w, "R", "\"a=\" + str(a) + \" n=\" + str(n)", {{11, "&b"}, {13, "1"}});
    w.Command(CMD_FRAME_RATE, {{0, "120"}, {1, "0"}});
    w.Set("c", "=", "$102").WaitFrames("7");
    Box(w, "R", "\"b=\" + str(b) + \" frames=\" + str($102 - c) + \" n=\" + str(n)");
    End(w);
    w.Label("COUNT").Loop("-1").Set("n", "+=", "1").WaitFrames("1").EndLoop();
    // Five rounds of two frames count the loop counter up to 15 while the counter thread,
    // started for the next pass, counts ten frames; seven more frames add seven.
    const std::string expected = "R: a=15 n=10\nR: b=1 frames=7 n=17\n";
    for (uint32_t threaded : {0u, 1u}) {
        SCOPED_TRACE(threaded);
        CompiledGame game = Game();
        game.settings.threadedMode = threaded;
        GameFolder folder = Folder(game, w);
        RunResult run = RunQuorva({folder.Path()});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, expected);
    }

    // A fatal report on the engine thread ends the program with 1, as on the main thread.
    ScriptWriter bad = Writer();
    bad.Label("SYSTEM_START").WaitFrames("3");
    Box(bad, "R", "\"x\"", {{11, "&s"}});
    Forever(bad);
    CompiledGame game = Game();
    game.settings.threadedMode = 1;
    GameFolder folder = Folder(game, bad);
    RunResult run = RunQuorva({folder.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("R: x\nQUORVA Debug Info.: "), std::string::npos) << run.err;
}

namespace {

// The motion wrapper test double, as the game's wrapper and driver.
void PlantMotionWrapper(const GameFolder& folder)
{
    const std::filesystem::path wrapper = qvtest::BinaryDir() / "tests" / "libqv_emote_double.so";
    for (const char* name : {"RIVevid.dll", "emotedriver.dll"})
        std::filesystem::copy_file(wrapper, std::filesystem::path(folder.Path()) / name);
}

// The read-back layer "rb" of the window's size, above everything.
void ReadBackLayer(ScriptWriter& w)
{
    w.Command(CMD_LAYER, {{0, "\"rb\"", EVAL_STRING}, {6, "9"}, {33, "\"\"", EVAL_STRING}, {7, "320"}, {8, "240"},
                          {13, "1"}});
}

} // namespace

// With the motion wrapper in the game folder (the test double) the textured and motion
// layers are drawn by the device: a textured picture reaches the read-back layer, where a
// script reads it back; the scene-mode system value says so.
TEST(Quorva, TheMotionBridgeTurnsTheGpuSceneOnAndItsLayersAreReadBack)
{
    constexpr int W = 64, H = 48;
    const std::string bgra = RedBluePicture(W, H); // red left half, blue right half
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    // The read-back layer, of the window's size, then the textured picture at (8, 4).
    ReadBackLayer(w);
    w.Command(CMD_LAYER, {{0, "\"pic\"", EVAL_STRING},
                          {6, "1"},
                          {33, "\"cg/picture\"", EVAL_STRING},
                          {12, "1"},
                          {4, "8"},
                          {5, "4"}});
    w.WaitFrames("2");
    const std::pair<const char*, const char*> probes[] = {{"a", "10"}, {"b", "50"}, {"c", "100"}};
    for (const auto& [var, x] : probes)
        w.Command(CMD_LAYER_QUERY, {{0, "\"rb\"", EVAL_STRING}, {26, "1"}, {31, x}, {32, "10"}, {30, var}});
    Box(w, "S", "str($106) + \" \" + str(a) + \" \" + str(b) + \" \" + str(c)");
    End(w);
    CompiledGame game = Game("quorva-scene");
    game.dataFiles.push_back(
        {"cg\\picture.png", gamedata::BuildKcg(W, H, bgra).bytes, gamedata::PackStore::Stored, 8 /* kcg */});
    GameFolder folder = Folder(game, w);
    PlantMotionWrapper(folder);
    RunResult run = RunQuorva({folder.Path()});
    EXPECT_EQ(run.status, 0);
    // Red at (10, 10), blue at (50, 10), nothing drawn at (100, 10).
    EXPECT_EQ(run.err, "S: 1 16711680 255 0\n");
}

// A motion file in the game's pack plays through the wrapper (the test double): its player
// is placed by the layer's motion offset, its picture reaches the read-back layer, and the
// motion query sees the timeline the script started.
TEST(Quorva, AMotionLayerPlaysThroughTheWrapperAndIsReadBack)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    ReadBackLayer(w);
    // The player's offset is (-motionx / 200, motiony / 200): (60, 10).
    w.Command(CMD_LAYER, {{0, "\"chara\"", EVAL_STRING},
                          {6, "2"},
                          {33, "\"motion/chara.psb\"", EVAL_STRING},
                          {12, "1"},
                          {24, "-12000"},
                          {25, "2000"}});
    w.Command(CMD_MOTION, {{0, "\"chara\"", EVAL_STRING}, {15, "\"idle\"", EVAL_STRING}, {16, "1"}});
    w.WaitFrames("2");
    w.Command(CMD_MOTION_QUERY, {{0, "\"chara\"", EVAL_STRING}, {5, "1"}, {3, "a"}});
    w.Command(CMD_MOTION_QUERY, {{0, "\"chara\"", EVAL_STRING}, {2, "\"walk\"", EVAL_STRING}, {5, "1"}, {3, "b"}});
    // The double's block (blue 10 x and green 15 y from its corner) inside, nothing before it;
    // the scene's sampling filter smooths the block's pixels, so only their presence counts.
    w.Command(CMD_LAYER_QUERY, {{0, "\"rb\"", EVAL_STRING}, {26, "1"}, {31, "70"}, {32, "20"}, {30, "n"}});
    w.Command(CMD_LAYER_QUERY, {{0, "\"rb\"", EVAL_STRING}, {26, "1"}, {31, "58"}, {32, "20"}, {30, "c"}});
    Box(w, "M", "str($106) + \" \" + str(a) + \" \" + str(b) + \" \" + str(n % 256 > 50) + \" \" + "
                "str(n / 256 % 256 > 100) + \" \" + str(c)");
    End(w);
    CompiledGame game = Game("quorva-motion");
    game.dataFiles.push_back({"motion\\chara.psb", std::string(64, 'm'), gamedata::PackStore::Stored, 9 /* psb */});
    GameFolder folder = Folder(game, w);
    PlantMotionWrapper(folder);
    RunResult run = RunQuorva({folder.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "M: 1 1 0 1 1 0\n");
}

TEST(Quorva, AProjectFolderThatCannotBeWrittenIsReported)
{
    if (geteuid() == 0) GTEST_SKIP() << "the superuser can write into any folder";
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Box(w, "P", "\"read-only \" + str($9)");
    End(w);
    GameFolder game = Folder(Game(), w);
    ASSERT_EQ(chmod(game.Path().c_str(), 0555), 0);
    RunResult run = RunQuorva({game.Path()});
    chmod(game.Path().c_str(), 0755);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "P: read-only 1\n");
    for (auto& entry : std::filesystem::directory_iterator(game.Path()))
        EXPECT_NE(entry.path().filename().string().substr(0, 3), "ini");
}

// The command line as Linux users meet it: a first argument that names no folder ends the
// program with 2 and one line on standard error, never running the game that lies beside
// the program; the usage and the version end it with 0; whatever follows a folder reaches the
// scripts, however much it looks like an option.
TEST(Quorva, TheCommandLine)
{
    // A finished game shipped beside a copy of the program.
    qvtest::TempDir shipped;
    const std::filesystem::path program = shipped.path() / "quorva";
    std::filesystem::copy_file(qvtest::QuorvaPath(), program);
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Box(w, "G", "\"args \" + str($13) + \" \" + $12[1] + \" \" + $12[2]");
    End(w);
    CompiledGame game = Game();
    w.AddTo(game);
    ASSERT_TRUE(game.WritePacked(shipped.path().string()));

    qvtest::TempDir dir;
    const std::string missing = (dir.path() / "missing").string();
    const std::string file = dir.write("notes.txt", "not a game").string();
    const std::string loop = (dir.path() / "loop").string();
    std::filesystem::create_symlink("loop", loop);
    const std::string usage = "Usage: quorva [GAME_FOLDER | GAME_FILE [ARGUMENTS...]]\n";
    auto refused = [](const std::string& path, const std::string& why) {
        return "quorva: '" + path + "' is not a game folder: " + why + " (see quorva --help)\n";
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string outStart;
        std::string err;
    };
    const Case cases[] = {
        {"no argument: the game beside the program", {}, 0, "", "G: args 0  \n"},
        {"a folder with arguments",
         {shipped.path().string(), "--help", U8(u8"二")},
         0,
         "",
         U8(u8"G: args 2 --help 二\n")},
        {"a missing folder", {missing, "x"}, 2, "", refused(missing, "No such file or directory")},
        // A file is taken for a game executable; one without a build size stops the start.
        {"a regular file", {file}, 1, "", ": FS\n"},
        {"a symbolic link loop", {loop}, 2, "", refused(loop, "Too many levels of symbolic links")},
        {"an empty name", {""}, 2, "", refused("", "No such file or directory")},
        {"an unknown option",
         {"--full-screen", shipped.path().string()},
         2,
         "",
         "quorva: unknown option '--full-screen' (see quorva --help)\n"},
        {"--help", {"--help"}, 0, usage, ""},
        {"-h", {"-h", "ignored"}, 0, usage, ""},
        {"--version", {"--version"}, 0, "quorva ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = qvtest::RunProgram(program, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        if (c.outStart.empty()) {
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart);
        }
    }
    const std::string version = qvtest::RunProgram(program, {"--version"}).out;
    EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 1) << version;
    EXPECT_NE(version.find(" (compiled games of version 486)"), std::string::npos) << version;
}

// A finished game whose pack took one damaged byte, in any of its entries, runs to its end:
// the damage is rebuilt from the entry's recovery record. Without the records the player is
// told which file of which pack is damaged and the run ends with 1.
TEST(Quorva, ADamagedPackIsRepairedOrNamedAsDamaged)
{
    constexpr int W = 64, H = 48;
    std::string bgra(W * H * 4, '\0');
    uint32_t x = 12345;
    for (char& byte : bgra) byte = static_cast<char>((x = x * 1103515245u + 12345u) >> 27); // low noise
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(CMD_LAYER, {{0, "\"picture\"", EVAL_STRING}, {6, "1"}, {33, "\"cg/picture\"", EVAL_STRING}});
    w.WaitFrames("1");
    Box(w, "D", "\"shown\"");
    End(w);
    CompiledGame game = Game();
    gamedata::KcgOptions plain;
    plain.store = gamedata::KcgStore::Stored;
    game.dataFiles.push_back({"cg\\picture.png", gamedata::BuildKcg(W, H, bgra, plain).bytes,
                              gamedata::PackStore::Zlib, 8 /* kcg */});
    w.AddTo(game);
    const auto files = game.PackFiles();

    qvtest::TempDir folder;
    for (bool recovery : {true, false}) {
        gamedata::PackOptions options;
        options.recovery = recovery;
        const gamedata::PackImage image = gamedata::BuildPack(files, options);
        for (const auto& entry : image.entries) {
            if (!recovery && entry.name != "cg\\picture.png") continue;
            SCOPED_TRACE(entry.name + (recovery ? "" : ", no recovery record"));
            std::string damaged = image.bytes;
            damaged[entry.dataOffset + entry.storedSize / 2] ^= 0xFF;
            folder.write("data.kpf", damaged);
            RunResult run = RunQuorva({folder.path().string()});
            if (recovery) {
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.err, "D: shown\n");
            } else {
                EXPECT_EQ(run.status, 1);
                EXPECT_NE(run.err.find(U8(u8"パックファイル中に破損ファイルが見つかりました。")),
                          std::string::npos)
                    << run.err;
                EXPECT_NE(run.err.find("File = cg\\picture.png"), std::string::npos) << run.err;
            }
        }
    }
}

TEST(Quorva, TheDemoGameRunsToItsEnd)
{
    // The demo the build writes, copied so that a demo started by hand meanwhile is another
    // game. Unattended, every box takes its default (Yes to the tour) and the input step
    // waits its five seconds.
    qvtest::TempDir scratch;
    const std::filesystem::path demo = scratch.path() / "demo-game";
    std::filesystem::copy(qvtest::BinaryDir() / "demo-game", demo, std::filesystem::copy_options::recursive);
    RunResult run = RunQuorva({demo.string()}, {}, 60000);
    EXPECT_EQ(run.status, 0);
    size_t at = 0;
    for (const char8_t* step : {u8"quorva デモ: ようこそ！", u8"quorva デモ: ツアーを始めますか？",
                                u8"絵: 背景の上をボールが転がりました。", u8"絵: 背景は BMP、看板は GIF の絵です。",
                                u8"ルール画像のトランジション: 昼の景色が、中央から夜へと移り変わりました。",
                                u8"文字: つぎは物語の文字です。", u8"文字: 文字はフォントの一文字ごとに", u8"タイマーとフレーム: 待った時間: ",
                                u8"入力: 今回は何も押されませんでした。",
                                u8"ウィンドウ: このウィンドウの描画領域は 640 x 480 です。",
                                u8"ウィンドウ: 二つ目のウィンドウを動かして、隠しました。",
                                u8"ウィンドウ: 最大化: 1", u8"ウィンドウ: 全画面: 1",
                                u8"メニュー: ウィンドウの上にメニューバーを付けました。", u8"メニュー: メニューの段を終わります。",
                                u8"スクリプトスレッド: もうひとつのスレッド counter が",
                                u8"セーブとロード: このツアーを開いたのは 1 回目です。",
                                u8"読み込み直すと 1 でした。",
                                u8"quorva デモ: ご覧いただきありがとうございました。"}) {
        at = run.err.find(U8(step), at);
        ASSERT_NE(at, std::string::npos) << U8(step) << "\n" << run.err;
    }
    // The count stays for the next run, in the save folder below the game.
    EXPECT_TRUE(std::filesystem::is_regular_file(demo / "save" / "demo.sd"));
}
