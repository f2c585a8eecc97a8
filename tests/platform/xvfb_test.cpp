// A real window under Xvfb: the test runs itself again inside xvfb-run, where the inner
// test opens a window on the X11 driver, presents a known picture, reads it back from a
// screenshot of the root window, and sees a click and a key sent with xdotool arrive as
// records; a request about a window that is gone, which the X server refuses, never ends
// the program, whatever started SDL's video. Skipped where xvfb-run, xdotool or
// ImageMagick's import is missing.
#include "platform_fixture.h"
#include "tests/support/testing.h"
#include "tests/support/xvfb.h"

#include "platform/system_info.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#if QV_TEST_XLIB
#include <X11/Xlib.h>
#endif

namespace {

using qvtest::Ppm;

constexpr int WIN_X = 40, WIN_Y = 30, WIN_W = 160, WIN_H = 120;
constexpr uint32_t QUADRANTS[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

// Pumps until a record matching `want` arrives or about `ms` milliseconds pass.
template <class Pred> bool PumpUntil(Pred want, unsigned ms)
{
    for (unsigned waited = 0; waited < ms; waited += 10) {
        PlatEvent ev;
        while (Plat_NextEvent(&ev))
            if (want(ev)) return true;
        Plat_SleepMs(10);
    }
    return false;
}

#if QV_TEST_XLIB
// Sends an event to a window `d` has just destroyed, as SDL's wake-up of its event wait can
// reach a box just closed, and waits for the server's answer: BadWindow. Xlib's default
// handler for it ends the process.
void RequestAboutAGoneWindow(Display* d)
{
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(d, w);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.format = 32;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
}
#endif

} // namespace

TEST(Xvfb, RealWindowShowsThePictureAndReceivesInput)
{
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run xdotool import");
    if (!why.empty()) GTEST_SKIP() << why;
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("XvfbInner.*", dir.path(), 30, &out), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(XvfbInner, WindowPictureClickAndKey)
{
    if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see Xvfb.*)";
    std::filesystem::path dir = std::getenv("QV_XVFB_DIR");

    ASSERT_EQ(Plat_VideoStart(), 0);
    EXPECT_STREQ(Plat_VideoDriverName(), "x11");
    EXPECT_EQ(Plat_IsHeadless(), 0);
    PlatWindowSpec spec;
    spec.clientWidth = WIN_W;
    spec.clientHeight = WIN_H;
    spec.x = WIN_X;
    spec.y = WIN_Y;
    spec.title = "quorva-xvfb ウィンドウ";
    ASSERT_EQ(Plat_WindowCreate(0, spec), 0);
    for (int q = 0; q < 4; ++q)
        Plat_SurfaceFill(0, (q % 2) * WIN_W / 2, (q / 2) * WIN_H / 2, WIN_W / 2, WIN_H / 2, QUADRANTS[q]);
    Plat_WindowShow(0);
    ASSERT_EQ(Plat_SurfacePresent(0), 0);
    // Mapped and drawn once the server has exposed it.
    EXPECT_TRUE(PumpUntil([](const PlatEvent& ev) { return ev.kind == PLAT_EV_PAINT; }, 2000));
    ASSERT_EQ(Plat_SurfacePresent(0), 0);

    // The window manager-less server puts the client area where it was asked.
    Ppm ppm = qvtest::ScreenshotOnce(dir, [](const Ppm& shot) {
        for (int q = 0; q < 4; ++q)
            if (shot.At(WIN_X + (q % 2) * WIN_W / 2 + 1, WIN_Y + (q / 2) * WIN_H / 2 + 1) != QUADRANTS[q]) return false;
        return true;
    });
    ASSERT_GT(ppm.width, 0) << "no screenshot";
    ASSERT_EQ(ppm.width, 320);
    for (int q = 0; q < 4; ++q) {
        int x0 = WIN_X + (q % 2) * WIN_W / 2, y0 = WIN_Y + (q / 2) * WIN_H / 2;
        for (int y = y0; y < y0 + WIN_H / 2; y += 7)
            for (int x = x0; x < x0 + WIN_W / 2; x += 7)
                ASSERT_EQ(ppm.At(x, y), QUADRANTS[q]) << x << "," << y;
    }
    EXPECT_EQ(ppm.At(WIN_X - 1, WIN_Y), ppm.At(0, 0)); // outside: the root window's own colour
    EXPECT_EQ(std::system("xdotool search --name quorva-xvfb >/dev/null"), 0);

    // A click and a key through the X server's input path.
    ASSERT_EQ(std::system("xdotool mousemove 100 90 click 1 key a"), 0);
    bool clicked = false, typed = false;
    PumpUntil(
        [&](const PlatEvent& ev) {
            if (ev.kind == PLAT_EV_BUTTON_DOWN && ev.code == 1 && ev.slot == 0) {
                clicked = true;
                EXPECT_EQ(ev.x, 100 - WIN_X);
                EXPECT_EQ(ev.y, 90 - WIN_Y);
            }
            if (ev.kind == PLAT_EV_KEY_DOWN && ev.code == 'A') typed = true;
            return clicked && typed;
        },
        3000);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(typed);
    int cx = 0, cy = 0;
    Plat_CursorPosition(&cx, &cy);
    EXPECT_EQ(cx, 100);
    EXPECT_EQ(cy, 90);
    Plat_VideoStop();
}

TEST(Xvfb, ARequestAboutAWindowThatIsGoneNeverEndsTheProgram)
{
#if QV_TEST_XLIB
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run");
    if (!why.empty()) GTEST_SKIP() << why;
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("XvfbGoneWindowInner.*", dir.path(), 30, &out), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
#else
    GTEST_SKIP() << "built without Xlib";
#endif
}

TEST(XvfbGoneWindowInner, RefusedRequests)
{
    if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see Xvfb.*)";
#if QV_TEST_XLIB
    // The server may still be busy taking the connections of a loaded machine's other tests.
    Display* d = nullptr;
    for (int waited = 0; !d && waited < 5000; waited += 50)
        if (!(d = XOpenDisplay(nullptr))) Plat_SleepMs(50);
    ASSERT_NE(d, nullptr);
    // A desktop query before the video (as a box before it) starts SDL's video for itself.
    PlatScreenMode mode{};
    EXPECT_TRUE(Plat_DesktopMode(&mode));
    RequestAboutAGoneWindow(d);
    ASSERT_EQ(Plat_VideoStart(), 0);
    RequestAboutAGoneWindow(d);
    // Any other error still ends the process, as Xlib's default does, through SDL's handler
    // and back to ours once, not round and round.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 0, 0, 0, 0, 0); // BadValue
            XSync(d, False);
        },
        testing::ExitedWithCode(1), "BadValue");
    GTEST_FLAG_SET(death_test_style, style);
    // SDL's connections may still answer requests in flight after the video has stopped.
    Plat_VideoStop();
    RequestAboutAGoneWindow(d);
    XCloseDisplay(d);
#endif
}
