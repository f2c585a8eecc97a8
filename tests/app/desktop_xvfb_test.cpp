// The quorva program on an X server with a window manager (openbox), where the desktop around
// its windows is the real one: a double-click on the main window's caption, the tray icon in
// a notification area (our tool standing in for a panel's) and its tip, the screen saver allowed and
// blocked, the up-arrow and help cursors, a flashing window, the compositor request, the
// window menu's size item, and other programs' windows put back after full screen. Each
// script talks through message boxes (written to standard error); what the desktop did is
// read back with the X tools and the desktop tool. Skipped where xvfb-run, openbox or one of
// the tools is missing, and under ThreadSanitizer.
#include "tests/app/app_games.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"
#include "tools/gamedata/kcg_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace apptest;

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480;

std::filesystem::path DesktopTool()
{
    return qvtest::BinaryDir() / "tests" / "qv_x11_desktop";
}

std::string Sh(const std::string& command)
{
    return qvtest::CommandOutput(command + " 2>/dev/null");
}

std::string Tool(const std::string& args)
{
    return Sh(DesktopTool().string() + " " + args);
}

bool Until(const std::function<bool()>& done, int ms = 15000)
{
    for (int waited = 0; waited <= ms; waited += 50) {
        if (done()) return true;
        ::usleep(50 * 1000);
    }
    return false;
}

using XInfo = qvtest::XWindowInfo;

XInfo Xwininfo(const std::string& id)
{
    return qvtest::WindowInfo(id);
}

std::string Prop(const std::string& id, const std::string& name)
{
    return Sh("xprop -id " + id + " " + name);
}

bool Maximized(const std::string& id)
{
    return Prop(id, "_NET_WM_STATE").find("_NET_WM_STATE_MAXIMIZED") != std::string::npos;
}

// The game's run: quorva on a game folder, boxes to standard error.
class GameRun {
public:
    GameRun(CompiledGame game, ScriptWriter& w, const std::string& kvcfg = "") : folder_(Folder(std::move(game), w))
    {
        if (!kvcfg.empty()) folder_.Dir().write("kvcfg.dat", kvcfg);
    }
    bool Start()
    {
        return quorva_.Start({qvtest::QuorvaPath().string(), folder_.Path()}, {"-SDL_VIDEODRIVER", "QUORVA_BOXES=stderr"},
                             scratch_.path() / "stderr.txt");
    }
    bool Said(const std::string& line, int ms = 15000) { return quorva_.WaitForText("X: " + line + "\n", ms); }
    std::string Err() const { return quorva_.Err(); }
    // The main window once it is shown.
    std::string Window(const std::string& title)
    {
        return qvtest::WaitForWindow("^" + title + "$", 15);
    }
    qvtest::ChildProcess& Process() { return quorva_; }

private:
    GameFolder folder_;
    qvtest::TempDir scratch_;
    qvtest::ChildProcess quorva_;
};

// A game that says "ready" and then, one left click at a time, runs the steps given (each a
// few commands and a box saying what it did), and waits for ever after the last.
CompiledGame ClickGame(const std::string& title, bool resizable = false)
{
    CompiledGame game = Game(title);
    game.settings.resizable = resizable ? 1 : 0;
    return game;
}

void WaitForClick(ScriptWriter& w)
{
    w.Set("$139", "=", "0");
    w.Loop("-1").If("$139 != 0").Break().EndIf().WaitFrames("1").EndLoop();
}

void ClickIn(const std::string& id)
{
    ASSERT_EQ(std::system(("xdotool mousemove --window " + id + " 60 60 click 1").c_str()), 0);
}

class DesktopXvfbInner : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qvtest::SuiteWindowManager::Start(); }
    static void TearDownTestSuite() { qvtest::SuiteWindowManager::Stop(); }
    void SetUp() override
    {
        if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see DesktopXvfb.*)";
        ASSERT_EQ(qvtest::SuiteWindowManager::Why(), "");
        shots_ = std::getenv("QV_XVFB_DIR");
    }

    std::filesystem::path shots_;
};

} // namespace

