// The quorva program on a real desktop: the test runs itself again inside xvfb-run (an
// 800 x 600 screen) with openbox as the window manager, where each inner test starts quorva
// on a game the writer made and checks the window system and screenshots:
// - a game that changed its logical size shows its whole picture scaled into the enlarged
//   window, through the GPU output as through the CPU output;
// - leaving full screen brings the window back at the picture's size, not at the size the
//   player had given it before;
// - a game that ships the motion libraries of another system draws its textured layers in
//   the GPU scene, scaled;
// - a screen saver made by qvbundle answers its switches: the version box, the preview
//   drawn into the window it is given (ending when that window goes), the game on top;
// - the error dialog of a long report fits the screen, scrolls, lets its text be selected
//   and copied, opens the script in the editor at its line and ends with Exit.
// Skipped where xvfb-run, openbox or one of the X tools is missing, and under ThreadSanitizer.
#include "tests/app/app_games.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"
#include "tools/gamedata/appended_game.h"
#include "tools/gamedata/kcg_writer.h"
#include "tools/gamedata/pack_writer.h"

#include "platform/message_box.h"
#include "platform/report_box.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace apptest;
namespace fs = std::filesystem;

namespace {

constexpr int SCREEN_W = 800, SCREEN_H = 600;

std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

std::string Sh(const std::string& command)
{
    return qvtest::CommandOutput(command + " 2>/dev/null");
}

// The id of the visible window titled `title`, waited for; "" when none came.
std::string WindowId(const std::string& title)
{
    return qvtest::WaitForWindow("^" + title + "$", 30, true);
}

// The same for a title xdotool cannot match (not ASCII), as xwininfo names the windows.
std::string WindowIdNamed(const std::string& title)
{
    for (int waited = 0; waited <= 30000; waited += 100) {
        std::istringstream tree(Sh("xwininfo -root -tree"));
        std::string line;
        const std::string named = " \"" + title + "\": (";
        while (std::getline(tree, line)) {
            const size_t at = line.find(named);
            unsigned long id = 0;
            if (at != std::string::npos && std::sscanf(line.c_str(), " 0x%lx", &id) == 1 &&
                qvtest::WindowInfo(std::to_string(id)).viewable)
                return std::to_string(id);
        }
        ::usleep(100 * 1000);
    }
    return "";
}

// Waits up to `ms` for `done`, looking every 50 ms; a loaded machine may take its time.
bool Until(const std::function<bool()>& done, int ms = 30000)
{
    for (int waited = 0; waited <= ms; waited += 50) {
        if (done()) return true;
        ::usleep(50 * 1000);
    }
    return false;
}

bool Near(uint32_t got, uint32_t want, int tolerance = 1)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

std::string Hex(uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", rgb);
    return text;
}

// Four colours in the quarters of a w x h picture (B, G, R, A rows): red, green, blue, white.
constexpr uint32_t QUARTERS[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
std::string QuarterPicture(int w, int h)
{
    std::string bgra(size_t(w) * h * 4, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t rgb = QUARTERS[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            char* p = &bgra[(size_t(y) * w + x) * 4];
            p[0] = static_cast<char>(rgb & 0xFF);
            p[1] = static_cast<char>((rgb >> 8) & 0xFF);
            p[2] = static_cast<char>(rgb >> 16);
            p[3] = static_cast<char>(0xFF);
        }
    return bgra;
}

// A game of a w x h picture of quarters, in the layer "pic", resizable, whose script `w`
// goes on from there.
CompiledGame QuartersGame(const std::string& title, int w, int h)
{
    CompiledGame game = Game(title);
    game.settings.width = w;
    game.settings.height = h;
    game.settings.resizable = 1;
    game.dataFiles.push_back({"cg\\quarters.png", gamedata::BuildKcg(w, h, QuarterPicture(w, h)).bytes,
                              gamedata::PackStore::Stored, 8 /* kcg */});
    return game;
}

void ShowQuarters(ScriptWriter& w)
{
    w.Label("SYSTEM_START");
    w.Command(CMD_LAYER, {{0, "\"pic\"", EVAL_STRING}, {6, "1"}, {33, "\"cg/quarters\"", EVAL_STRING}});
}

// Whether a screenshot shows the quarters of a picture at (0, 0) of the window's client area
// at `at`, `w` x `h` on the screen: every pixel more than `margin` from a quarter's edge has
// its quarter's colour. The first pixel that does not, else "".
std::string QuartersShown(const qvtest::Ppm& shot, const qvtest::XWindowInfo& at, int w, int h, int margin)
{
    if (shot.width == 0) return "no screenshot";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x < w / 2 ? std::min(x, w / 2 - 1 - x) : std::min(x - w / 2, w - 1 - x);
            const int dy = y < h / 2 ? std::min(y, h / 2 - 1 - y) : std::min(y - h / 2, h - 1 - y);
            if (dx < margin || dy < margin) continue;
            const uint32_t want = QUARTERS[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            const uint32_t got = shot.At(at.x + x, at.y + y);
            if (!Near(got, want))
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Hex(got) + ", not " + Hex(want);
        }
    return "";
}

class ProgramXvfbInner : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qvtest::SuiteWindowManager::Start(); }
    static void TearDownTestSuite() { qvtest::SuiteWindowManager::Stop(); }

    void SetUp() override
    {
        if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see ProgramXvfb.*)";
        shots_ = std::getenv("QV_XVFB_DIR");
        ASSERT_EQ(qvtest::SuiteWindowManager::Why(), "");
    }

