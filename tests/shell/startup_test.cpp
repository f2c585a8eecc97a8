// The start-up's one-time tables: a message record that cannot be made ends the start-up with
// its report, and the start-up's second call (after the development compiler's) gives the
// first call's answer without running again.
#include "foundation/err.h"
#include "foundation/memory.h"
#include "include/message_record.h"
#include "include/report_hooks.h"
#include "shell/app.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StartUp, WithoutItsMessageRecordTheOneTimeTablesFailWithTheReport)
{
    MessageRecord* kept = g_message;
    void (*revealCursor)() = g_errRevealCursor;
    const uint8_t stop = g_stopFlag, fatal = g_errFatalReported;
    g_message = nullptr;
    App_ResetRunState();
    {
        qvtest::ReportCapture capture;
        // The record is the first block the one-time tables take from the engine's allocator.
        Px_FailAllocationAfter(0);
        EXPECT_EQ(App_InitOnce(), -1);
        Px_FailAllocationAfter(-1);
        EXPECT_EQ(g_message, nullptr);
        ASSERT_EQ(capture.codes(), std::vector<int>{100010});
        EXPECT_EQ(capture.reports()[0].text, "メモリ不足です。");
        EXPECT_EQ(g_stopFlag.load(), 1);
        // The start-up asks again after the compiler's run: the same answer, no second try.
        EXPECT_EQ(App_InitOnce(), -1);
        EXPECT_EQ(capture.codes().size(), 1u);
    }
    g_message = kept;
    g_errRevealCursor = revealCursor;
    g_stopFlag = stop;
    g_errFatalReported = fatal;
    App_ResetRunState();
}

} // namespace