TEST(DesktopXvfb, TheProgramOnADesktopWithAWindowManager)
{
    const std::string why =
        qvtest::RealWindowSkipReason("xvfb-run openbox xdotool xwininfo xprop import");
    if (!why.empty()) GTEST_SKIP() << why;
    if (!std::filesystem::exists(DesktopTool())) GTEST_SKIP() << "qv_x11_desktop is not built";
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("DesktopXvfbInner.*", dir.path(), 400, &out,
                                    std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24"),
              0)
        << out;
    EXPECT_NE(out.find("[  PASSED  ] 9 tests"), std::string::npos) << out;
}

// With the caption-click switch (kvcfg.dat field 9) a double-click on the title bar reaches
// the script as system variable 113 and the window keeps its size; without it the window
// manager maximises the window, which the script hears of as a maximise (variable 110).
TEST_F(DesktopXvfbInner, ACaptionDoubleClickGoesToTheScriptOnlyWithTheSwitch)
{
    for (int on : {1, 0}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        ScriptWriter w = Writer();
        w.Label("SYSTEM_START");
        Box(w, "X", "\"ready\"");
        w.Loop("-1");
        w.If("$113 != 0");
        Box(w, "X", "\"caption \" + str($113)");
        // A second's frames for the window manager's action and its undoing.
        w.WaitFrames("60");
        Box(w, "X", "\"maximised \" + str($110)");
        w.Break();
        w.EndIf();
        w.If("$110 != 0");
        Box(w, "X", "\"maximised \" + str($110)");
        w.Break();
        w.EndIf();
        w.WaitFrames("1");
        w.EndLoop();
        Forever(w);
        GameRun run(ClickGame("qv-caption", true), w, SettingsFile({{8, 3}, {9, on}}));
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.Said("ready")) << run.Err();
        const std::string id = run.Window("qv-caption");
        ASSERT_FALSE(id.empty()) << run.Err();
        int left = 0, right = 0, top = 0, bottom = 0;
        ASSERT_TRUE(Until([&] {
            return std::sscanf(Prop(id, "_NET_FRAME_EXTENTS").c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d",
                               &left, &right, &top, &bottom) == 4 &&
                   top > 0;
        })) << Prop(id, "_NET_FRAME_EXTENTS");
        const XInfo before = Xwininfo(id);
        const std::string at = std::to_string(before.x + before.w / 2) + " " + std::to_string(before.y - top / 2);
        ASSERT_EQ(std::system(("xdotool mousemove --sync " + at + " click --repeat 2 --delay 120 1").c_str()), 0);
        if (on) {
            EXPECT_TRUE(run.Said("caption 1")) << run.Err();
            EXPECT_TRUE(run.Said("maximised 0")) << run.Err();
            const XInfo after = Xwininfo(id);
            EXPECT_EQ(after.w, before.w);
            EXPECT_EQ(after.h, before.h);
            EXPECT_FALSE(Maximized(id)) << Prop(id, "_NET_WM_STATE");
        } else {
            EXPECT_TRUE(run.Said("maximised 1")) << run.Err();
            EXPECT_TRUE(Until([&] { return Maximized(id) && Xwininfo(id).w == SCREEN_W; }))
                << Prop(id, "_NET_WM_STATE");
            EXPECT_EQ(run.Err().find("caption"), std::string::npos) << run.Err();
        }
        run.Process().Signal(15);
        EXPECT_EQ(run.Process().Wait(10000), 0) << run.Err();
    }
}

namespace {

constexpr int ICON = 16;
constexpr uint32_t ICON_RGB = 0xE01010;

// A game whose tray icon is a 16 x 16 picture of one colour with the tip "qv tip" and a menu
// of two items: "hide" (1) minimises and hides the main window, "show" (2) brings it back.
ScriptWriter TrayScript()
{
    auto s = [](uint8_t p, const std::string& text) { return Param{p, "\"" + text + "\"", EVAL_STRING}; };
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(CMD_LAYER, {s(0, "icon"), {6, "0"}, s(33, "cg/icon")});
    w.Command(CMD_MENU_ITEM_SET, {s(0, "tray/"), s(1, "T"), {2, "1"}});
    w.Command(CMD_MENU_ITEM_SET, {s(0, "tray/hide"), s(1, "hide"), {2, "1"}, {6, "1"}});
    w.Command(CMD_MENU_ITEM_SET, {s(0, "tray/show"), s(1, "show"), {2, "2"}, {6, "2"}});
    w.Command(CMD_TRAY_ICON, {{0, "1"}, s(1, "qv tip"), s(2, "icon"), s(3, "tray/")});
    Box(w, "X", "\"ready\"");
    w.Loop("-1");
    w.If("$125 == 1").Set("$125", "=", "0");
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {14, "1"}});
    Box(w, "X", "\"hidden\"");
    w.EndIf();
    w.If("$125 == 2").Set("$125", "=", "0");
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {14, "0"}});
    Box(w, "X", "\"shown\"");
    w.EndIf();
    w.WaitFrames("1");
    w.EndLoop();
    return w;
}

