// The error reporter: texts from the table and built in, the located form, the stop flag,
// the dialog once per run, and texts from game data treated as data.
#include "foundation/err.h"

#include "include/engine_state.h"
#include "include/report_hooks.h"
#include "tests/support/testing.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/error_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* MISSING_KVE = "[kvbin\\kve.kbn]ファイルが\n存在しません。";

// A game folder holding only kvbin\kve.kbn, made the current folder; the table goes with
// the test.
class ErrTextsTest : public ::testing::Test {
protected:
    ~ErrTextsTest() override { Err_SetTextImage(nullptr, 0); }

    void Load(const std::string& image)
    {
        dir_.write("KvBin/KVE.kbn", image);
        ASSERT_EQ(Err_LoadTexts(), 0);
    }

    qvtest::Keep keep_{g_stopFlag};
    qvtest::TempDir dir_;
    qvtest::CurrentFolder here_{dir_.path()};
    qvtest::ReportCapture capture_;
};

const char* g_fakeScript = nullptr;
int g_fakeLine = 0;

int FakeLocator(const char** name, int* line)
{
    if (!g_fakeScript) return 0;
    *name = g_fakeScript;
    *line = g_fakeLine;
    return 1;
}

} // namespace

TEST_F(ErrTextsTest, BuiltInTextsWinAndTheFirstEntryCounts)
{
    Load(gamedata::ErrorTextTable({
        {104010, "table text for a built-in code"},
        {500000, "first"},
        {500000, "second"},
        {500001, "value %d of %s"},
    }));
    EXPECT_EQ(g_errTextCount, 4);
    EXPECT_STREQ(Err_LookupText(104010), "[%s]ファイルを\n読み込めませんでした。");
    EXPECT_STREQ(Err_LookupText(500000), "first");
    EXPECT_STREQ(Err_LookupText(999999),
                 "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。");
    Err_Reportf(500001, 0, 7, "x");
    ASSERT_EQ(capture_.reports().size(), 1u);
    EXPECT_EQ(capture_.reports()[0].text, "value 7 of x");
}

TEST_F(ErrTextsTest, DamagedTableStopsAtTheImageEnd)
{
    // Declares 1000 entries, holds two, and the last text has no NUL.
    std::string image = gamedata::ErrorTextTable({{500000, "one"}, {500001, "two"}}, 1000);
    image.pop_back();
    Load(image);
    EXPECT_EQ(g_errTextCount, 2);
    EXPECT_STREQ(Err_LookupText(500001), "two");

    Load(gamedata::ErrorTextTable({{500000, "one"}}, -5));
    EXPECT_EQ(g_errTextCount, 0);
    Load(std::string(6, '\0'));
    EXPECT_EQ(g_errTextCount, 0);
    Err_SetTextImage(nullptr, 0);
    EXPECT_EQ(g_errTextCount, 0);

    std::vector<gamedata::ErrorText> many;
    for (int i = 0; i < 300; ++i) many.push_back({600000 + i, "t" + std::to_string(i)});
    Load(gamedata::ErrorTextTable(many));
    EXPECT_EQ(g_errTextCount, ERR_TEXT_SLOTS);
    EXPECT_STREQ(Err_LookupText(600255), "t255");
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(ErrTextsTest, MissingTableIsReportedInItsOwnWords)
{
    std::filesystem::remove_all(dir_.path() / "KvBin");
    EXPECT_EQ(Err_LoadTexts(), -1);
    ASSERT_EQ(capture_.codes(), (std::vector<int>{ERR_FILE_MISSING}));
    EXPECT_EQ(capture_.reports()[0].fatal, 1);
    EXPECT_EQ(capture_.reports()[0].text, MISSING_KVE);
    EXPECT_EQ(g_stopFlag, 1);
}

TEST_F(ErrTextsTest, TextsAreDataNotFormats)
{
    Load(gamedata::ErrorTextTable({
        {500000, "%s and %d and %n, 100%%"},
        {500001, "%s needs %s"},
    }));
    Err_Report(500000, 0);
    Err_Reportf(500001, 0, "one");
    Err_Reportf(500001, 0, 12, 34); // numbers where the text wants texts
    ASSERT_EQ(capture_.reports().size(), 3u);
    EXPECT_EQ(capture_.reports()[0].text, "%s and %d and %n, 100%");
    EXPECT_EQ(capture_.reports()[1].text, "one needs %s");
    EXPECT_EQ(capture_.reports()[2].text, "12 needs 34");
}

TEST(Err, LocatedFormNamesTheScriptAndLine)
{
    qvtest::Keep keep{g_errScriptLocator};
    qvtest::ReportCapture capture;
    g_errScriptLocator = FakeLocator;
    g_fakeScript = "scr%sipt\\main.kvs"; // a "%" in a file name prints as itself
    g_fakeLine = 12;
    Err_ReportScriptf(ERR_FILE_MISSING, 1, "a.png");
    EXPECT_STREQ(g_errScriptName, g_fakeScript);
    EXPECT_EQ(g_errScriptLine, 12);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].text, "[対象ファイル]\nscr%sipt\\main.kvs\n\n[場所]\n12 行目\n\n[内容]\n\n"
                                         "[a.png]ファイルが\n存在しません。");

    Err_Report(ERR_NO_MEMORY, 1); // plain form: no location
    EXPECT_EQ(g_errScriptName, nullptr);
    EXPECT_EQ(g_errScriptLine, 1);
    EXPECT_EQ(capture.reports()[1].text, "メモリ不足です。");

    g_fakeScript = nullptr; // no script running: the located form composes plainly
    Err_ReportScript(ERR_NO_MEMORY, 1);
    EXPECT_EQ(capture.reports()[2].text, "メモリ不足です。");
}

