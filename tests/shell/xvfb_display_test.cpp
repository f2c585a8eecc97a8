// Display modes and the window commands on a real X server with a window manager: the test
// runs itself again inside xvfb-run (a 640 x 480 screen), where the inner tests start
// openbox, show a 320 x 180 picture in the main window through the real frame path, and
// check what the commands do against what the window system reports (xwininfo, xprop,
// xdotool, the window's shape) and what the screen shows: full screen in every aspect mode
// and back, maximise and restore, the player's resize, sub-windows made, placed, stacked,
// hidden and shown, and a main window with a hole. Skipped where xvfb-run, openbox or one of
// the X tools is missing, and under ThreadSanitizer.
#include "layers/blend.h"
#include "layers/compositor.h"
#include "layers/pixel_kernels.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "render/output.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"
#include "window_command_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

using namespace wndtest;

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480;
constexpr int PIC_W = 320, PIC_H = 180;
constexpr uint32_t PIC_RGB = 0x2080F0;

std::filesystem::path ShapeTool()
{
    return qvtest::BinaryDir() / "tests" / "qv_x11_shape";
}

std::string Sh(const std::string& command)
{
    return qvtest::CommandOutput(command + " 2>/dev/null");
}

using XInfo = qvtest::XWindowInfo;

XInfo Xwininfo(const std::string& id)
{
    return qvtest::WindowInfo(id);
}

// The window manager's frame around a window: left, right, top, bottom.
std::vector<int> FrameExtents(const std::string& id)
{
    int l = 0, r = 0, t = 0, b = 0;
    const std::string s = Sh("xprop -id " + id + " _NET_FRAME_EXTENTS");
    const size_t eq = s.find("= ");
    if (eq != std::string::npos) std::sscanf(s.c_str() + eq, "= %d, %d, %d, %d", &l, &r, &t, &b);
    return {l, r, t, b};
}

// The managed windows bottom to top.
std::vector<std::string> Stacking()
{
    std::vector<std::string> ids;
    const std::string s = Sh("xprop -root _NET_CLIENT_LIST_STACKING");
    const size_t hash = s.find("# ");
    if (hash == std::string::npos) return ids;
    std::istringstream in(s.substr(hash + 2));
    std::string id;
    while (std::getline(in, id, ',')) {
        while (!id.empty() && id.front() == ' ') id.erase(0, 1);
        ids.push_back(std::to_string(std::stoul(id, nullptr, 16)));
    }
    return ids;
}

// Whether every pixel of a w x h area (from a frame or a screenshot) is the picture's colour
// inside the rectangle (rx, ry, rw, rh) and black outside; the first pixel that is not, else
// "". Every pixel is looked at, so a picture a pixel out of place is found.
template <class At> std::string CheckPicture(At at, int w, int h, int rx, int ry, int rw, int rh)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= rx && y >= ry && x < rx + rw && y < ry + rh;
            const uint32_t got = at(x, y), want = inside ? PIC_RGB : 0;
            // The smooth scaler may round a channel of a plain colour one down.
            bool near = true;
            for (int shift : {0, 8, 16})
                near = near && std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= 1;
            if (!near) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) is %06X, not %06X", x, y, got, want);
                return text;
            }
        }
    return "";
}

class DisplayXvfbInner : public WindowCommandTest {
protected:
    // One window manager for the whole suite: a second one started as the first goes may
    // find the screen still taken.
    static void SetUpTestSuite() { qvtest::SuiteWindowManager::Start(); }
    static void TearDownTestSuite() { qvtest::SuiteWindowManager::Stop(); }