CompiledGame TrayGame(const std::string& title)
{
    CompiledGame game = Game(title);
    std::string bgra(size_t(ICON) * ICON * 4, '\0');
    for (size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = static_cast<char>(ICON_RGB & 0xFF);
        bgra[i + 1] = static_cast<char>((ICON_RGB >> 8) & 0xFF);
        bgra[i + 2] = static_cast<char>(ICON_RGB >> 16);
        bgra[i + 3] = static_cast<char>(0xFF);
    }
    game.dataFiles.push_back(
        {"cg\\icon.png", gamedata::BuildKcg(ICON, ICON, bgra).bytes, gamedata::PackStore::Stored, 8 /* kcg */});
    return game;
}

// The tray menu opened by a right click on the icon (at the pointer, its corner there) and
// its item `row` (from 0) clicked.
void ChooseFromTray(const std::string& icon, int row)
{
    ASSERT_EQ(std::system(("xdotool mousemove --window " + icon + " 12 12").c_str()), 0);
    int px = -1, py = -1;
    const std::string where = Sh("xdotool getmouselocation");
    ASSERT_EQ(std::sscanf(where.c_str(), "x:%d y:%d", &px, &py), 2) << where;
    const std::string item = std::to_string(px + 30) + " " + std::to_string(py + 2 + 22 * row + 11);
    const std::string before = Tool("under " + item);
    ASSERT_EQ(std::system("xdotool click 3"), 0);
    ASSERT_TRUE(Until([&] { return Tool("under " + item) != before; })) << "no menu opened";
    ASSERT_EQ(std::system(("xdotool mousemove " + item + " click 1").c_str()), 0);
}

std::string WmState(const std::string& id)
{
    return Prop(id, "WM_STATE");
}

// The icon the notification area (the tool writing `trayOut`) took in, waited for.
std::string DockedIcon(const std::filesystem::path& trayOut)
{
    std::string icon;
    Until([&] {
        const std::string out = qvtest::ReadFileBytes(trayOut);
        const size_t at = out.find("docked ");
        if (at == std::string::npos) return false;
        icon = out.substr(at + 7, out.find('\n', at) - at - 7);
        return true;
    });
    return icon;
}

// The one tip window shown, as the tool sees it; w is -1 while none is shown.
struct TipWindow {
    int x = -1, y = -1, w = -1, h = -1;
    std::string text;
};
TipWindow ShownTip()
{
    TipWindow tip;
    const std::string line = Tool("tips");
    char id[32];
    int used = 0;
    if (std::sscanf(line.c_str(), "%31s %d %d %d %d %n", id, &tip.x, &tip.y, &tip.w, &tip.h, &used) == 5)
        tip.text = line.substr(static_cast<size_t>(used));
    else
        tip.w = -1;
    return tip;
}

} // namespace

