// Message boxes when no desktop can show them, and where the drawn box puts its text and
// buttons: wrapping (Japanese between any characters, Western text at spaces, closing
// punctuation never first on a line), the icon beside the text, the buttons right-aligned in
// the band below it; a report box's one size for any text.
#include "platform/message_box.h"
#include "platform/report_box.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
}

const PlatBoxButton YES_NO_CANCEL[] = {{6, reinterpret_cast<const char*>(u8"はい(&Y)")},
                                       {7, reinterpret_cast<const char*>(u8"いいえ(&N)")},
                                       {2, reinterpret_cast<const char*>(u8"キャンセル")}};

} // namespace

TEST(MessageBox, HeadlessBoxesGoToStandardErrorAndTakeTheDefault)
{
    ASSERT_TRUE(Plat_DialogsHeadless()); // the tests run with SDL's dummy video driver
    const PlatBoxButton buttons[] = {{7, "&Yes"}, {8, "&No"}};
    int chosen = 0;
    std::string err = qvtest::CaptureStderr([&] {
        chosen = Plat_ShowMessageBox(PlatBox{"Caption", "line one\nline two", buttons, 2, 8});
    });
    EXPECT_EQ(chosen, 8);
    EXPECT_EQ(err, "Caption: line one\nline two\n");
}