    void SetUp() override
    {
        if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see DisplayXvfb.*)";
        shots_ = std::getenv("QV_XVFB_DIR");
        ASSERT_EQ(qvtest::SuiteWindowManager::Why(), "");
        static const bool tables = [] {
            Px_InitKernels();
            Blend_InitTables();
            return true;
        }();
        (void)tables;
        mainWidth_ = PIC_W;
        mainHeight_ = PIC_H;
        g_cpuScaling = 1;
        WindowCommandTest::SetUp();
        ASSERT_STREQ(Plat_VideoDriverName(), "x11");
        // The picture: a layer set of one colour, shown by the main window.
        ASSERT_NE(Layer_Create("W5", PIC_W, PIC_H, 9), nullptr);
        ASSERT_NE(Leaf("W5/bg", PIC_W, PIC_H, [](int, int) { return PIC_RGB; }), nullptr);
        ASSERT_EQ(Set({N(0, 0), S(1, "qv-main"), S(21, ":W5/")}), 0);
        g_windows[0]->show = 1;
        Plat_WindowShow(0);
        mainId_ = WindowId("qv-main");
        ASSERT_FALSE(mainId_.empty());
        ASSERT_TRUE(Until([&] { return Xwininfo(mainId_).viewable && g_windows[0]->drawn; }));
        Plat_CaptureStart();
    }
    void TearDown() override
    {
        if (!qvtest::InsideXvfb()) return;
        Plat_CaptureStop();
        WindowCommandTest::TearDown();
    }

    // One loop turn with the frame's composition and output, as the frame step makes them.
    static void Turn()
    {
        ShellFrame();
        Layer_ApplyPending(g_layerRoot->firstChild);
        for (WindowRecord* w : g_windows)
            if (w && Comp_DrawWindow(w) == 0) Out_PaintWindow(w);
        App_ClearLayerChanges(g_layerRoot->firstChild);
    }
    template <class Pred> static bool Until(Pred done, unsigned ms = 10000)
    {
        for (unsigned waited = 0; waited <= ms; waited += 20) {
            Turn();
            if (done()) return true;
            Plat_SleepMs(20);
        }
        return false;
    }
    static std::string WindowId(const std::string& title)
    {
        return qvtest::WaitForWindow("^" + title + "$", 10, false);
    }

    // The main window drawn whole once more; its last frame as captured.
    PlatFrame Redraw()
    {
        Plat_CaptureTake(0);
        Wnd_MarkLayerSetChanged(g_windows[0]);
        Turn();
        std::vector<PlatFrame> frames = Plat_CaptureTake(0);
        return frames.empty() ? PlatFrame{} : frames.back();
    }
    // The picture at `rect` of the main window's client area, black around it: in the frame
    // the engine presented and on the screen.
    void ExpectPicture(int rx, int ry, int rw, int rh)
    {
        const PlatFrame frame = Redraw();
        const XInfo at = Xwininfo(mainId_);
        ASSERT_EQ(frame.width, at.w);
        ASSERT_EQ(frame.height, at.h);
        EXPECT_EQ(CheckPicture(
                      [&](int x, int y) {
                          const uint8_t* p = &frame.bgra[(size_t(y) * frame.width + x) * 4];
                          return uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
                      },
                      frame.width, frame.height, rx, ry, rw, rh),
                  "")
            << "in the frame";
        // The server draws the frame a little after it was presented.
        auto onScreen = [&](const qvtest::Ppm& shot) {
            return CheckPicture([&](int x, int y) { return shot.At(at.x + x, at.y + y); }, at.w, at.h, rx, ry, rw, rh);
        };
        const qvtest::Ppm shot = qvtest::ScreenshotOnce(shots_, [&](const qvtest::Ppm& s) {
            return s.width == SCREEN_W && onScreen(s).empty();
        });
        ASSERT_EQ(shot.width, SCREEN_W);
        EXPECT_EQ(onScreen(shot), "") << "on the screen";
    }

    std::filesystem::path shots_;
    std::string mainId_;
};

} // namespace

TEST(DisplayXvfb, WindowsOnARealDesktopWithAWindowManager)
{
    const std::string why =
        qvtest::RealWindowSkipReason("xvfb-run openbox xdotool xwininfo xprop wmctrl import");
    if (!why.empty()) GTEST_SKIP() << why;
    if (!std::filesystem::exists(ShapeTool())) GTEST_SKIP() << "qv_x11_shape is not built";
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("DisplayXvfbInner.*", dir.path(), 240, &out,
                                    std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24"),
              0)
        << out;
    EXPECT_NE(out.find("[  PASSED  ] 3 tests"), std::string::npos) << out;
}