// A notification area runs: the icon goes into it with its picture and tip, a right click
// opens its menu, whose items reach the script; minimise-and-hide then hides the window
// (the icon brings it back).
TEST_F(DesktopXvfbInner, TheTrayIconSitsInTheNotificationAreaAndItsMenuReachesTheScript)
{
    qvtest::ChildProcess tray;
    const auto trayOut = shots_ / "tray.txt";
    ASSERT_TRUE(tray.Start({DesktopTool().string(), "tray"}, {}, shots_ / "tray-err.txt", trayOut));
    ASSERT_TRUE(Until([&] { return qvtest::ReadFileBytes(trayOut).find("ready") != std::string::npos; }));

    ScriptWriter w = TrayScript();
    GameRun run(TrayGame("qv-tray-game"), w);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Said("ready")) << run.Err();
    const std::string main = run.Window("qv-tray-game");
    ASSERT_FALSE(main.empty());
    const std::string icon = DockedIcon(trayOut);
    ASSERT_FALSE(icon.empty()) << qvtest::ReadFileBytes(trayOut);
    EXPECT_NE(Prop(icon, "_NET_WM_NAME").find("\"qv tip\""), std::string::npos) << Prop(icon, "_NET_WM_NAME");

    // The picture in the middle of the 24 x 24 place the area gave it.
    const XInfo place = Xwininfo(icon);
    ASSERT_EQ(place.w, 24);
    const int ox = place.x + (24 - ICON) / 2, oy = place.y + (24 - ICON) / 2;
    const qvtest::Ppm shot =
        qvtest::ScreenshotOnce(shots_, [&](const qvtest::Ppm& p) { return p.At(ox + 8, oy + 8) == ICON_RGB; });
    ASSERT_GT(shot.width, 0);
    for (auto [x, y] : {std::pair{0, 0}, {ICON - 1, 0}, {0, ICON - 1}, {ICON - 1, ICON - 1}, {8, 8}})
        EXPECT_EQ(shot.At(ox + x, oy + y), ICON_RGB) << x << "," << y;
    EXPECT_NE(shot.At(ox - 1, oy), ICON_RGB);


    // Hidden through the menu: only the icon is left to bring the window back.
    ChooseFromTray(icon, 0);
    ASSERT_TRUE(run.Said("hidden")) << run.Err();
    EXPECT_TRUE(Until([&] { return !Xwininfo(main).viewable && WmState(main).find("Iconic") == std::string::npos; }))
        << WmState(main);
    ChooseFromTray(icon, 1);
    ASSERT_TRUE(run.Said("shown")) << run.Err();
    EXPECT_TRUE(Until([&] { return Xwininfo(main).viewable; }));

    run.Process().Signal(15);
    EXPECT_EQ(run.Process().Wait(10000), 0) << run.Err();
    tray.Signal(15);
}

