// Display modes on the dummy driver: the output size of every aspect mode (and its limits),
// the choice of a full-screen display mode, the aspect-true sizing of the main window as the
// player drags it, full screen and back, maximise and restore through the frame thread, and
// the monitor of the main window.
#include "foundation/err.h"
#include "include/engine_texts.h"
#include "include/player_settings.h"
#include "include/system_info.h"
#include "render/device.h"
#include "shell_fixture.h"
#include "tests/support/testing.h"

#include <string>
#include <vector>

namespace {

struct DisplayTest : ShellTest {
    void SetUp() override
    {
        ShellTest::SetUp();
        saved_ = {g_aspectMode, g_changeResolution, g_resizable, g_fullScreenBits};
        g_aspectMode = ASPECT_FIT;
        g_changeResolution = 0;
        g_fullScreenBits = 32;
    }
    void TearDown() override
    {
        g_aspectMode = saved_.aspect;
        g_changeResolution = saved_.change;
        g_resizable = saved_.resizable;
        g_fullScreenBits = saved_.bits;
        g_fullScreen = g_maximized = 0;
        ShellTest::TearDown();
    }
    struct Saved {
        uint8_t aspect, change, resizable;
        int32_t bits;
    } saved_{};
    qvtest::ReportCapture capture_;
};

std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

} // namespace