TEST(Err, DialogOncePerRunWhileEveryReportComposes)
{
    qvtest::Keep keep{g_errScriptLocator};
    qvtest::ReportCapture capture;
    // A dialog an earlier test showed counts for the whole run.
    g_errDialogShown = 0;
    g_errScriptLocator = FakeLocator;
    g_fakeScript = "a.kvs";
    g_fakeLine = 3;
    EXPECT_EQ(Err_ReportScript(ERR_NO_MEMORY, 1), ERR_BUTTON_EXIT);
    g_fakeScript = "b.kvs";
    g_fakeLine = 9;
    EXPECT_EQ(Err_ReportScript(ERR_NO_MEMORY, 1), 0);
    EXPECT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(capture.reports().size(), 2u);
    EXPECT_STREQ(g_errScriptName, "b.kvs");
    EXPECT_EQ(g_errScriptLine, 9);
    EXPECT_EQ(capture.boxes()[0].caption, "QUORVA Debug Info.");
    EXPECT_EQ(capture.boxes()[0].text,
              reinterpret_cast<const char*>(
                  u8"[対象ファイル]\na.kvs\n\n[場所]\n3 行目\n\n[内容]\n\nメモリ不足です。"));
}

TEST(Err, OnlyFatalReportsTouchTheStopFlag)
{
    struct Case {
        uint8_t before;
        std::vector<int> fatals;
        uint8_t after;
    } cases[] = {
        {0, {0}, 0}, {0, {1}, 1}, {0, {1, 0}, 1}, // a warning after a fatal error keeps the stop
        {1, {0}, 1},                              // a close request or the end command stays pending
        {0, {2}, 0},                              // only the byte 1 is fatal
    };
    qvtest::Keep keep{g_stopFlag};
    qvtest::ReportCapture capture;
    for (const auto& c : cases) {
        g_stopFlag = c.before;
        for (int fatal : c.fatals) Err_Report(ERR_NO_MEMORY, static_cast<char>(fatal));
        EXPECT_EQ(g_stopFlag, c.after);
    }
}

TEST(Err, ReportsFromSeveralThreads)
{
    // The sound thread reports while the frame-step thread does; the ThreadSanitizer build
    // checks that composing is guarded.
    qvtest::ReportCapture capture;
    g_errReportHook = nullptr;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) Err_Reportf(ERR_FILE_READ, 0, t == 0 ? "a" : "b");
        });
    for (auto& thread : threads) thread.join();
    EXPECT_LE(capture.boxes().size(), 1u);
}

TEST(Err, LongReportsAreCutOnACharacterBoundary)
{
    qvtest::ReportCapture capture;
    // "[" + name + "]" then the double-byte text: with 1019 bytes of name the first text
    // character ends exactly at byte 1023; one more byte and it would straddle the end.
    Err_Reportf(ERR_FILE_MISSING, 0, std::string(1019, 'x').c_str());
    Err_Reportf(ERR_FILE_MISSING, 0, std::string(1020, 'x').c_str());
    ASSERT_EQ(capture.reports().size(), 2u);
    EXPECT_EQ(capture.reports()[0].text, "[" + std::string(1019, 'x') + "]フ");
    EXPECT_EQ(capture.reports()[1].text, "[" + std::string(1020, 'x') + "]");
}

TEST(Err, HeadlessReportGoesToStandardError)
{
    qvtest::Keep keep{g_errDialogShown, g_stopFlag};
    g_errDialogShown = 0; // the run's first report
    std::string err =
        qvtest::CaptureStderr([] { EXPECT_EQ(Err_Reportf(104060, 1, "kvbin\\kve.kbn"), ERR_BUTTON_EXIT); });
    EXPECT_EQ(err, reinterpret_cast<const char*>(
                       u8"QUORVA Debug Info.: [kvbin\\kve.kbn]ファイルが\n存在しません。\n"));
    g_errDialogShown = 0;
    g_stopFlag = 0;
}

TEST(Err, MessageBoxFormatsItsText)
{
    qvtest::ReportCapture capture;
    EXPECT_EQ(Msg_Box("エラー", "%s: %d", "Windows95/NT3.5/NT4", 4), 1);
    ASSERT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(capture.boxes()[0].caption, reinterpret_cast<const char*>(u8"エラー"));
    EXPECT_EQ(capture.boxes()[0].text, "Windows95/NT3.5/NT4: 4");
    EXPECT_EQ(capture.boxes()[0].buttons, (std::vector<int>{1}));
    EXPECT_TRUE(capture.reports().empty());
}