    // Starts quorva on the game folder (boxes to standard error unless `drawnBoxes`).
    void Start(qvtest::ChildProcess& quorva, const std::vector<std::string>& args, bool drawnBoxes = false,
               std::vector<std::string> env = {})
    {
        env.push_back("-SDL_VIDEODRIVER");
        env.push_back(drawnBoxes ? "-QUORVA_BOXES" : "QUORVA_BOXES=stderr");
        ASSERT_TRUE(quorva.Start(args, env, scratch_.path() / ("stderr" + std::to_string(runs_++) + ".txt")));
    }

    // Closes a game window as the window manager's close button does; the confirmation
    // (on standard error) takes Yes, and the game ends with 0.
    static void Close(qvtest::ChildProcess& quorva, const std::string& id)
    {
        const fs::path tool = qvtest::BinaryDir() / "tests" / "qv_x11_close";
        ASSERT_EQ(std::system((tool.string() + " " + id).c_str()), 0);
        EXPECT_EQ(quorva.Wait(30000), 0) << quorva.Err();
    }

    // Once the game said it is ready, the player makes its window `title` 640 x 480; its id,
    // or "" after a failure.
    static std::string ReadyAndEnlarged(qvtest::ChildProcess& quorva, const std::string& title)
    {
        const std::string id = quorva.WaitForText("X: ready\n", 30000) ? WindowId(title) : "";
        qvtest::XWindowInfo at;
        if (id.empty() || std::system(("timeout 30 xdotool windowsize --sync " + id + " 640 480").c_str()) != 0 ||
            !Until([&] {
                at = qvtest::WindowInfo(id);
                return at.w == 640 && at.h == 480;
            })) {
            ADD_FAILURE() << "no window " << title << " of 640 x 480 (" << at << "): " << quorva.Err();
            return "";
        }
        return id;
    }

    qvtest::Ppm Shot(const std::function<bool(const qvtest::Ppm&)>& drawn)
    {
        return qvtest::ScreenshotOnce(shots_, drawn);
    }

    fs::path shots_;
    qvtest::TempDir scratch_;
    int runs_ = 0;
};

} // namespace

TEST(ProgramXvfb, TheProgramOnADesktopWithAWindowManager)
{
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run openbox xdotool xwininfo xprop xclip import");
    if (!why.empty()) GTEST_SKIP() << why;
    if (!fs::exists(qvtest::BinaryDir() / "tests" / "qv_x11_close")) GTEST_SKIP() << "qv_x11_close is not built";
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("ProgramXvfbInner.*", dir.path(), 900, &out,
                                    std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24"),
              0)
        << out;
    EXPECT_NE(out.find("[  PASSED  ] 5 tests"), std::string::npos) << out;
}

