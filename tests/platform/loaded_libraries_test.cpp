// The decoders' libraries loaded on first use (vorbisfile, libjpeg): threads asking at once
// all get the one table, and every function in it is there; a library or a function that is
// missing is told once, to the first caller that asks.
#include "platform/jpeg_library.h"
#include "platform/library.h"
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

struct MathTable {
    double (*cos)(double);
};

template <const char* NAME> const char* ResolveAs(const PlatLibrary& library, MathTable* t)
{
    t->cos = reinterpret_cast<double (*)(double)>(library.Symbol(NAME));
    return t->cos ? nullptr : NAME;
}
constexpr char COS[] = "cos";
constexpr char NO_SUCH[] = "no_such_function_here";

TEST(LoadedLibraries, AMissingLibraryOrFunctionIsToldOnceToTheFirstWhoAsks)
{
    struct Case {
        const char* soname;
        PlatLibraryTable<MathTable>::Resolve resolve;
        const char* told; // the start of the reason; null: loads
    };
    const Case cases[] = {
        {"libno-such-library-here.so.9", ResolveAs<COS>, "libno-such-library-here.so.9: "},
        {"libm.so.6", ResolveAs<NO_SUCH>, "libm.so.6: no_such_function_here is missing"},
        {"libm.so.6", ResolveAs<COS>, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        PlatLibraryTable<MathTable> loaded(c.soname, c.resolve);
        EXPECT_EQ(loaded.Get(nullptr) == nullptr, c.told != nullptr); // not told: no place for it
        std::string first, second;
        const MathTable* table = loaded.Get(&first);
        loaded.Get(&second);
        if (!c.told) {
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->cos(0.0), 1.0);
            EXPECT_TRUE(first.empty());
        } else {
            EXPECT_EQ(table, nullptr);
            EXPECT_EQ(first.rfind(c.told, 0), 0u) << first;
        }
        EXPECT_TRUE(second.empty());
    }
}

} // namespace
