// FFmpeg's libraries loaded on first use: threads asking at once all get the one table, and
// every function in it is there.
#include "platform/ffmpeg.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(Ffmpeg, ThreadsAskingTogetherGetTheOneCompleteTable)
{
    std::vector<const PlatFfmpeg*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (auto& slot : got) threads.emplace_back([&slot] { slot = Plat_Ffmpeg(nullptr); });
    for (std::thread& t : threads) t.join();
    ASSERT_NE(got[0], nullptr);
    for (const PlatFfmpeg* table : got) EXPECT_EQ(table, got[0]);
#define CHECK_PRESENT(library, name) EXPECT_NE(got[0]->name, nullptr) << #name;
    PLAT_FFMPEG_FUNCTIONS(CHECK_PRESENT)
#undef CHECK_PRESENT
}

} // namespace
