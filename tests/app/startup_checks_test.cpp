// What the real program tells a player before and as a game starts, run headless: project
// settings the engine refuses are named in words of their own although the game's error
// texts are read only later, the scripts see the version of the drawing device the engine
// brings, and a game that ships the motion libraries of another system draws its textured
// layers in the device's scene all the same.
#include "tests/app/app_games.h"
#include "tests/support/process.h"
#include "tools/gamedata/appended_game.h"
#include "tools/gamedata/kcg_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;
using qvtest::RunQuorva;
using qvtest::RunResult;

namespace {

std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

} // namespace

TEST(StartUpChecks, RefusedProjectSettingsAreNamedBeforeTheErrorTextsAreRead)
{
    const std::string value =
        U8(u8"QUORVA Debug Info.: [kvbin\\kvcfg.kbn]\nプロジェクト設定の値が正しくありません。\n");
    const std::string title =
        U8(u8"QUORVA Debug Info.: [kvbin\\kvcfg.kbn]\nウィンドウのタイトルが長すぎます。\n");
    const std::string runs = "T: ran\n";
    struct Case {
        const char* what;
        int32_t width, height;
        uint32_t threaded;
        size_t titleBytes;
        int status;
        std::string errStart;
    };
    const Case cases[] = {
        {"width 127", 127, 240, 0, 5, 1, value},
        {"width 8193", 8193, 240, 0, 5, 1, value},
        {"height 15", 320, 15, 0, 5, 1, value},
        {"height 8193", 320, 8193, 0, 5, 1, value},
        {"width 0 with a height", 0, 240, 0, 5, 1, value},
        {"threaded mode 2", 320, 240, 2, 5, 1, value},
        {"a title of 129 bytes", 320, 240, 0, 129, 1, title},
        // What the settings accept runs.
        {"the smallest size", 128, 16, 0, 5, 0, runs},
        {"the desktop's size", 0, 0, 0, 5, 0, runs},
        {"a title of 128 bytes", 320, 240, 0, 128, 0, runs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptWriter w = Writer();
        w.Label("SYSTEM_START");
        Box(w, "T", "\"ran\"");
        End(w);
        CompiledGame game = Game(std::string(c.titleBytes, 't'));
        game.settings.width = c.width;
        game.settings.height = c.height;
        game.settings.threadedMode = c.threaded;
        GameFolder folder = Folder(game, w);
        RunResult run = RunQuorva({folder.Path()});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart) << run.err;
    }
}

// The engine's own drawing device is of the version-9 interface, and scripts read 9.
TEST(StartUpChecks, TheScriptsReadTheDrawingDevicesVersion)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Box(w, "V", "\"device \" + str($3)");
    End(w);
    GameFolder folder = Folder(Game(), w);
    RunResult run = RunQuorva({folder.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "V: device 9\n");
}

// The motion bridge's two libraries, as Windows builds of them that cannot load here, in any
// letter case: the GPU scene runs (system value 106), and a textured layer drawn at twice its
// size reaches the read-back layer scaled; a motion file in such a game is an empty layer.
// With one of the two, or none, the scene stays off.
TEST(StartUpChecks, AGameShippingTheMotionLibrariesGetsTheGpuScene)
{
    constexpr int W = 64, H = 48;
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    ReadBackLayer(w);
    // Red left half, blue right half, at (8, 4) and twice the size: red to x 71, blue from 72.
    TexturedPictureAtTwiceItsSize(w);
    w.Command(CMD_LAYER, {{0, "\"chara\"", EVAL_STRING}, {6, "2"}, {33, "\"motion/chara.psb\"", EVAL_STRING}, {12, "1"}});
    w.WaitFrames("2");
    const std::pair<const char*, const char*> probes[] = {{"a", "60"}, {"b", "120"}, {"c", "200"}};
    for (const auto& [var, x] : probes)
        w.Command(CMD_LAYER_QUERY, {{0, "\"rb\"", EVAL_STRING}, {26, "1"}, {31, x}, {32, "80"}, {30, var}});
    Box(w, "S", "str($106) + \" \" + str(a) + \" \" + str(b) + \" \" + str(c)");
    End(w);
    CompiledGame game = Game("quorva-scene");
    game.dataFiles.push_back({"cg\\picture.png", gamedata::BuildKcg(W, H, RedBluePicture(W, H)).bytes,
                              gamedata::PackStore::Stored, 8 /* kcg */});
    game.dataFiles.push_back({"motion\\chara.psb", std::string(64, 'm'), gamedata::PackStore::Stored, 9 /* psb */});
    struct Case {
        const char* what;
        std::vector<std::string> libraries;
        std::string err;
    };
    const Case cases[] = {
        // Red at (60, 80), blue at (120, 80), nothing at (200, 80).
        {"both", {"RIVevid.dll", "emotedriver.dll"}, "S: 1 16711680 255 0\n"},
        {"both, in other letter cases", {"rivevid.DLL", "EmoteDriver.dll"}, "S: 1 16711680 255 0\n"},
        {"the wrapper alone", {"RIVevid.dll"}, "S: 0 0 0 0\n"},
        {"the driver alone", {"emotedriver.dll"}, "S: 0 0 0 0\n"},
        {"neither", {}, "S: 0 0 0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptWriter script = w;
        GameFolder folder = Folder(game, script);
        for (const std::string& name : c.libraries)
            folder.Dir().write(name, gamedata::WindowsVersionedFile(0x00010000, 0));
        RunResult run = RunQuorva({folder.Path()});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
    }
}