// A 320 x 240 game sets its logical size to 640 x 480 and keeps its picture; the player
// makes the window that large. The whole picture fills it, through the GPU output (the
// sharp filter) as through the CPU output.
TEST_F(ProgramXvfbInner, AfterALogicalSizeChangeThePictureFillsTheWindow)
{
    constexpr int W = 320, H = 240;
    for (int drawingMode : {1 /* GPU, sharp filter */, 2 /* CPU, smooth */}) {
        SCOPED_TRACE(drawingMode == 1 ? "GPU output" : "CPU output");
        ScriptWriter w = Writer();
        ShowQuarters(w);
        w.Command(CMD_SCREEN_OPTIONS, {{2, "640"}, {3, "480"}});
        w.WaitFrames("2");
        Box(w, "X", "\"ready\"");
        Forever(w);
        GameFolder folder = Folder(QuartersGame("quorva-size", W, H), w);
        // The drawing mode, and what else a settings file of zeros would change kept as
        // without one.
        folder.Dir().write("kvcfg.dat", SettingsFile({{0, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}, {8, drawingMode}}));

        qvtest::ChildProcess quorva;
        Start(quorva, {qvtest::QuorvaPath().string(), folder.Path()});
        const std::string id = ReadyAndEnlarged(quorva, "quorva-size");
        ASSERT_FALSE(id.empty());
        std::string shown;
        Shot([&](const qvtest::Ppm& shot) {
            shown = QuartersShown(shot, qvtest::WindowInfo(id), 640, 480, 4);
            return shown.empty();
        });
        EXPECT_EQ(shown, "");
        Close(quorva, id);
    }
}

// The player enlarges a 320 x 240 window, the game goes to full screen and back: the window
// comes back at 320 x 240 and stays so, the picture unscaled in it.
TEST_F(ProgramXvfbInner, LeavingFullScreenBringsBackThePicturesSize)
{
    constexpr int W = 320, H = 240;
    ScriptWriter w = Writer();
    ShowQuarters(w);
    w.Set("$138", "=", "0");
    Box(w, "X", "\"ready\"");
    // F goes to full screen, W back to the window.
    w.Loop("-1").If("$138 == 70").Break().EndIf().WaitFrames("1").EndLoop();
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {13, "1"}});
    w.Set("$138", "=", "0");
    Box(w, "X", "\"full\"");
    w.Loop("-1").If("$138 == 87").Break().EndIf().WaitFrames("1").EndLoop();
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {13, "0"}});
    Box(w, "X", "\"windowed\"");
    Forever(w);
    GameFolder folder = Folder(QuartersGame("quorva-full", W, H), w);

    qvtest::ChildProcess quorva;
    Start(quorva, {qvtest::QuorvaPath().string(), folder.Path()});
    const std::string id = ReadyAndEnlarged(quorva, "quorva-full");
    ASSERT_FALSE(id.empty());
    qvtest::XWindowInfo at;

    ASSERT_EQ(std::system(("timeout 30 xdotool windowfocus --sync " + id + " key f").c_str()), 0);
    ASSERT_TRUE(quorva.WaitForText("X: full\n", 30000)) << quorva.Err();
    ASSERT_TRUE(Until([&] { return qvtest::WindowInfo(id) == qvtest::XWindowInfo{0, 0, SCREEN_W, SCREEN_H}; }))
        << qvtest::WindowInfo(id);
    ASSERT_EQ(std::system(("timeout 30 xdotool windowfocus --sync " + id + " key w").c_str()), 0);
    ASSERT_TRUE(quorva.WaitForText("X: windowed\n", 30000)) << quorva.Err();
    // Back at the picture's size, and there for good: the desktop's own idea of the size
    // (the one before full screen) does not win later.
    ASSERT_TRUE(Until([&] {
        at = qvtest::WindowInfo(id);
        return at.w == W && at.h == H;
    })) << at;
    int steady = 0;
    ASSERT_TRUE(Until([&] {
        at = qvtest::WindowInfo(id);
        steady = at.w == W && at.h == H ? steady + 1 : 0;
        return steady >= 20;
    })) << at;
    std::string shown;
    Shot([&](const qvtest::Ppm& shot) {
        shown = QuartersShown(shot, qvtest::WindowInfo(id), W, H, 0);
        return shown.empty();
    });
    EXPECT_EQ(shown, "");
    Close(quorva, id);
}

