// The decoders' libraries loaded on first use (vorbisfile, libjpeg): threads asking at once
// all get the one table, and every function in it is there.
#include "platform/jpeg_library.h"
#include "platform/vorbis.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

template <class Table> std::vector<const Table*> AskTogether(const Table* (*load)(std::string*))
{
    std::vector<const Table*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (auto& slot : got) threads.emplace_back([&slot, load] { slot = load(nullptr); });
    for (std::thread& t : threads) t.join();
    return got;
}

TEST(LoadedLibraries, ThreadsAskingTogetherGetTheOneCompleteTable)
{
    const auto vorbis = AskTogether(Plat_Vorbis);
    ASSERT_NE(vorbis[0], nullptr);
    for (const PlatVorbis* table : vorbis) EXPECT_EQ(table, vorbis[0]);
#define CHECK_PRESENT(name) EXPECT_NE(vorbis[0]->name, nullptr) << #name;
    PLAT_VORBIS_FUNCTIONS(CHECK_PRESENT)
#undef CHECK_PRESENT

    const auto jpeg = AskTogether(Plat_Jpeg);
    ASSERT_NE(jpeg[0], nullptr);
    for (const PlatJpeg* table : jpeg) EXPECT_EQ(table, jpeg[0]);
#define CHECK_PRESENT(name) EXPECT_NE(jpeg[0]->name, nullptr) << #name;
    PLAT_JPEG_FUNCTIONS(CHECK_PRESENT)
#undef CHECK_PRESENT
}

} // namespace