// The icon's tip comes by the pointer once it rests on the icon, in the tooltip's colours with
// its text inside, goes when the pointer leaves, follows a new tip at once and goes with the
// icon. Each key pressed in the main window takes the script a step: a longer tip, then no icon.
TEST_F(DesktopXvfbInner, TheTrayIconsTipShowsWhileThePointerRestsOnIt)
{
    qvtest::ChildProcess tray;
    const auto trayOut = shots_ / "tip-tray.txt";
    ASSERT_TRUE(tray.Start({DesktopTool().string(), "tray"}, {}, shots_ / "tip-tray-err.txt", trayOut));
    ASSERT_TRUE(Until([&] { return qvtest::ReadFileBytes(trayOut).find("ready") != std::string::npos; }));

    auto s = [](uint8_t p, const std::string& text) { return Param{p, "\"" + text + "\"", EVAL_STRING}; };
    auto waitForKey = [](ScriptWriter& w) {
        w.Set("$138", "=", "0");
        w.Loop("-1").If("$138 != 0").Break().EndIf().WaitFrames("1").EndLoop();
    };
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    w.Command(CMD_LAYER, {s(0, "icon"), {6, "0"}, s(33, "cg/icon")});
    w.Command(CMD_TRAY_ICON, {{0, "1"}, s(1, "qv tip"), s(2, "icon")});
    Box(w, "X", "\"ready\"");
    waitForKey(w);
    w.Command(CMD_TRAY_ICON, {{0, "1"}, s(1, "a longer tip of the game"), s(2, "icon")});
    Box(w, "X", "\"changed\"");
    waitForKey(w);
    w.Command(CMD_TRAY_ICON, {{0, "0"}});
    Box(w, "X", "\"removed\"");
    Forever(w);
    GameRun run(TrayGame("qv-tip-game"), w);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Said("ready")) << run.Err();
    const std::string main = run.Window("qv-tip-game");
    ASSERT_FALSE(main.empty());
    const std::string icon = DockedIcon(trayOut);
    ASSERT_FALSE(icon.empty()) << qvtest::ReadFileBytes(trayOut);
    // The keys go to the main window wherever the pointer is.
    ASSERT_EQ(std::system(("xdotool windowfocus " + main + " mousemove --window " + main + " 40 40").c_str()), 0);
    EXPECT_EQ(ShownTip().w, -1) << "a tip with the pointer away from the icon";

    const auto hover = [&](int* px, int* py) {
        ASSERT_EQ(std::system(("xdotool mousemove --window " + icon + " 12 12").c_str()), 0);
        const std::string where = Sh("xdotool getmouselocation");
        ASSERT_EQ(std::sscanf(where.c_str(), "x:%d y:%d", px, py), 2) << where;
    };
    int px = 0, py = 0;
    hover(&px, &py);
    TipWindow tip;
    ASSERT_TRUE(Until([&] { return (tip = ShownTip()).w > 0; })) << "no tip came";
    EXPECT_EQ(tip.text, "qv tip");
    // Below the pointer, one line of the 16-pixel face inside its edge and margins.
    EXPECT_EQ(tip.x, px);
    EXPECT_GT(tip.y, py);
    EXPECT_EQ(tip.h, 16 + 2 * 3);

    // The edge, the tooltip's yellow, and black ink spanning the text's place and only it.
    constexpr uint32_t EDGE = 0x767676, BACK = 0xFFFFE1, INK = 0x000000;
    const qvtest::Ppm shot = qvtest::ScreenshotOnce(
        shots_, [&](const qvtest::Ppm& p) { return p.At(tip.x + 1, tip.y + 1) == BACK; });
    ASSERT_GT(shot.width, 0);
    for (auto [x, y] : {std::pair{0, 0}, {tip.w - 1, 0}, {0, tip.h - 1}, {tip.w - 1, tip.h - 1}})
        EXPECT_EQ(shot.At(tip.x + x, tip.y + y), EDGE) << x << "," << y;
    int inkLeft = tip.w, inkRight = -1, strays = 0;
    for (int y = 1; y < tip.h - 1; ++y)
        for (int x = 1; x < tip.w - 1; ++x) {
            const uint32_t c = shot.At(tip.x + x, tip.y + y);
            if (c == BACK) continue;
            const bool inText = x >= 5 && x < tip.w - 5 && y >= 3 && y < tip.h - 3;
            if (c != INK || !inText) {
                ++strays;
                continue;
            }
            inkLeft = std::min(inkLeft, x);
            inkRight = std::max(inkRight, x);
        }
    EXPECT_EQ(strays, 0) << "pixels neither tooltip yellow nor ink in the text's place";
    EXPECT_LE(inkLeft, 7);
    EXPECT_GE(inkRight, tip.w - 8) << "the box is wider than its text";

    // Away and back.
    ASSERT_EQ(std::system(("xdotool mousemove --window " + main + " 40 40").c_str()), 0);
    EXPECT_TRUE(Until([&] { return ShownTip().w == -1; })) << "the tip stayed after the pointer left";
    hover(&px, &py);
    ASSERT_TRUE(Until([&] { return ShownTip().w > 0; })) << "no tip came again";

    // A new tip replaces the shown one at once; removing the icon takes the tip away.
    ASSERT_EQ(std::system("xdotool key a"), 0);
    ASSERT_TRUE(run.Said("changed")) << run.Err();
    TipWindow longer;
    EXPECT_TRUE(Until([&] { return (longer = ShownTip()).text == "a longer tip of the game"; })) << longer.text;
    EXPECT_GT(longer.w, tip.w);
    ASSERT_EQ(std::system("xdotool key a"), 0);
    ASSERT_TRUE(run.Said("removed")) << run.Err();
    EXPECT_TRUE(Until([&] { return ShownTip().w == -1; })) << "the tip outlived its icon";

    run.Process().Signal(15);
    EXPECT_EQ(run.Process().Wait(10000), 0) << run.Err();
    tray.Signal(15);
}