// Windows builds of the motion wrapper and driver in the game folder: the GPU scene runs,
// so a textured layer at twice its size reaches the screen at that size. Without them the
// CPU draws it at its own size.
TEST_F(ProgramXvfbInner, AGameShippingTheMotionLibrariesDrawsItsTexturedLayersScaled)
{
    constexpr int W = 64, H = 48;
    struct Case {
        const char* what;
        bool libraries;
        struct Probe {
            int x, y;
            uint32_t rgb;
        } probes[4];
    } cases[] = {
        // At (8, 4) and twice the size: red to x 71, blue to x 135, down to y 99.
        {"with the libraries", true, {{20, 20, 0xFF0000}, {60, 20, 0xFF0000}, {60, 80, 0xFF0000}, {120, 80, 0x0000FF}}},
        // At its own size: red to x 39, blue to x 71, down to y 51.
        {"without", false, {{20, 20, 0xFF0000}, {60, 20, 0x0000FF}, {60, 80, 0x000000}, {120, 80, 0x000000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptWriter w = Writer();
        w.Label("SYSTEM_START");
        // The read-back layer, made as games make it: only where the device draws a scene.
        w.If("$106 == 1");
        ReadBackLayer(w);
        w.EndIf();
        TexturedPictureAtTwiceItsSize(w);
        w.WaitFrames("2");
        Box(w, "X", "\"ready \" + str($106)");
        Forever(w);
        CompiledGame game = Game("quorva-scene");
        game.dataFiles.push_back({"cg\\picture.png", gamedata::BuildKcg(W, H, RedBluePicture(W, H)).bytes,
                                  gamedata::PackStore::Stored, 8 /* kcg */});
        GameFolder folder = Folder(game, w);
        if (c.libraries)
            for (const char* name : {"RIVevid.dll", "emotedriver.dll"})
                folder.Dir().write(name, gamedata::WindowsVersionedFile(0x00010000, 0));

        qvtest::ChildProcess quorva;
        Start(quorva, {qvtest::QuorvaPath().string(), folder.Path()});
        ASSERT_TRUE(quorva.WaitForText(c.libraries ? "X: ready 1\n" : "X: ready 0\n", 30000)) << quorva.Err();
        const std::string id = WindowId("quorva-scene");
        ASSERT_FALSE(id.empty()) << quorva.Err();
        std::string wrong;
        Shot([&](const qvtest::Ppm& shot) {
            const qvtest::XWindowInfo at = qvtest::WindowInfo(id);
            wrong.clear();
            for (const auto& p : c.probes)
                if (shot.width == 0 || !Near(shot.At(at.x + p.x, at.y + p.y), p.rgb))
                    wrong += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") is " +
                             (shot.width ? Hex(shot.At(at.x + p.x, at.y + p.y)) : "?") + ", not " + Hex(p.rgb) + "; ";
            return wrong.empty();
        });
        EXPECT_EQ(wrong, "");
        Close(quorva, id);
    }
}

// A screen saver made by qvbundle from quorva, a game and a preview picture, started on its
// own with the switches a desktop hands a screen saver.
TEST_F(ProgramXvfbInner, AScreenSaverAnswersItsSwitches)
{
    // The game shows its window on top of the others and says so.
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.WaitFrames("2");
    Box(w, "G", "\"saving\"");
    Forever(w);
    CompiledGame game = Game("quorva-saver");
    w.AddTo(game);
    qvtest::TempDir dir;
    dir.write("data.kpf", gamedata::BuildPack(game.PackFiles(), {}).bytes);
    constexpr int PW = 32, PH = 16;
    std::string rgb;
    for (int y = 0; y < PH; ++y)
        for (int x = 0; x < PW; ++x) rgb += {char(x * 8), char(y * 16), char(0x80)};
    dir.write("preview.bmp", gamedata::PreviewBmp(PW, PH, rgb));
    const fs::path saver = dir.path() / "saver";
    ASSERT_EQ(std::system(("'" + (qvtest::BinaryDir() / "qvbundle").string() + "' --preview '" +
                           (dir.path() / "preview.bmp").string() + "' '" + saver.string() + "' '" +
                           qvtest::QuorvaPath().string() + "' '" + (dir.path() / "data.kpf").string() + "'")
                              .c_str()),
              0);

    // The version box, drawn, answered by Return; and on standard error.
    {
        qvtest::ChildProcess run;
        Start(run, {saver.string(), "/c"}, true);
        const std::string box = WindowIdNamed(U8(u8"情報"));
        ASSERT_FALSE(box.empty()) << run.Err();
        ASSERT_EQ(std::system(("timeout 30 xdotool windowfocus --sync " + box + " key Return").c_str()), 0);
        EXPECT_EQ(run.Wait(30000), 0) << run.Err();
        EXPECT_EQ(run.Err(), "");
    }
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case quiet[] = {
        {{"-C"}, U8(u8"情報: スクリーンセーバー\n\nVersion 1.00\n")},
        {{}, U8(u8"情報: スクリーンセーバー\n\nVersion 1.00\n")},
        {{"/a", "1234"}, ""},
    };
    for (const Case& c : quiet) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args[0]);
        qvtest::ChildProcess run;
        std::vector<std::string> args{saver.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Start(run, args);
        EXPECT_EQ(run.Wait(30000), 0) << run.Err();
        EXPECT_EQ(run.Err(), c.err);
    }

    // The preview, in the window of a running game as a desktop's settings would give it:
    // the picture at its own size in the window's corner, until that window goes.
    ScriptWriter hostScript = Writer();
    hostScript.Label("SYSTEM_START");
    Forever(hostScript);
    GameFolder host = Folder(Game("quorva-host"), hostScript);
    qvtest::ChildProcess hostRun;
    Start(hostRun, {qvtest::QuorvaPath().string(), host.Path()});
    const std::string hostId = WindowId("quorva-host");
    ASSERT_FALSE(hostId.empty()) << hostRun.Err();
    qvtest::ChildProcess preview;
    Start(preview, {saver.string(), "/p", hostId});
    std::string wrong;
    Shot([&](const qvtest::Ppm& shot) {
        const qvtest::XWindowInfo at = qvtest::WindowInfo(hostId);
        wrong.clear();
        for (int y = 0; y < PH && wrong.empty(); ++y)
            for (int x = 0; x < PW && wrong.empty(); ++x) {
                const uint32_t want = uint32_t(uint8_t(x * 8)) << 16 | uint32_t(uint8_t(y * 16)) << 8 | 0x80;
                if (shot.width == 0 || shot.At(at.x + x, at.y + y) != want)
                    wrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is not " + Hex(want);
            }
        return wrong.empty();
    });
    EXPECT_EQ(wrong, "");
    EXPECT_TRUE(preview.Running()) << preview.Err();
    Close(hostRun, hostId);
    EXPECT_EQ(preview.Wait(30000), 0) << preview.Err();

    // Any other switch runs the game, its window above the others.
    qvtest::ChildProcess game1;
    Start(game1, {saver.string(), "/s"});
    ASSERT_TRUE(game1.WaitForText("G: saving\n", 30000)) << game1.Err();
    const std::string gameId = WindowId("quorva-saver");
    ASSERT_FALSE(gameId.empty()) << game1.Err();
    EXPECT_NE(Sh("xprop -id " + gameId + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos);
    Close(game1, gameId);
}

// A script error of a long report in a game in development: the dialog has its one size
// on the 800 x 600 screen with its buttons inside it; the wheel scrolls the text by three
// lines; Ctrl+A and Ctrl+C put the whole report on the clipboard; Alt+E opens the script at
// the failing line in the editor named by $VISUAL (a stand-in named vim) and the dialog
// stays; a click on Exit ends the program with 1.
TEST_F(ProgramXvfbInner, TheErrorDialogOfALongReport)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.WaitFrames("2");
    w.Line(40).JumpTo("\"nowhere\"");
    Forever(w);
    CompiledGame game = Game("quorva-error");
    game.settings.debugMode = 1;
    // Plain literals are the engine's code page here, u8 ones UTF-8.
    std::string longText = "E108180 ラベル[%s]がありません。";
    std::string longTextUtf8 = U8(u8"E108180 ラベル[nowhere]がありません。");
    for (int i = 1; i <= 20; ++i) {
        longText += "\n説明 " + std::to_string(i) + " 行目: ラベルの名前を確かめてください。";
        longTextUtf8 += U8(u8"\n説明 ") + std::to_string(i) + U8(u8" 行目: ラベルの名前を確かめてください。");
    }
    for (gamedata::ErrorText& e : game.errorTexts)
        if (e.code == 108180) e.text = longText;
    GameFolder folder = Folder(game, w);
    folder.Dir().write("start.txt", "script\n");
    const fs::path argsFile = scratch_.path() / "editor-args.txt";
    const fs::path editor = scratch_.write("bin/vim", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" +
                                                          argsFile.string() + ".tmp'\nmv '" + argsFile.string() +
                                                          ".tmp' '" + argsFile.string() + "'\n");
    fs::permissions(editor, fs::perms::owner_all);

    qvtest::ChildProcess quorva;
    Start(quorva, {qvtest::QuorvaPath().string(), folder.Path()}, true, {"VISUAL=" + editor.string()});
    const std::string id = WindowId("QUORVA Debug Info.");
    ASSERT_FALSE(id.empty()) << quorva.Err();
    const std::string report = U8(u8"[対象ファイル]\nstart.txt\n\n[場所]\n40 行目\n\n[内容]\n\n") + longTextUtf8;
    const PlatBoxButton buttons[] = {{1033, reinterpret_cast<const char*>(u8"編集(&E)")},
                                     {1034, reinterpret_cast<const char*>(u8"終了(&X)")}};
    PlatBox box{"QUORVA Debug Info.", report.c_str(), buttons, 2, 1033};
    box.report = true;
    const PlatReportLayout layout = Plat_LayoutReportBox(box);
    ASSERT_GT(layout.width, 0);
    ASSERT_GT(int(layout.lines.size()), layout.visibleLines + 3) << "the report must need scrolling";

    // Its one size, wholly on the screen, frame and title included.
    qvtest::XWindowInfo at;
    ASSERT_TRUE(Until([&] {
        at = qvtest::WindowInfo(id);
        return at.viewable && at.w == layout.width && at.h == layout.height;
    })) << at;
    EXPECT_GE(at.x, 0);
    EXPECT_GE(at.y, 1) << "the title bar lies above the client area";
    EXPECT_LE(at.x + at.w, SCREEN_W);
    EXPECT_LE(at.y + at.h, SCREEN_H);
    for (const PlatRect& b : layout.buttons) EXPECT_LE(b.y + b.height, layout.height);

    // The text field before and after one notch of the wheel over it: every row of the
    // first lines is the row three lines below it before.
    const int textW = layout.scrollBar.x - layout.textX;
    const int rows = (layout.visibleLines - 3) * layout.lineHeight;
    auto field = [&](const qvtest::Ppm& shot, int x, int y) { return shot.At(at.x + layout.textX + x, at.y + layout.textY + y); };
    const qvtest::Ppm before = Shot([&](const qvtest::Ppm& shot) {
        // Drawn: the first line's text has ink.
        for (int y = 0; y < layout.lineHeight; ++y)
            for (int x = 0; x < 60; ++x)
                if (shot.width && field(shot, x, y) == 0x000000) return true;
        return false;
    });
    ASSERT_GT(before.width, 0);
    // Focused first: a window manager that gives focus on click takes an unfocused window's
    // first press for itself, and whether it has focused the new dialog yet is its own timing.
    ASSERT_EQ(std::system(("timeout 30 xdotool windowfocus --sync " + id).c_str()), 0);
    ASSERT_EQ(std::system(("xdotool mousemove --window " + id + " " + std::to_string(layout.textX + 50) + " " +
                           std::to_string(layout.textY + 50) + " click 5")
                              .c_str()),
              0);
    std::string scrolled;
    Shot([&](const qvtest::Ppm& shot) {
        scrolled.clear();
        for (int y = 0; y < rows && scrolled.empty(); ++y)
            for (int x = 0; x < textW && scrolled.empty(); ++x)
                if (shot.width == 0 || field(shot, x, y) != field(before, x, y + 3 * layout.lineHeight))
                    scrolled = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is not the row 3 lines below";
        return scrolled.empty();
    });
    EXPECT_EQ(scrolled, "");

    // The whole report to the clipboard.
    ASSERT_EQ(std::system(("timeout 30 xdotool windowfocus --sync " + id + " key ctrl+a ctrl+c").c_str()), 0);
    std::string clip;
    Until([&] {
        clip = Sh("timeout 2 xclip -o -selection clipboard");
        return clip == report;
    });
    EXPECT_EQ(clip, report);

    // Edit: the editor at line 40 of the script; the dialog stays.
    ASSERT_EQ(std::system(("timeout 30 xdotool windowfocus --sync " + id + " key alt+e").c_str()), 0);
    ASSERT_TRUE(Until([&] { return fs::exists(argsFile); })) << quorva.Err();
    EXPECT_EQ(qvtest::ReadFileBytes(argsFile), "+40\n" + fs::canonical(fs::path(folder.Path()) / "start.txt").string() + "\n");
    EXPECT_TRUE(qvtest::WindowInfo(id).viewable);
    EXPECT_TRUE(quorva.Running());

    // Exit: the program ends after its fatal report.
    const PlatRect& exit = layout.buttons[1];
    ASSERT_EQ(std::system(("xdotool mousemove --window " + id + " " + std::to_string(exit.x + exit.width / 2) + " " +
                           std::to_string(exit.y + exit.height / 2) + " click 1")
                              .c_str()),
              0);
    EXPECT_EQ(quorva.Wait(30000), 1) << quorva.Err();
    EXPECT_EQ(quorva.Err(), "");
}
