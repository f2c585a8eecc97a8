// Drawn message boxes on an X server: the test runs itself again inside xvfb-run, where each
// box is answered by the X server's own input (xdotool) while the caller waits for its answer.
// The Japanese text shows as ink in a screenshot, the default button carries the focus frame,
// Return gives the default, Escape the cancel button (and nothing in a box without one), Tab
// moves the focus, a "&" letter and a click press their buttons, never a greyed one; a box asked for before
// the video starts and one asked for by another thread are answered the same way, and the keyboard goes back
// to the main window afterwards.
#include "platform_fixture.h"
#include "tests/support/testing.h"
#include "tests/support/xvfb.h"

#include "platform/message_box.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using qvtest::CommandOutput;

const char* U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

const PlatBoxButton YES_NO_CANCEL[] = {
    {6, U8(u8"はい(&Y)")}, {7, U8(u8"いいえ(&N)")}, {2, U8(u8"キャンセル")}};
const PlatBoxButton YES_NO[] = {{6, U8(u8"はい(&Y)")}, {7, U8(u8"いいえ(&N)")}};
const PlatBoxButton OK[] = {{1, "OK"}};

struct Place {
    std::string id;
    int x = -1, y = -1;
};

// Waits for the box's window and finds where the server put it.
Place FindBox(const std::string& caption)
{
    Place p;
    // xdotool gives up on an X error when a window it walks goes away under it (the box
    // before this one closing): search again.
    for (int i = 0; i < 5 && p.id.empty(); ++i)
        p.id = qvtest::WaitForWindow("^" + caption + "$", 10);
    if (p.id.empty()) return p;
    const std::string geometry = CommandOutput("xdotool getwindowgeometry " + p.id);
    const size_t at = geometry.find("Position: ");
    if (at != std::string::npos) std::sscanf(geometry.c_str() + at, "Position: %d,%d", &p.x, &p.y);
    return p;
}

// Mapped is not yet painted: wait for the text area's white at the box's corner.
void WaitUntilPainted(const Place& at)
{
    const char* dir = std::getenv("QV_XVFB_DIR");
    if (!dir || at.id.empty()) return;
    qvtest::ScreenshotOnce(dir, [&](const qvtest::Ppm& shot) { return shot.At(at.x + 1, at.y + 1) == 0xFFFFFFu; });
}

// Shows the box on this thread while `answer` plays the player's part on another; the box's
// answer. `answer` gets the box's window and its layout.
int Answer(const PlatBox& box, const std::function<void(const Place&, const PlatBoxLayout&)>& answer)
{
    const PlatBoxLayout layout = Plat_LayoutMessageBox(box);
    std::thread player([&] {
        const Place place = FindBox(box.caption);
        EXPECT_FALSE(place.id.empty()) << box.caption;
        WaitUntilPainted(place);
        EXPECT_TRUE(qvtest::WaitForFocus(place.id)) << box.caption;
        answer(place, layout);
    });
    const int result = Plat_ShowMessageBox(box);
    player.join();
    return result;
}

void Keys(const std::string& keys)
{
    EXPECT_EQ(std::system(("xdotool key --delay 80 " + keys).c_str()), 0) << keys;
}

} // namespace