// With no notification area the icon has nowhere to go, and minimise-and-hide only
// minimises: the window stays on the desktop's list, where the player can bring it back.
TEST_F(DesktopXvfbInner, WithoutANotificationAreaMinimiseAndHideOnlyMinimises)
{
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Box(w, "X", "\"ready\"");
    WaitForClick(w);
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {14, "1"}});
    Box(w, "X", "\"hidden\"");
    Forever(w);
    GameRun run(ClickGame("qv-no-tray"), w);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Said("ready")) << run.Err();
    const std::string main = run.Window("qv-no-tray");
    ASSERT_FALSE(main.empty());
    ClickIn(main);
    ASSERT_TRUE(run.Said("hidden")) << run.Err();
    EXPECT_TRUE(Until([&] { return WmState(main).find("Iconic") != std::string::npos; })) << WmState(main);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(main));
    EXPECT_NE(Sh("xprop -root _NET_CLIENT_LIST").find(hex), std::string::npos) << Sh("xprop -root _NET_CLIENT_LIST");
    ASSERT_EQ(std::system(("xdotool windowactivate " + main).c_str()), 0);
    EXPECT_TRUE(Until([&] { return Xwininfo(main).viewable; }));
    run.Process().Signal(15);
    EXPECT_EQ(run.Process().Wait(10000), 0) << run.Err();
}

// The screen saver: kept off while the game blocks it (the default), started by the server
// once the game allows it, and off again when the game blocks it once more.
TEST_F(DesktopXvfbInner, TheScreenSaverFollowsTheGamesSwitch)
{
    constexpr int TIMEOUT_S = 2;
    ASSERT_EQ(std::system((DesktopTool().string() + " saver " + std::to_string(TIMEOUT_S)).c_str()), 0);
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Box(w, "X", "\"blocked\"");
    w.WaitFrames("300");
    w.Command(CMD_SCREEN_OPTIONS, {{0, "0"}});
    Box(w, "X", "\"allowed\"");
    w.WaitFrames("600");
    w.Command(CMD_SCREEN_OPTIONS, {{0, "1"}});
    Box(w, "X", "\"blocked again\"");
    Forever(w);
    GameRun run(ClickGame("qv-saver"), w);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Said("blocked")) << run.Err();
    // Five seconds of frames, more than twice the timeout: never on.
    std::string state;
    while (run.Err().find("X: allowed") == std::string::npos && run.Process().Running()) {
        state = Tool("saver-state");
        ASSERT_EQ(state, "off");
        ::usleep(200 * 1000);
    }
    EXPECT_TRUE(Until([&] { return Tool("saver-state") == "on"; })) << Tool("saver-state");
    ASSERT_TRUE(run.Said("blocked again", 20000)) << run.Err();
    EXPECT_TRUE(Until([&] { return Tool("saver-state") == "off"; })) << Tool("saver-state");
    for (int i = 0; i < 3 * TIMEOUT_S * 5; ++i) {
        EXPECT_EQ(Tool("saver-state"), "off");
        ::usleep(200 * 1000);
    }
    run.Process().Signal(15);
    EXPECT_EQ(run.Process().Wait(10000), 0) << run.Err();
}

// The cursor shapes SDL has none of come from the X cursor font: what the server shows over
// the window is that font's up arrow, then its question arrow, not the arrow.
TEST_F(DesktopXvfbInner, TheUpArrowAndHelpCursorsAreTheCursorFontsShapes)
{
    constexpr unsigned XC_LEFT_PTR = 68, XC_QUESTION_ARROW = 92, XC_SB_UP_ARROW = 114;
    const std::string arrow = Tool("font-cursor " + std::to_string(XC_LEFT_PTR) + " 560 400");
    const std::string up = Tool("font-cursor " + std::to_string(XC_SB_UP_ARROW) + " 560 400");
    const std::string help = Tool("font-cursor " + std::to_string(XC_QUESTION_ARROW) + " 560 400");
    ASSERT_NE(up, arrow);
    ASSERT_NE(help, arrow);
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Box(w, "X", "\"ready\"");
    WaitForClick(w);
    w.Command(CMD_MOUSE_CURSOR, {{7, "4"}});
    Box(w, "X", "\"up\"");
    WaitForClick(w);
    w.Command(CMD_MOUSE_CURSOR, {{7, "13"}});
    Box(w, "X", "\"help\"");
    WaitForClick(w);
    w.Command(CMD_MOUSE_CURSOR, {{7, "0"}});
    Box(w, "X", "\"arrow\"");
    Forever(w);
    GameRun run(ClickGame("qv-cursor"), w);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Said("ready")) << run.Err();
    const std::string main = run.Window("qv-cursor");
    ASSERT_FALSE(main.empty());
    struct Step {
        const char* said;
        const std::string& shape;
    } steps[] = {{"up", up}, {"help", help}, {"arrow", arrow}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.said);
        ClickIn(main);
        ASSERT_TRUE(run.Said(s.said)) << run.Err();
        EXPECT_TRUE(Until([&] { return Tool("cursor") == s.shape; })) << Tool("cursor") << " not " << s.shape;
    }
    run.Process().Signal(15);
    EXPECT_EQ(run.Process().Wait(10000), 0) << run.Err();
}

