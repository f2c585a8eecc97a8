// libvorbisfile loaded on first use: threads asking at once all get the one table, and
// every function in it is there.
#include "platform/vorbis.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(Vorbis, ThreadsAskingTogetherGetTheOneCompleteTable)
{
    std::vector<const PlatVorbis*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (auto& slot : got) threads.emplace_back([&slot] { slot = Plat_Vorbis(nullptr); });
    for (std::thread& t : threads) t.join();
    ASSERT_NE(got[0], nullptr);
    for (const PlatVorbis* table : got) EXPECT_EQ(table, got[0]);
#define CHECK_PRESENT(name) EXPECT_NE(got[0]->name, nullptr) << #name;
    PLAT_VORBIS_FUNCTIONS(CHECK_PRESENT)
#undef CHECK_PRESENT
}

} // namespace
