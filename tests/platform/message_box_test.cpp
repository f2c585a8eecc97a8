// Message boxes when no desktop can show them.
#include "platform/message_box.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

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
