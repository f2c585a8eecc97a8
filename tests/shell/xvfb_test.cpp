// The main window on a real X server: the test runs itself again inside xvfb-run, where the
// inner test opens window 0, sends a click, a key and a drag with xdotool, and sees them
// reach the input codes and the cursor in the picture's own pixels. Skipped where xvfb-run
// or xdotool is missing.
#include "shell_fixture.h"
#include "tests/support/testing.h"
#include "tests/support/xvfb.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

int Xdotool(const std::string& command)
{
    return std::system(("xdotool " + command).c_str());
}

} // namespace

TEST(ShellXvfb, MainWindowReceivesClickKeyAndDrag)
{
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run xdotool");
    if (!why.empty()) GTEST_SKIP() << why;
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("ShellXvfbInner.*", dir.path(), 30, &out), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

using ShellXvfbInner = ShellTest;

TEST_F(ShellXvfbInner, ClickKeyAndDrag)
{
    const char* inner = std::getenv("QV_XVFB_INNER");
    if (!inner || inner[0] != '1') GTEST_SKIP() << "runs only inside xvfb-run (see ShellXvfb.*)";
    ASSERT_STREQ(Plat_VideoDriverName(), "x11");

    // An 80x60 picture shown twice its size: the window's client area is 160x120, centred
    // on the 320x240 screen at (80, 60).
    WindowRecord* main = Open(0, 160, 120);
    main->logicalWidth = 80;
    main->logicalHeight = 60;
    g_outputWidth = 160;
    g_outputHeight = 120;
    Plat_WindowShow(0);
    Plat_WindowRaise(0);
    ASSERT_TRUE(TurnUntil([&] { return main->active == 1; }, 3000)) << "the window never became active";
    int ox = 0, oy = 0;
    Plat_WindowGetClientOrigin(0, &ox, &oy);
    EXPECT_EQ(ox, 80);
    EXPECT_EQ(oy, 60);

    // A click at client (40, 30): logical (20, 15).
    ASSERT_EQ(Xdotool("mousemove 120 90 click 1"), 0);
    EXPECT_TRUE(TurnUntil(
        [] { return g_keyPressCount[KEY_MOUSE_LEFT] == 1 && g_keyCounter[KEY_MOUSE_LEFT] < 0; }, 3000));
    EXPECT_EQ(main->cursorX, 20);
    EXPECT_EQ(main->cursorY, 15);
    EXPECT_EQ(main->outsideClient, 0);
    EXPECT_EQ(g_lastMouseButton, 1);

    ASSERT_EQ(Xdotool("key a"), 0);
    EXPECT_TRUE(TurnUntil([] { return g_keyPressCount['A'] == 1; }, 3000));
    EXPECT_EQ(g_lastKey, 'A');

    // With a button held the cursor is still followed (the desktop hands the pointer to the
    // window meanwhile).
    ASSERT_EQ(Xdotool("mousemove 100 80 mousedown 3"), 0);
    ASSERT_TRUE(TurnUntil([] { return g_keyCounter[KEY_MOUSE_RIGHT] > 0; }, 3000));
    ASSERT_EQ(Xdotool("mousemove 150 110"), 0);
    EXPECT_TRUE(TurnUntil([&] { return main->cursorX == 35 && main->cursorY == 25; }, 3000))
        << main->cursorX << "," << main->cursorY;
    ASSERT_EQ(Xdotool("mouseup 3"), 0);
    ASSERT_TRUE(TurnUntil([] { return g_keyCounter[KEY_MOUSE_RIGHT] < 0; }, 3000));

    // A press held while the window is told to follow the cursor: the window moves with it.
    ASSERT_EQ(Xdotool("mousemove 90 70 mousedown 1"), 0);
    ASSERT_TRUE(TurnUntil([] { return g_keyCounter[KEY_MOUSE_LEFT] > 0; }, 3000));
    Plat_WindowBeginDrag(0, 10, 10);
    ASSERT_EQ(Xdotool("mousemove 140 100"), 0);
    EXPECT_TRUE(TurnUntil(
        [&] {
            Plat_WindowGetClientOrigin(0, &ox, &oy);
            return ox == 130 && oy == 90;
        },
        3000))
        << ox << "," << oy;
    ASSERT_EQ(Xdotool("mouseup 1 mousemove 200 200"), 0);
    TurnUntil([] { return g_keyCounter[KEY_MOUSE_LEFT] < 0; }, 3000);
    Plat_WindowGetClientOrigin(0, &ox, &oy);
    EXPECT_EQ(ox, 130); // released: it stays
    EXPECT_EQ(oy, 90);
}