// Flashing three times at 300 ms sets and clears the urgency hint three times each, 300 ms
// apart, and leaves it clear.
TEST_F(DesktopXvfbInner, AFlashSetsAndClearsTheUrgencyHintTheGivenTimesAtTheInterval)
{
    constexpr int COUNT = 3, INTERVAL = 300;
    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Box(w, "X", "\"ready\"");
    WaitForClick(w);
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {19, std::to_string(COUNT)}, {20, std::to_string(INTERVAL)}});
    Box(w, "X", "\"flash\"");
    Forever(w);
    GameRun run(ClickGame("qv-flash"), w);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Said("ready")) << run.Err();
    const std::string main = run.Window("qv-flash");
    ASSERT_FALSE(main.empty());
    qvtest::ChildProcess watch;
    const auto out = shots_ / "urgency.txt";
    ASSERT_TRUE(watch.Start({DesktopTool().string(), "urgency", main, "20"}, {}, shots_ / "urgency-err.txt", out));
    ASSERT_TRUE(Until([&] { return qvtest::ReadFileBytes(out).find("watching") != std::string::npos; }));
    ClickIn(main);
    ASSERT_TRUE(run.Said("flash")) << run.Err();
    std::vector<std::pair<std::string, unsigned long>> changes;
    ASSERT_TRUE(Until([&] {
        changes.clear();
        std::istringstream in(qvtest::ReadFileBytes(out));
        std::string what;
        unsigned long t;
        in >> what; // "watching"
        while (in >> what >> t) changes.push_back({what, t});
        return changes.size() >= 2 * COUNT;
    })) << qvtest::ReadFileBytes(out);
    // Nothing more comes: the last change left it clear.
    watch.Wait(25000);
    std::istringstream in(qvtest::ReadFileBytes(out));
    std::string what;
    unsigned long t;
    changes.clear();
    in >> what;
    while (in >> what >> t) changes.push_back({what, t});
    ASSERT_EQ(changes.size(), 2u * COUNT) << qvtest::ReadFileBytes(out);
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].first, i % 2 == 0 ? "set" : "clear") << i;
        if (i == 0) continue;
        // The server stamps each change when it gets to it, which a loaded machine delays by
        // some milliseconds either way; late by no more than such a machine makes a timer.
        const unsigned long gap = changes[i].second - changes[i - 1].second;
        EXPECT_GE(gap, INTERVAL - 50u) << i;
        EXPECT_LE(gap, INTERVAL + 1500u) << i;
    }
    // Never early over the whole flashing.
    EXPECT_GE(changes.back().second - changes.front().second, (2u * COUNT - 1) * INTERVAL - 50u);
    run.Process().Signal(15);
    EXPECT_EQ(run.Process().Wait(10000), 0) << run.Err();
}