TEST_F(DisplayXvfbInner, FullScreenInEveryAspectModeAndBack)
{
    // The window manager frames a new window, and moves it with that, a moment after it is
    // shown: its place is read once it is framed.
    ASSERT_TRUE(Until([&] { return FrameExtents(mainId_)[2] > 0; })) << "the window was never framed";
    const XInfo windowed = Xwininfo(mainId_);
    ASSERT_EQ(windowed.w, PIC_W);
    ASSERT_EQ(windowed.h, PIC_H);
    ExpectPicture(0, 0, PIC_W, PIC_H);
    struct Case {
        const char* name;
        uint8_t aspect, changeResolution;
        int x, y, w, h; // the output rectangle on the 640 x 480 screen
    } cases[] = {
        {"fit", ASPECT_FIT, 0, 0, 60, 640, 360},
        {"fill", ASPECT_FILL, 0, -106, 0, 853, 480},
        {"stretch", ASPECT_STRETCH, 0, 0, 0, 640, 480},
        {"none", ASPECT_NONE, 0, 160, 150, 320, 180},
        {"fit with the resolution changed to the screen's one mode", ASPECT_FIT, 1, 0, 60, 640, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_aspectMode = c.aspect;
        g_changeResolution = c.changeResolution;
        ASSERT_EQ(Set({N(0, 0), N(13, 1)}), 0);
        ASSERT_TRUE(Until([&] { return Xwininfo(mainId_) == XInfo{0, 0, SCREEN_W, SCREEN_H}; }))
            << Xwininfo(mainId_);
        EXPECT_NE(Sh("xprop -id " + mainId_ + " _NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN"),
                  std::string::npos);
        EXPECT_EQ(g_fullScreen, 1);
        EXPECT_EQ(g_clientWidth, SCREEN_W);
        EXPECT_EQ(g_clientHeight, SCREEN_H);
        EXPECT_EQ(g_outputWidth, c.w);
        EXPECT_EQ(g_outputHeight, c.h);
        ExpectPicture(c.x, c.y, c.w, c.h);
        EXPECT_EQ(g_outputOffsetX, c.x);
        EXPECT_EQ(g_outputOffsetY, c.y);
        EXPECT_EQ(Info(0, V_I, 15), 0);
        EXPECT_EQ(Var_GetInt(V_I, 0), 1);
        // Back to the window, as large as it was: where it was, or in the screen's top-left
        // corner where full screen put it (the engine does not move it back; which of the two
        // the window manager keeps depends on when it placed the new window).
        ASSERT_EQ(Set({N(0, 0), N(13, 0)}), 0);
        ASSERT_TRUE(Until([&] {
            const XInfo now = Xwininfo(mainId_);
            const std::vector<int> frame = FrameExtents(mainId_);
            const bool placed = (now.x == windowed.x && now.y == windowed.y) ||
                                (now.x == frame[0] && now.y == frame[2]);
            return placed && now.w == windowed.w && now.h == windowed.h && g_outputWidth == PIC_W;
        })) << Xwininfo(mainId_) << ", was " << windowed;
        EXPECT_EQ(g_fullScreen, 0);
        ExpectPicture(0, 0, PIC_W, PIC_H);
    }
    EXPECT_TRUE(capture_.reports().empty()) << capture_.reports().front().code << " "
                                            << capture_.reports().front().text;
}

TEST_F(DisplayXvfbInner, MaximiseRestoreAndThePlayersResize)
{
    const XInfo windowed = Xwininfo(mainId_);
    // The script's maximise: the desktop maximises, the picture fits the client centred.
    ASSERT_EQ(Set({N(0, 0), N(15, 0)}), 0);
    XInfo at;
    ASSERT_TRUE(Until([&] {
        at = Xwininfo(mainId_);
        return g_maximized == 1 && at.w == SCREEN_W && g_clientWidth == at.w && g_clientHeight == at.h;
    })) << Xwininfo(mainId_);
    const std::string state = Sh("xprop -id " + mainId_ + " _NET_WM_STATE");
    EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << state;
    // 640 wide: the 16:9 picture fits the width, centred in the height.
    const int oh = PIC_H * at.w / PIC_W;
    EXPECT_EQ(g_outputWidth, at.w);
    EXPECT_EQ(g_outputHeight, oh);
    ExpectPicture(0, (at.h - oh) / 2, at.w, oh);
    EXPECT_EQ(Info(0, V_I, 16), 0);
    EXPECT_EQ(Var_GetInt(V_I, 0), 1);
    ASSERT_EQ(Set({N(0, 0), N(15, 1)}), 0);
    ASSERT_TRUE(Until([&] { return g_maximized == 0 && Xwininfo(mainId_) == windowed && g_outputWidth == PIC_W; }))
        << Xwininfo(mainId_);
    ExpectPicture(0, 0, PIC_W, PIC_H);
    // The sizing frame shows in what the window manager offers.
    const auto actions = [&] { return Sh("xprop -id " + mainId_ + " _NET_WM_ALLOWED_ACTIONS"); };
    ASSERT_TRUE(Until([&] { return actions().find("_NET_WM_ACTION_RESIZE") == std::string::npos; })) << actions();
    ASSERT_EQ(Set({N(0, 0), N(25, 1)}), 0);
    ASSERT_TRUE(Until([&] { return actions().find("_NET_WM_ACTION_RESIZE") != std::string::npos; })) << actions();
    EXPECT_NE(actions().find("_NET_WM_ACTION_MAXIMIZE_HORZ"), std::string::npos);
    // The player maximises through the window manager; the engine is told and follows.
    g_maximizeReport = 0;
    ASSERT_EQ(std::system(("wmctrl -i -r " + mainId_ + " -b add,maximized_vert,maximized_horz").c_str()), 0);
    ASSERT_TRUE(Until([&] { return g_maximized == 1 && g_clientWidth == SCREEN_W; }))
        << Xwininfo(mainId_) << " maximised " << int(g_maximized) << " client " << g_clientWidth << " report "
        << int(g_maximizeReport);
    EXPECT_EQ(g_maximizeReport, 1);
    ASSERT_EQ(std::system(("wmctrl -i -r " + mainId_ + " -b remove,maximized_vert,maximized_horz").c_str()), 0);
    ASSERT_TRUE(Until([&] { return g_maximized == 0 && Xwininfo(mainId_) == windowed && g_clientWidth == PIC_W; }))
        << Xwininfo(mainId_);
    // The player drags the window 400 wide: it ends 400 x 225, the picture scaled to it.
    ASSERT_EQ(std::system(("xdotool windowsize " + mainId_ + " 400 " + std::to_string(PIC_H)).c_str()), 0);
    ASSERT_TRUE(Until([&] {
        at = Xwininfo(mainId_);
        return at.w == 400 && at.h == 225 && g_outputWidth == 400 && g_outputHeight == 225;
    })) << Xwininfo(mainId_);
    ExpectPicture(0, 0, 400, 225);
    // Without its maximise box the window manager is told not to offer it (the Motif
    // hints), and a maximise it carries out anyway is taken back unreported.
    ASSERT_EQ(Set({N(0, 0), N(12, 0)}), 0);
    const std::string motif = Sh("xprop -id " + mainId_ + " _MOTIF_WM_HINTS");
    EXPECT_NE(motif.find("= 0x3, 0x2e"), std::string::npos) << motif;
    g_maximizeReport = 0;
    ASSERT_EQ(std::system(("wmctrl -i -r " + mainId_ + " -b add,maximized_vert,maximized_horz").c_str()), 0);
    for (int k = 0; k < 30; ++k) Turn();
    EXPECT_TRUE(Until([&] { return Xwininfo(mainId_).w == 400; })) << Xwininfo(mainId_);
    EXPECT_EQ(g_maximizeReport, 0);
    EXPECT_EQ(g_maximized, 0);
    EXPECT_TRUE(capture_.reports().empty()) << capture_.reports().front().code << " "
                                            << capture_.reports().front().text;
}

TEST_F(DisplayXvfbInner, SubWindowsAndAMainWindowWithAHole)
{
    // Made with its title, size and place: the frame's outer corner at (50, 60).
    ASSERT_EQ(Set({N(0, 1), S(1, "サブ窓"), N(7, 200), N(8, 100), N(4, 50), N(5, 60)}), 0);
    const std::string id = WindowId(U8(u8"サブ窓"));
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(Sh("LC_ALL=C.UTF-8 xdotool getwindowname " + id), U8(u8"サブ窓"));
    std::vector<int> ext;
    XInfo at;
    ASSERT_TRUE(Until([&] {
        at = Xwininfo(id);
        ext = FrameExtents(id);
        return at.viewable && ext[2] > 0 && at.x - ext[0] == 50 && at.y - ext[2] == 60;
    })) << at;
    EXPECT_EQ(at.w, 200);
    EXPECT_EQ(at.h, 100);
    // What command 105 answers is what the window system says.
    const struct {
        uint8_t question;
        int64_t want;
    } answers[] = {{7, at.x - ext[0]}, {8, at.y - ext[2]}, {12, at.w}, {13, at.h}, {17, 0}, {14, 0}};
    for (const auto& a : answers) {
        EXPECT_EQ(Info(1, V_I, a.question), 0);
        EXPECT_EQ(Var_GetInt(V_I, 0), a.want) << int(a.question);
    }
    // Moved: the outer corner follows.
    ASSERT_EQ(Set({N(0, 1), N(4, 120), N(5, 90)}), 0);
    ASSERT_TRUE(Until([&] {
        at = Xwininfo(id);
        return at.x - ext[0] == 120 && at.y - ext[2] == 90;
    })) << at;
    EXPECT_EQ(Info(1, V_I, 7), 0);
    EXPECT_EQ(Var_GetInt(V_I, 0), 120);
    // A new title reaches the desktop as UTF-8.
    ASSERT_EQ(Set({N(0, 1), S(1, "別の題")}), 0);
    ASSERT_TRUE(Until([&] { return Sh("LC_ALL=C.UTF-8 xdotool getwindowname " + id) == U8(u8"別の題"); }));
    // Hidden by command 104 (unmapped), shown again through its show byte.
    ASSERT_EQ(Run(Cmd_WindowHide, {N(0, 1)}), 0);
    ASSERT_TRUE(Until([&] { return !Xwininfo(id).viewable; }));
    EXPECT_NE(Sh("xwininfo -id " + id).find("IsUnMapped"), std::string::npos);
    ASSERT_EQ(Set({N(0, 1), N(3, 0)}), 0);
    ASSERT_EQ(Set({N(0, 1), N(3, 1)}), 0);
    ASSERT_TRUE(Until([&] { return Xwininfo(id).viewable; }));
    // Stacking: above everything, at the top, at the bottom, directly below the main window.
    ASSERT_EQ(Set({N(0, 1), N(6, 1)}), 0);
    ASSERT_TRUE(Until([&] {
        return Sh("xprop -id " + id + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE") != std::string::npos;
    }));
    ASSERT_EQ(Set({N(0, 1), N(6, 0)}), 0);
    ASSERT_TRUE(Until([&] {
        const std::vector<std::string> s = Stacking();
        return Sh("xprop -id " + id + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE") == std::string::npos &&
               !s.empty() && s.back() == id;
    })) << Sh("xprop -root _NET_CLIENT_LIST_STACKING");
    ASSERT_EQ(Set({N(0, 1), N(6, 2)}), 0);
    ASSERT_TRUE(Until([&] {
        const std::vector<std::string> s = Stacking();
        return !s.empty() && s.front() == id;
    })) << Sh("xprop -root _NET_CLIENT_LIST_STACKING");
    ASSERT_EQ(Set({N(0, 2), S(1, "third")}), 0);
    const std::string third = WindowId("third");
    ASSERT_EQ(Set({N(0, 0), N(6, 0)}), 0);
    ASSERT_EQ(Set({N(0, 1), N(6, 3)}), 0);
    ASSERT_TRUE(Until([&] {
        const std::vector<std::string> s = Stacking();
        for (size_t i = 0; i + 1 < s.size(); ++i)
            if (s[i + 1] == mainId_) return s[i] == id;
        return false;
    })) << Sh("xprop -root _NET_CLIENT_LIST_STACKING") << " main " << mainId_ << " sub " << id;
    // Flashing asks for the player's attention (a window that has it needs no flashing).
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + mainId_ + " >/dev/null 2>&1").c_str()), 0);
    ASSERT_TRUE(Until([&] { return g_windows[0]->active == 1; }));
    ASSERT_EQ(Set({N(0, 2), N(19, 3), N(20, 500)}), 0);
    ASSERT_TRUE(Until([&] { return Sh("xprop -id " + third + " WM_HINTS").find("urgency") != std::string::npos; }))
        << Sh("xprop -id " + third + " WM_HINTS");
    // Minimised and hidden, then back.
    ASSERT_EQ(Set({N(0, 1), N(14, 1)}), 0);
    ASSERT_TRUE(Until([&] { return !Xwininfo(id).viewable; }));
    EXPECT_TRUE(Until([&] { return Info(1, V_I, 17) == 0 && Var_GetInt(V_I, 0) == 1; }));
    ASSERT_EQ(Set({N(0, 1), N(14, 0)}), 0);
    ASSERT_TRUE(Until([&] { return Xwininfo(id).viewable; }));
    EXPECT_EQ(Info(1, V_I, 17), 0);
    EXPECT_EQ(Var_GetInt(V_I, 0), 0);

    // The main window with a hole: a layer whose black middle rows are cut away.
    ASSERT_NE(Leaf("W0/hole", PIC_W, PIC_H,
                   [](int x, int y) { return (y >= 60 && y < 120 && x >= 100 && x < 220) ? 0u : 0xFFFFFFu; }),
              nullptr);
    ASSERT_EQ(Set({N(0, 1), S(23, "hole")}), 0);
    std::string shape;
    ASSERT_TRUE(Until([&] {
        shape = Sh(ShapeTool().string() + " " + mainId_);
        return shape != "unshaped" && !shape.empty();
    }));
    // The server keeps the region in bands, rows of equal runs joined.
    EXPECT_EQ(shape, "0 0 320 60\n0 60 100 60\n220 60 100 60\n0 120 320 60");
    EXPECT_EQ(Sh(ShapeTool().string() + " " + id), "unshaped");
    EXPECT_TRUE(capture_.reports().empty()) << capture_.reports().front().code << " "
                                            << capture_.reports().front().text;
}