TEST(MessageBox, TextWrapsToTheBoxAndKeepsItsLines)
{
    std::string japanese;
    for (int i = 0; i < 6; ++i) japanese += U8(u8"日本語のメッセージを表示します。");
    const std::string western = "The quick brown fox jumps over the lazy dog and keeps running far away "
                                "until the line is much too long for a single row of the box.";
    struct Case {
        std::string text;
        std::string joined; // the lines put together again
        size_t minLines;
    } cases[] = {
        {japanese, japanese, 2},
        {"one\r\ntwo\n\nfour", "onetwofour", 4},
        {"", "", 1},
        {std::string(300, 'x'), std::string(300, 'x'), 2}, // a word wider than the box is cut
    };
    for (const Case& c : cases) {
        const PlatBoxLayout l = Plat_LayoutMessageBox(PlatBox{"c", c.text.c_str(), YES_NO_CANCEL, 3, 6});
        ASSERT_GT(l.width, 0) << "no face for the text";
        EXPECT_GE(l.lines.size(), c.minLines) << c.text;
        EXPECT_EQ(Joined(l.lines), c.joined);
        for (const std::string& line : l.lines) {
            const PlatBoxLayout one = Plat_LayoutMessageBox(PlatBox{"c", line.c_str(), YES_NO_CANCEL, 3, 6});
            EXPECT_EQ(one.lines.size(), 1u) << "a wrapped line wraps again: " << line;
        }
    }

    const PlatBoxLayout w = Plat_LayoutMessageBox(PlatBox{"c", western.c_str(), YES_NO_CANCEL, 3, 6});
    ASSERT_GE(w.lines.size(), 2u);
    std::string rejoined;
    for (const std::string& line : w.lines) {
        ASSERT_FALSE(line.empty());
        EXPECT_NE(line.front(), ' ');
        EXPECT_NE(line.back(), ' ');
        rejoined += (rejoined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(rejoined, western) << "broken inside a word";

    // A full stop that falls at the wrap stays on the line before.
    for (int n = 1; n < 60; ++n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += U8(u8"あ");
        text += U8(u8"。いう");
        const PlatBoxLayout l = Plat_LayoutMessageBox(PlatBox{"c", text.c_str(), YES_NO_CANCEL, 3, 6});
        for (const std::string& line : l.lines) EXPECT_NE(line.rfind(U8(u8"。"), 0), 0u) << n;
    }
}

TEST(MessageBox, IconTextAndButtonsHaveTheirPlaces)
{
    const std::string text = U8(u8"保存しますか？");
    PlatBox plain{"c", text.c_str(), YES_NO_CANCEL, 3, 7};
    PlatBox withIcon = plain;
    withIcon.icon = PLAT_BOX_ICON_QUESTION;
    const PlatBoxLayout a = Plat_LayoutMessageBox(plain);
    const PlatBoxLayout b = Plat_LayoutMessageBox(withIcon);
    EXPECT_EQ(a.icon.width, 0);
    EXPECT_EQ(b.icon.width, 32);
    EXPECT_GE(b.textX, b.icon.x + b.icon.width);
    EXPECT_GT(b.textY + b.lineHeight, b.icon.y) << "a short text stands beside the icon";
    EXPECT_LT(b.textY, b.icon.y + b.icon.height);

    for (const PlatBoxLayout* l : {&a, &b}) {
        ASSERT_EQ(l->buttons.size(), 3u);
        EXPECT_EQ(l->buttons.back().x + l->buttons.back().width, l->width - 12) << "right-aligned";
        for (size_t i = 0; i < 3; ++i) {
            const PlatRect& r = l->buttons[i];
            EXPECT_GE(r.y, l->bandTop);
            EXPECT_LE(r.y + r.height, l->height);
            EXPECT_GE(r.x, 0);
            if (i > 0) {
                EXPECT_GT(r.x, l->buttons[i - 1].x + l->buttons[i - 1].width) << "in order, apart";
            }
        }
        EXPECT_GE(l->bandTop, l->textY + l->lineHeight * static_cast<int>(l->lines.size()));
    }

    // A long label widens its button; a long caption the box.
    const PlatBoxButton wide[] = {{1, "A label much wider than any button would be"}};
    const PlatBoxLayout c = Plat_LayoutMessageBox(PlatBox{"c", "x", wide, 1, 1});
    EXPECT_GT(c.buttons[0].width, 200);
    EXPECT_GE(c.buttons[0].x, 12);
    const std::string caption(60, 'W');
    const PlatBoxLayout d = Plat_LayoutMessageBox(PlatBox{caption.c_str(), "x", wide, 1, 1});
    EXPECT_GT(d.width, c.width);
}

// A report box has one size for any text, small enough for an 800 x 600 screen: the text
// wraps into the field (whose frame holds the scroll bar) and is all there, and the buttons
// stand below the field, right-aligned, inside the box.
TEST(MessageBox, AReportBoxHasOneSizeForAnyText)
{
    std::string lines, longLine;
    for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\n";
    for (int i = 0; i < 40; ++i) longLine += U8(u8"長い報告の一行です。");
    const PlatBoxButton buttons[] = {{1033, reinterpret_cast<const char*>(u8"編集(&E)")},
                                     {1034, reinterpret_cast<const char*>(u8"終了(&X)")}};
    PlatReportLayout first;
    for (const std::string& text : {std::string("short"), lines, longLine, std::string()}) {
        for (int count : {1, 2}) {
            PlatBox box{"c", text.c_str(), buttons + 2 - count, count, 1034};
            box.report = true;
            const PlatReportLayout l = Plat_LayoutReportBox(box);
            ASSERT_GT(l.width, 0) << "no face for the text";
            if (first.width == 0) first = l;
            EXPECT_EQ(l.width, first.width);
            EXPECT_EQ(l.height, first.height);
            EXPECT_LE(l.width, 800);
            EXPECT_LE(l.height, 560) << "room for a title bar on an 800 x 600 screen";
            std::string plain;
            for (char c : text)
                if (c != '\n') plain += c;
            std::string joined;
            for (const std::string& line : l.lines) joined += line;
            EXPECT_EQ(joined, plain);
            EXPECT_GT(l.visibleLines, 5);
            const PlatRect& f = l.field;
            EXPECT_GE(l.scrollBar.x, l.textX);
            EXPECT_LE(l.scrollBar.x + l.scrollBar.width, f.x + f.width);
            EXPECT_LE(l.textY + l.visibleLines * l.lineHeight, f.y + f.height);
            ASSERT_EQ(l.buttons.size(), size_t(count));
            EXPECT_NEAR(l.buttons.back().x + l.buttons.back().width, f.x + f.width, 4) << "right-aligned";
            for (const PlatRect& b : l.buttons) {
                EXPECT_GE(b.y, f.y + f.height);
                EXPECT_LE(b.y + b.height, l.height);
            }
        }
    }
    PlatBox many{"c", lines.c_str(), buttons, 2, 1034};
    many.report = true;
    EXPECT_EQ(Plat_LayoutReportBox(many).lines.size(), 201u);
}