TEST(MessageBoxXvfb, DrawnBoxesAnswerKeysAndClicks)
{
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run xdotool import");
    if (!why.empty()) GTEST_SKIP() << why;
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("MessageBoxXvfbInner.*", dir.path(), 90, &out, "640x480x24"), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(MessageBoxXvfbInner, Boxes)
{
    if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see MessageBoxXvfb.*)";
    ::unsetenv("QUORVA_BOXES");
    const std::filesystem::path dir = std::getenv("QV_XVFB_DIR");
    ASSERT_FALSE(Plat_DialogsHeadless());

    // A start-up failure's box, before the video: Return takes its one button.
    EXPECT_EQ(Answer(PlatBox{"qvbox-early", U8(u8"起動できませんでした。"), OK, 1, 1},
                     [](const Place&, const PlatBoxLayout&) { Keys("Return"); }),
              1);

    ASSERT_EQ(Plat_VideoStart(), 0);
    ASSERT_STREQ(Plat_VideoDriverName(), "x11");
    PlatWindowSpec spec;
    spec.clientWidth = 200;
    spec.clientHeight = 150;
    spec.title = "qvbox-main";
    ASSERT_EQ(Plat_WindowCreate(0, spec), 0);
    Plat_WindowShow(0);
    const std::string main =
        qvtest::WaitForWindow("^qvbox-main$", 10);
    ASSERT_FALSE(main.empty());
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + main + " mousemove 0 0").c_str()), 0);
    // The engine's loop hears of the focus, as it would before any box.
    bool focused = false;
    for (int waited = 0; waited < 10000 && !focused; waited += 10) {
        PlatEvent ev;
        while (Plat_NextEvent(&ev)) focused = focused || (ev.kind == PLAT_EV_FOCUS_GAINED && ev.slot == 0);
        if (!focused) Plat_SleepMs(10);
    }
    ASSERT_TRUE(focused);

    // Japanese text drawn as ink in the text area; the default (No) framed in blue; Return
    // answers it; the keyboard goes back to the main window.
    PlatBox box{"qvbox-1", U8(u8"日本語のメッセージです。\n保存しますか？"), YES_NO_CANCEL, 3, 7};
    box.icon = PLAT_BOX_ICON_QUESTION;
    box.cancelId = 2;
    EXPECT_EQ(Answer(box,
                     [&](const Place& at, const PlatBoxLayout& l) {
                         const qvtest::Ppm shot = qvtest::ScreenshotRoot(dir);
                         EXPECT_EQ(l.lines.size(), 2u);
                         if (shot.width == 0 || l.buttons.size() != 3) {
                             ADD_FAILURE() << "no screenshot";
                             Keys("Return");
                             return;
                         }
                         int ink = 0, paper = 0;
                         for (int y = l.textY; y < l.textY + 2 * l.lineHeight; ++y)
                             for (int x = l.textX; x < l.width - 20; ++x) {
                                 const uint32_t c = shot.At(at.x + x, at.y + y);
                                 ink += c == 0x000000;
                                 paper += c == 0xFFFFFF;
                             }
                         EXPECT_GT(ink, 150) << "the text's glyphs";
                         EXPECT_GT(paper, ink);
                         const PlatRect& no = l.buttons[1];
                         EXPECT_EQ(shot.At(at.x + no.x, at.y + no.y + no.height / 2), 0x0078D7u)
                             << "focus frame";
                         const PlatRect& yes = l.buttons[0];
                         EXPECT_NE(shot.At(at.x + yes.x, at.y + yes.y + yes.height / 2), 0x0078D7u);
                         EXPECT_EQ(shot.At(at.x + l.icon.x + 16, at.y + l.icon.y + 3), 0x0078D7u)
                             << "the icon";
                         Keys("Return");
                     }),
              7);
    EXPECT_EQ(CommandOutput("xdotool getwindowfocus"), main);

    // Escape gives Cancel; Tab then Return the button after the default; a letter its button.
    box.caption = "qvbox-2";
    EXPECT_EQ(Answer(box, [](const Place&, const PlatBoxLayout&) { Keys("Escape"); }), 2);
    box.caption = "qvbox-3";
    EXPECT_EQ(Answer(box, [](const Place&, const PlatBoxLayout&) { Keys("Tab Return"); }), 2);
    box.caption = "qvbox-4";
    EXPECT_EQ(Answer(box, [](const Place&, const PlatBoxLayout&) { Keys("y"); }), 6);

    // A click on Yes.
    box.caption = "qvbox-5";
    EXPECT_EQ(Answer(box,
                     [](const Place& at, const PlatBoxLayout& l) {
                         const PlatRect& yes = l.buttons[0];
                         const std::string x = std::to_string(at.x + yes.x + yes.width / 2);
                         const std::string y = std::to_string(at.y + yes.y + yes.height / 2);
                         EXPECT_EQ(std::system(("xdotool mousemove " + x + " " + y + " click 1").c_str()), 0);
                     }),
              6);

    // A Yes/No box has no cancel: Escape does nothing, and Return then gives the default (the
    // box takes its keys in the order they were typed).
    PlatBox question{"qvbox-6", U8(u8"終了します。よろしいですか？"), YES_NO, 2, 6};
    EXPECT_EQ(Answer(question, [](const Place&, const PlatBoxLayout&) { Keys("Escape Return"); }), 6);

    // A greyed button is never pressed: not by its letter, a click or the focus, which Tab
    // moves past it.
    const PlatBoxButton greyed[] = {{1033, U8(u8"編集(&E)"), true}, {1034, U8(u8"終了(&X)")}};
    EXPECT_EQ(Answer(PlatBox{"qvbox-8", "error", greyed, 2, 1034},
                     [](const Place& at, const PlatBoxLayout& l) {
                         Keys("e");
                         const PlatRect& edit = l.buttons[0];
                         const std::string x = std::to_string(at.x + edit.x + edit.width / 2);
                         const std::string y = std::to_string(at.y + edit.y + edit.height / 2);
                         EXPECT_EQ(std::system(("xdotool mousemove " + x + " " + y + " click 1").c_str()), 0);
                         Keys("Tab Return");
                     }),
              1034);

    // Asked for by another thread: the box runs on the main thread, the asker gets the answer.
    std::atomic<int> handed{0};
    std::atomic<bool> done{false};
    std::thread asker([&] {
        const PlatBox late{"qvbox-7", U8(u8"別のスレッドから"), OK, 1, 1};
        std::thread player([] {
            const Place place = FindBox("qvbox-7");
            EXPECT_FALSE(place.id.empty());
            EXPECT_TRUE(qvtest::WaitForFocus(place.id));
            Keys("space");
        });
        handed = Plat_ShowMessageBox(late);
        player.join();
        done = true;
    });
    while (!done) Plat_SleepMs(10);
    asker.join();
    EXPECT_EQ(handed.load(), 1);
    Plat_VideoStop();
}