TEST_F(DisplayTest, OutputSizeByAspectMode)
{
    struct Case {
        const char* name;
        uint8_t aspect, maximized, fullScreen;
        int32_t lw, lh, cw, ch, sw, sh;
        uint8_t mode;
        int32_t w, h;
    } cases[] = {
        {"fit: bars left and right", ASPECT_FIT, 0, 1, 800, 600, 1920, 1080, 1920, 1080, OUTPUT_FIT_HEIGHT,
         1440, 1080},
        {"fill: the width fits, the rest is cut", ASPECT_FILL, 0, 1, 800, 600, 1920, 1080, 1920, 1080,
         OUTPUT_FIT_WIDTH, 1920, 1440},
        {"stretch", ASPECT_STRETCH, 0, 1, 800, 600, 1920, 1080, 1920, 1080, OUTPUT_STRETCH, 1920, 1080},
        {"none", ASPECT_NONE, 0, 1, 800, 600, 1920, 1080, 1920, 1080, OUTPUT_UNSCALED, 800, 600},
        {"fit into a tall client", ASPECT_FIT, 0, 1, 800, 600, 1080, 1920, 1080, 1920, OUTPUT_FIT_WIDTH, 1080,
         810},
        {"maximised always fits", ASPECT_NONE, 1, 0, 800, 600, 1920, 1080, 1920, 1080, OUTPUT_FIT_HEIGHT,
         1440, 1080},
        {"maximised full screen keeps its mode", ASPECT_NONE, 1, 1, 800, 600, 1920, 1080, 1920, 1080,
         OUTPUT_UNSCALED, 800, 600},
        {"larger than the screen: half of it", ASPECT_FIT, 0, 1, 800, 600, 1920, 2160, 1920, 1080,
         OUTPUT_FIT_WIDTH, 960, 540},
        {"fill may be larger than the screen", ASPECT_FILL, 0, 1, 800, 600, 1920, 2160, 1920, 1080,
         OUTPUT_FIT_HEIGHT, 2880, 2160},
        {"exact fit", ASPECT_FIT, 0, 1, 640, 480, 1024, 768, 1024, 768, OUTPUT_FIT_HEIGHT, 1024, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_aspectMode = c.aspect;
        g_maximized = c.maximized;
        g_fullScreen = c.fullScreen;
        g_screenWidth = c.sw;
        g_screenHeight = c.sh;
        g_outputWidth = g_outputHeight = 1;
        EXPECT_EQ(Disp_ComputeOutputSize(c.lw, c.lh, c.cw, c.ch), 0);
        EXPECT_EQ(g_outputMode, c.mode);
        EXPECT_EQ(g_outputWidth, c.w);
        EXPECT_EQ(g_outputHeight, c.h);
        // The screen buffer holds the new output size.
        ASSERT_NE(g_screenBuffer, nullptr);
        std::memset(g_screenBuffer, 0x5A, size_t(c.w) * 4 * (c.h + 1) + 4);
    }
    // An aspect value the modes do not know keeps the output.
    g_aspectMode = 7;
    g_fullScreen = 1;
    g_maximized = 0;
    EXPECT_EQ(Disp_ComputeOutputSize(800, 600, 100, 100), 0);
    EXPECT_EQ(g_outputWidth, 1024);
    EXPECT_EQ(g_outputHeight, 768);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(DisplayTest, AnOutputTallerThanAnyPictureIsRefusedAndWorkedOutIn64Bits)
{
    // A narrow picture filled into a wide monitor: 7680 x 491520, which the byte count of a
    // 32-bit engine would wrap; the height is checked as the width is.
    g_aspectMode = ASPECT_FILL;
    g_fullScreen = 1;
    g_screenWidth = 7680;
    g_screenHeight = 4320;
    EXPECT_EQ(Disp_ComputeOutputSize(128, 8192, 7680, 4320), 0);
    EXPECT_EQ(g_outputWidth, 7680);
    EXPECT_EQ(g_outputHeight, 491520);
    EXPECT_EQ(g_screenBuffer, nullptr);
    ASSERT_GE(capture_.boxes().size(), 1u);
    EXPECT_EQ(capture_.boxes()[0].text, U8(u8"ＣＧサイズが大きすぎます。X=7680, Y=491520"));
    EXPECT_EQ(capture_.codes(), std::vector<int>{ERR_NO_MEMORY});
    EXPECT_EQ(g_stopFlag, 1);
}

TEST_F(DisplayTest, FullScreenModeIsTheSmallestOfTheMonitorsShape)
{
    const std::vector<PlatScreenMode> modes = {
        {1600, 900, 32, 60}, {1366, 768, 32, 60},  {1280, 720, 16, 60}, {1280, 720, 32, 60},
        {1024, 768, 32, 60}, {1920, 1080, 32, 60}, {854, 480, 32, 60},
    };
    int32_t w = 0, h = 0;
    // 1366 x 768 is 1778 per mille, 854 x 480 too small; the 16-bit mode has the wrong depth.
    ASSERT_TRUE(Disp_ChooseFullScreenMode(modes, 1920, 1080, 800, 600, 32, &w, &h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // Only smaller on both sides replaces a candidate: the first of equal widths stays.
    ASSERT_TRUE(Disp_ChooseFullScreenMode({{1600, 1200, 32, 0}, {1600, 900, 32, 0}, {1920, 1080, 32, 0}},
                                          1920, 1080, 800, 600, 32, &w, &h));
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 900);
    EXPECT_FALSE(Disp_ChooseFullScreenMode(modes, 1920, 1080, 2000, 600, 32, &w, &h));
    EXPECT_FALSE(Disp_ChooseFullScreenMode(modes, 1920, 1080, 800, 600, 24, &w, &h));
    EXPECT_FALSE(Disp_ChooseFullScreenMode(modes, 1920, 0, 800, 600, 32, &w, &h));
}

TEST_F(DisplayTest, DraggedSizesKeepTheAspect)
{
    g_logicalWidth = 800;
    g_logicalHeight = 600;
    struct Case {
        uint8_t edge;
        int32_t w, h, ew, eh;
    } cases[] = {
        {SIZING_LEFT_RIGHT, 1000, 600, 1000, 750}, {SIZING_TOP_BOTTOM, 800, 750, 1000, 750},
        {SIZING_CORNER, 1000, 650, 1000, 750},     {SIZING_CORNER, 900, 900, 1200, 900},
        {SIZING_LEFT_RIGHT, 401, 0, 401, 301},
    };
    for (const Case& c : cases) {
        int32_t w = c.w, h = c.h;
        Wnd_OnSizing(c.edge, &w, &h);
        EXPECT_EQ(w, c.ew) << int(c.edge) << " " << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << int(c.edge) << " " << c.w << "x" << c.h;
    }
}

TEST_F(DisplayTest, ThePlayersResizeEndsTrueToThePicture)
{
    g_resizable = 1;
    WindowRecord* main = Open(0, 320, 240);
    // The right edge dragged to 500 pixels: the height follows once the size has settled.
    Plat_WindowSetClientSize(0, 500, 240);
    ASSERT_TRUE(TurnUntil([] { return g_clientWidth == 500; }, 2000));
    int w = 0, h = 0;
    Plat_WindowGetClientSize(0, &w, &h);
    EXPECT_TRUE(TurnUntil(
        [&] {
            Plat_WindowGetClientSize(0, &w, &h);
            return w == 500 && h == 375 && g_clientHeight == 375;
        },
        2000))
        << w << "x" << h;
    EXPECT_EQ(g_clientHeight, 375);
    EXPECT_EQ(g_outputWidth, 500);
    EXPECT_EQ(g_outputHeight, 375);
    EXPECT_EQ(main->clientWidth, 500);
    // Far beyond the screen: the largest aspect-true size on it.
    Plat_WindowSetClientSize(0, 3000, 1000);
    EXPECT_TRUE(TurnUntil(
        [&] {
            Plat_WindowGetClientSize(0, &w, &h);
            return w == 1024 && h == 768 && g_outputWidth == 1024;
        },
        2000))
        << w << "x" << h;
    EXPECT_EQ(g_outputWidth, 1024);
    EXPECT_EQ(g_outputHeight, 768);
    // Sub-windows keep their logical size whatever the desktop does.
    WindowRecord* sub = Open(1, 100, 50);
    Plat_WindowSetClientSize(1, 180, 90);
    EXPECT_TRUE(TurnUntil(
        [&] {
            Plat_WindowGetClientSize(1, &w, &h);
            return w == 100 && h == 50;
        },
        2000))
        << w << "x" << h;
    (void)sub;
}

TEST_F(DisplayTest, FullScreenAndBackToTheWindow)
{
    WindowRecord* main = Open(0, 400, 200);
    Plat_WindowSetPosition(0, 30, 40);
    Frame();
    EXPECT_EQ(Disp_SetFullScreen(1), 1);
    EXPECT_EQ(Disp_SetFullScreen(1), 0);
    EXPECT_EQ(g_fullScreen, 1);
    // The dummy desktop's one monitor, 1024 x 768: the 2:1 picture fits its width.
    EXPECT_EQ(g_clientWidth, 1024);
    EXPECT_EQ(g_clientHeight, 768);
    EXPECT_EQ(g_outputMode, OUTPUT_FIT_WIDTH);
    EXPECT_EQ(g_outputWidth, 1024);
    EXPECT_EQ(g_outputHeight, 512);
    EXPECT_NE(Plat_WindowFlags(0) & PLAT_WINDOW_FULLSCREEN, 0u);
    int w = 0, h = 0;
    Plat_WindowGetClientSize(0, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    for (int k = 0; k < 5; ++k) Frame();
    EXPECT_EQ(g_clientWidth, 1024);
    // Back: the picture at its logical size, the window at its old size.
    EXPECT_EQ(Disp_SetFullScreen(0), 1);
    EXPECT_EQ(g_fullScreen, 0);
    EXPECT_EQ(g_maximized, 0);
    EXPECT_EQ(Plat_WindowFlags(0) & PLAT_WINDOW_FULLSCREEN, 0u);
    EXPECT_TRUE(TurnUntil(
        [&] {
            Plat_WindowGetClientSize(0, &w, &h);
            return w == 400 && h == 200;
        },
        2000))
        << w << "x" << h;
    EXPECT_EQ(g_clientWidth, 400);
    EXPECT_EQ(g_outputWidth, 400);
    EXPECT_EQ(g_outputHeight, 200);
    // Any value but 1 is windowed: already so, nothing changes.
    EXPECT_EQ(Disp_SetFullScreen(2), 1);
    EXPECT_EQ(g_fullScreen, 0);
    EXPECT_TRUE(capture_.reports().empty());
    (void)main;
}

// A window the player had enlarged comes back from full screen at the picture's size, not at
// the size it had before.
TEST_F(DisplayTest, LeavingFullScreenBringsBackThePicturesSize)
{
    g_resizable = 1;
    Open(0, 320, 240);
    Plat_WindowSetClientSize(0, 640, 480);
    ASSERT_TRUE(TurnUntil([] { return g_clientWidth == 640 && g_clientHeight == 480; }, 2000));
    EXPECT_EQ(Disp_SetFullScreen(1), 1);
    for (int k = 0; k < 5; ++k) Frame();
    EXPECT_EQ(Disp_SetFullScreen(0), 1);
    int w = 0, h = 0;
    EXPECT_TRUE(TurnUntil(
        [&] {
            Plat_WindowGetClientSize(0, &w, &h);
            return w == 320 && h == 240 && g_clientWidth == 320 && g_clientHeight == 240;
        },
        2000))
        << w << "x" << h << ", client " << g_clientWidth << "x" << g_clientHeight;
    // And it stays so once the desktop has settled.
    for (int k = 0; k < 20; ++k) Frame();
    Plat_WindowGetClientSize(0, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(g_clientWidth, 320);
    EXPECT_EQ(g_outputWidth, 320);
    EXPECT_EQ(g_outputHeight, 240);
}

TEST_F(DisplayTest, AResolutionChangeNeedsAListedModeOfTheDesktopsDepth)
{
    Open(0, 400, 300);
    g_changeResolution = 1;
    // The dummy desktop lists 1024 x 768 at 32 bits: the 4:3 monitor's own shape.
    EXPECT_EQ(Disp_SetFullScreen(1), 1);
    EXPECT_EQ(g_fullScreen, 1);
    EXPECT_EQ(g_clientWidth, 1024);
    EXPECT_EQ(g_clientHeight, 768);
    EXPECT_EQ(Disp_SetFullScreen(0), 1);
    // No mode of another depth: the player is told, the window stays a window.
    g_fullScreenBits = 16;
    EXPECT_EQ(Disp_SetFullScreen(1), 1);
    EXPECT_EQ(g_fullScreen, 0);
    EXPECT_EQ(Plat_WindowFlags(0) & PLAT_WINDOW_FULLSCREEN, 0u);
    ASSERT_EQ(capture_.boxes().size(), 1u);
    EXPECT_EQ(capture_.boxes()[0].caption, "");
    EXPECT_EQ(capture_.boxes()[0].text,
              U8(u8"PC環境が 1024 x 768 解像度でのフルスクリーンに対応していません。"));
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(DisplayTest, MaximiseAndRestoreAsTheEngineAsksForThem)
{
    WindowRecord* main = Open(0, 320, 240);
    g_gpuPresent = 1;
    g_changeResolution = 1;
    g_deviceResetPending = 0;
    Disp_PostSysCommand(main, WND_SC_MAXIMIZE);
    ASSERT_TRUE(TurnUntil([] { return g_clientWidth == 1024; }, 2000));
    EXPECT_EQ(g_maximized, 1);
    EXPECT_EQ(g_maximizeReport, 1);
    EXPECT_EQ(g_deviceResetPending, 1);
    EXPECT_EQ(g_savedClientWidth, 320);
    EXPECT_EQ(g_savedOutputWidth, 320);
    EXPECT_NE(Plat_WindowFlags(0) & PLAT_WINDOW_MAXIMIZED, 0u);
    // The dummy desktop's work area, 1024 x 768: the picture fits it, centred by the output.
    EXPECT_EQ(g_clientHeight, 768);
    EXPECT_EQ(g_outputWidth, 1024);
    EXPECT_EQ(g_outputHeight, 768);
    EXPECT_EQ(Wnd_OnEraseBackground(), 0);
    Disp_PostSysCommand(main, WND_SC_RESTORE);
    ASSERT_TRUE(TurnUntil([] { return g_maximized == 0; }, 2000));
    EXPECT_EQ(g_clientWidth, 320);
    EXPECT_EQ(g_outputWidth, 320);
    EXPECT_EQ(g_savedClientWidth, 0);
    EXPECT_EQ(Wnd_OnEraseBackground(), 1);
    int w = 0, h = 0;
    EXPECT_TRUE(TurnUntil(
        [&] {
            Plat_WindowGetClientSize(0, &w, &h);
            return w == 320 && h == 240 && !(Plat_WindowFlags(0) & PLAT_WINDOW_RESIZABLE);
        },
        2000))
        << w << "x" << h;
    // A maximise the main window may not take is reported and refused.
    main->maximizeAllowed = 0;
    g_maximizeReport = 0;
    Disp_PostSysCommand(main, WND_SC_MAXIMIZE);
    for (int k = 0; k < 3; ++k) Frame();
    EXPECT_EQ(g_maximizeReport, 1);
    EXPECT_EQ(g_maximized, 0);
    EXPECT_EQ(Plat_WindowFlags(0) & PLAT_WINDOW_MAXIMIZED, 0u);
    g_gpuPresent = 0;
}

TEST_F(DisplayTest, TheMonitorOfTheMainWindow)
{
    Open(0, 320, 240);
    g_screenWidth = g_screenHeight = 1;
    std::string name;
    EXPECT_EQ(Disp_FindMonitor(0, &name), 0);
    EXPECT_EQ(name, "\\\\.\\DISPLAY1");
    EXPECT_EQ(g_monitorRect.left, 0);
    EXPECT_EQ(g_monitorRect.width, 1024);
    EXPECT_EQ(g_monitorRect.height, 768);
    Wnd_OnMove(g_windows[0], 10, 10);
    EXPECT_EQ(g_screenWidth, 1024);
    EXPECT_EQ(g_screenHeight, 768);
    EXPECT_EQ(g_monitorIndex, 0);
    DispMonitorInfo info;
    EXPECT_EQ(Disp_GetMonitorInfo(0, &info), 1);
    EXPECT_TRUE(info.primary);
    EXPECT_EQ(Disp_GetMonitorInfo(5, &info), 0);
    // No window: nothing known, nothing changed.
    EXPECT_EQ(Disp_FindMonitor(WND_NO_HANDLE, nullptr), 0);
    EXPECT_EQ(g_monitorRect.width, 1024);
    // What no desktop here allows a program is left undone.
    EXPECT_EQ(Disp_SaveOtherWindows(), 0);
    EXPECT_EQ(Disp_DisableComposition(), -1);
}