// The compositor setting (kvcfg.dat field 22) asks the compositor to leave the window alone;
// without it the window asks nothing.
TEST_F(DesktopXvfbInner, TheCompositorSettingSetsTheBypassRequest)
{
    struct Case {
        int field;
        const char* expected;
    } cases[] = {{1, "_NET_WM_BYPASS_COMPOSITOR(CARDINAL) = 1"}, {0, "_NET_WM_BYPASS_COMPOSITOR:  not found."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ScriptWriter w = Writer();
        w.Label("SYSTEM_START");
        Box(w, "X", "\"ready\"");
        Forever(w);
        GameRun run(ClickGame("qv-compositor"), w, SettingsFile({{8, 3}, {22, c.field}}));
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.Said("ready")) << run.Err();
        const std::string main = run.Window("qv-compositor");
        ASSERT_FALSE(main.empty());
        EXPECT_EQ(Prop(main, "_NET_WM_BYPASS_COMPOSITOR"), c.expected);
        run.Process().Signal(15);
        EXPECT_EQ(run.Process().Wait(10000), 0) << run.Err();
    }
}

// The window menu's size item: Shift, Alt and Space (openbox keeps Alt and Space for its own
// menu) open the engine's window menu, and Return chooses the item, which reaches the script
// as menu command 30001. Full screen and back puts another program's window back where it
// was after it was moved meanwhile.
TEST_F(DesktopXvfbInner, TheWindowMenusSizeItemAndOtherWindowsAfterFullScreen)
{
    qvtest::ChildProcess other;
    const auto otherOut = shots_ / "other.txt";
    ASSERT_TRUE(other.Start({DesktopTool().string(), "window", "qv-other", "300", "200", "200", "120"}, {},
                            shots_ / "other-err.txt", otherOut));
    ASSERT_TRUE(Until([&] { return qvtest::ReadFileBytes(otherOut).find("ready") != std::string::npos; }));
    const std::string otherId = qvtest::WaitForWindow("^qv-other$", 15);
    ASSERT_FALSE(otherId.empty());
    XInfo otherAt;
    ASSERT_TRUE(Until([&] {
        otherAt = Xwininfo(otherId);
        return otherAt.viewable;
    }));

    ScriptWriter w = Writer();
    w.Label("SYSTEM_START");
    Box(w, "X", "\"ready\"");
    w.Loop("-1").If("$125 != 0").Break().EndIf().WaitFrames("1").EndLoop();
    Box(w, "X", "\"menu \" + str($125)");
    WaitForClick(w);
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {13, "1"}});
    Box(w, "X", "\"full screen\"");
    WaitForClick(w);
    w.Command(CMD_WINDOW_SET, {{0, "0"}, {13, "0"}});
    Box(w, "X", "\"windowed\"");
    Forever(w);
    // The display mode changes with full screen (field 6 = 0).
    GameRun run(ClickGame("qv-menu"), w, SettingsFile({{8, 3}}));
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Said("ready")) << run.Err();
    const std::string main = run.Window("qv-menu");
    ASSERT_FALSE(main.empty());
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + main + " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system("xdotool key shift+alt+space"), 0);
    // The keys go on once the menu is up: a popup-menu window is shown.
    ASSERT_TRUE(Until([&] {
        return !Sh("for id in $(xdotool search --onlyvisible --name '^$' 2>/dev/null); do "
                   "xprop -id $id _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q POPUP_MENU && echo $id; done")
                    .empty();
    })) << "the window menu never showed";
    ASSERT_EQ(std::system("xdotool key Down Return"), 0);
    EXPECT_TRUE(run.Said("menu 30001")) << run.Err();

    ClickIn(main);
    ASSERT_TRUE(run.Said("full screen")) << run.Err();
    ASSERT_TRUE(Until([&] { return Xwininfo(main).w == SCREEN_W; }));
    // Meanwhile the other window is moved, as a change of the display mode may move it.
    ASSERT_EQ(std::system(("xdotool windowmove " + otherId + " 20 20").c_str()), 0);
    ASSERT_TRUE(Until([&] { return Xwininfo(otherId).x != otherAt.x; }));
    ClickIn(main);
    ASSERT_TRUE(run.Said("windowed")) << run.Err();
    EXPECT_TRUE(Until([&] {
        const XInfo now = Xwininfo(otherId);
        return now.x == otherAt.x && now.y == otherAt.y && now.w == otherAt.w && now.h == otherAt.h;
    })) << Xwininfo(otherId).x << "," << Xwininfo(otherId).y << " not " << otherAt.x << "," << otherAt.y;
    run.Process().Signal(15);
    EXPECT_EQ(run.Process().Wait(10000), 0) << run.Err();
    other.Signal(15);
}
