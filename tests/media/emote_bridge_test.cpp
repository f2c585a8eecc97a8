// The motion wrapper loader with the test double: loaded only with the driver present and
// every entry exported, in any letter case; anything else leaves motion off without a
// crash. Then a few calls through the loaded table.
#include "media/emote_bridge.h"
#include "platform/library.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Both builds come from one source. The partial one leaves out an entry, so under the wrapper's
// name it opens but cannot fill the whole table.
fs::path Double(bool complete)
{
    return qvtest::BinaryDir() / "tests" /
           (complete ? "libqv_emote_double.so" : "libqv_emote_double_partial.so");
}

// The ordinals the engine calls; each must be exported for the bridge to load.
constexpr int kCalled[] = {2,   3,   102, 119, 121, 202, 205, 208, 212, 214, 216,
                           218, 220, 222, 224, 226, 228, 229, 233, 234, 235, 236,
                           244, 245, 246, 247, 248, 251, 252, 253, 254, 255, 256};

// Expands the bridge's own entry list, so AllSet and NoneSet cover a newly listed entry with no
// change here.
std::vector<void*> Entries(const EmoteEntries& e)
{
    std::vector<void*> out;
#define EMOTE_COLLECT(ordinal, member, result, params) out.push_back(reinterpret_cast<void*>(e.member));
    EMOTE_ENTRY_LIST(EMOTE_COLLECT)
#undef EMOTE_COLLECT
    return out;
}

bool AllSet(const EmoteEntries& e)
{
    for (void* p : Entries(e))
        if (!p) return false;
    return true;
}

// Not the opposite of AllSet: a half-filled table fails both, so a load that gave up midway
// without emptying the table is caught.
bool NoneSet(const EmoteEntries& e)
{
    for (void* p : Entries(e))
        if (p) return false;
    return true;
}

class EmoteBridge : public ::testing::Test {
protected:
    // The table is global, so it is emptied after each test, even one that a failed ASSERT ended
    // early.
    void TearDown() override { Emote_FreeBridge(); }

    // Removes what is in the folder but keeps the folder itself, because use_ was given its path.
    void Clear()
    {
        Emote_FreeBridge();
        for (auto& entry : fs::directory_iterator(game_.path())) fs::remove_all(entry.path());
    }
    // copy_file throws when the target already exists, so a name can be planted only once between
    // two calls of Clear.
    void Plant(const std::string& name, const fs::path& from) { fs::copy_file(from, game_.path() / name); }
    void PlantBytes(const std::string& name, const std::string& bytes) { game_.write(name, bytes); }

    qvtest::TempDir game_;
    // Its initialiser reads game_.path(), so game_ must stay declared above it.
    qvtest::UseGameFolder use_{game_.path()};
};

TEST_F(EmoteBridge, LoadsOnlyWithTheDriverAndEveryEntry)
{
    // The length is given because the bytes contain zeros; without it the string would end after
    // three bytes.
    const std::string windowsDll("MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff\0\0", 16);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, fs::path>> libraries;
        std::vector<std::pair<std::string, std::string>> files;
        bool ready;
    } cases[] = {
        {"nothing", {}, {}, false},
        {"the driver alone", {{"emotedriver.dll", Double(true)}}, {}, false},
        {"the wrapper alone", {{"RIVevid.dll", Double(true)}}, {}, false},
        {"both", {{"emotedriver.dll", Double(true)}, {"RIVevid.dll", Double(true)}}, {}, true},
        {"in other letter cases",
         {{"EmoteDriver.DLL", Double(true)}, {"rivevid.dll", Double(true)}},
         {},
         true},
        {"a wrapper lacking an entry",
         {{"emotedriver.dll", Double(true)}, {"RIVevid.dll", Double(false)}},
         {},
         false},
        {"Windows libraries", {}, {{"emotedriver.dll", windowsDll}, {"RIVevid.dll", windowsDll}}, false},
        {"a Windows wrapper", {{"emotedriver.dll", Double(true)}}, {{"RIVevid.dll", windowsDll}}, false},
        {"a Windows driver", {{"RIVevid.dll", Double(true)}}, {{"emotedriver.dll", windowsDll}}, false},
        {"empty files", {}, {{"emotedriver.dll", ""}, {"RIVevid.dll", ""}}, false},
    };
    for (const Case& c : cases) {
        // A driver left over from the second case would turn "the wrapper alone" into a complete
        // pair.
        Clear();
        for (const auto& [name, from] : c.libraries) Plant(name, from);
        for (const auto& [name, bytes] : c.files) PlantBytes(name, bytes);
        // The return value is 0 even when motion stays off, so only g_emoteReady tells the
        // outcomes apart.
        EXPECT_EQ(Emote_LoadBridge(), 0) << c.what;
        EXPECT_EQ(g_emoteReady, c.ready ? 1 : 0) << c.what;
        EXPECT_TRUE(c.ready ? AllSet(g_emote) : NoneSet(g_emote)) << c.what;
    }

    Clear();
    fs::create_directory(game_.path() / "RIVevid.dll"); // a folder of that name
    // The driver is a loadable one, so only the folder in the wrapper's place can keep motion off.
    Plant("emotedriver.dll", Double(true));
    Emote_LoadBridge();
    EXPECT_EQ(g_emoteReady, 0);
}

TEST_F(EmoteBridge, EveryCalledEntryIsRequired)
{
    // Stands in for a library's symbol lookup: notes every name asked for and answers null for the
    // one in `missing`. Find is a plain function, so the object reaches it through `self`.
    struct Lookup {
        std::string missing;
        std::set<std::string> asked;
        static void* Find(void* self, const char* symbol)
        {
            auto* l = static_cast<Lookup*>(self);
            l->asked.insert(symbol);
            // Its address only serves as a non-null answer; the entries bound to it must not be
            // called.
            static int anything;
            return l->missing == symbol ? nullptr : &anything;
        }
    };
    std::set<std::string> expected;
    for (int ordinal : kCalled) expected.insert("emote_entry_" + std::to_string(ordinal));
    // A set drops repeats, so an ordinal listed twice in kCalled fails here, as does a list that
    // has grown or shrunk on one side only.
    ASSERT_EQ(expected.size(), static_cast<size_t>(EMOTE_ENTRY_COUNT));

    Lookup all;
    EmoteEntries entries;
    EXPECT_TRUE(Emote_BindEntries(Lookup::Find, &all, &entries));
    EXPECT_TRUE(AllSet(entries));
    // Equality works both ways: no listed entry is skipped and no other name is asked for.
    EXPECT_EQ(all.asked, expected);

    for (const std::string& symbol : expected) {
        Lookup one{symbol, {}};
        EmoteEntries partial;
        EXPECT_FALSE(Emote_BindEntries(Lookup::Find, &one, &partial)) << symbol;
        EXPECT_TRUE(NoneSet(partial)) << symbol;
    }
}

TEST_F(EmoteBridge, CallsReachTheWrapperUntilItIsFreed)
{
    Plant("emotedriver.dll", Double(true));
    Plant("RIVevid.dll", Double(true));
    ASSERT_EQ(Emote_LoadBridge(), 0);
    ASSERT_EQ(g_emoteReady, 1);
    // The loaded wrapper's own log, reached through the same library.
    PlatLibrary same;
    // Stays open to the end of the test, because log and clear are still called after
    // Emote_FreeBridge.
    ASSERT_TRUE(same.Open((game_.path() / "RIVevid.dll").string()));
    auto log = reinterpret_cast<const char* (*)()>(same.Symbol("emote_double_log"));
    auto clear = reinterpret_cast<void (*)()>(same.Symbol("emote_double_clear"));
    ASSERT_TRUE(log && clear);
    clear();

    int device = 0;
    // The double only checks that the device pointer is not null, so the address of any variable
    // will do.
    EmoteDriverDesc desc{&device, {0, 0}};
    EmoteHandle driver = g_emote.createDriver(&desc);
    ASSERT_NE(driver, 0u);

    // The wrapper filters a motion file's pixels through the engine's routine.
    std::vector<uint8_t> image = {10, 20, 30, 255, 40, 50, 60, 255, 7};
    // The image has 9 bytes and the double passes on whole pixels only, so the filter gets 8 and
    // the trailing 7 must come back unchanged.
    g_emote.filterPixels(image.data(), image.size(), [](uint8_t* pixels, uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; i += 4) pixels[i] = 0; // blue off
    });
    EXPECT_EQ(image, (std::vector<uint8_t>{0, 20, 30, 255, 0, 50, 60, 255, 7}));

    EmoteHandle player = 0;
    g_emote.loadPlayer(driver, image.data(), image.size(), &player);
    ASSERT_NE(player, 0u);
    g_emote.startPlayer(player);
    g_emote.setVariable(player, "a", 0.5f, 0.0f, 0.0f);
    g_emote.setVariable(player, "b", 2.0f, 60.0f, 0.0f);
    ASSERT_EQ(g_emote.variableCount(player), 2u);
    // The double keeps variables sorted by name, so index 1 is "b" whatever the order of the
    // setVariable calls.
    EXPECT_STREQ(g_emote.variableName(player, 1), "b");
    EXPECT_FLOAT_EQ(g_emote.variableValue(player, "b"), 2.0f);

    EXPECT_EQ(EmoteDll_IsAnimating(player), 0);
    g_emote.playTimeline(player, "idle", EMOTE_MODE_MAIN);
    // An empty name asks whether any timeline is playing.
    EXPECT_EQ(EmoteDll_IsTimelinePlaying(player, ""), 1);
    EXPECT_EQ(EmoteDll_IsTimelinePlaying(player, "walk"), 0);
    EXPECT_EQ(EmoteDll_IsAnimating(player), 1);
    g_emote.setTimelineRatio(player, "idle", 1.0f, 60.0f, 0.0f, 0);
    g_emote.deletePlayer(player);
    EmoteDll_ReleaseDriver(driver);
    // Queries such as variableCount and IsAnimating write no line in the double, so only calls
    // that change something or pass data appear, in call order.
    EXPECT_STREQ(log(), "2 1\n3 9\n119 9\n205\n233 a 0.500 0.00\n233 b 2.000 60.00\n245 idle 1\n"
                        "248 idle 1.00 60.00 0.00 0\n202\n102 0xd0\n");

    // Freed: the table is empty and the three guarded calls do nothing.
    Emote_FreeBridge();
    EXPECT_EQ(g_emoteReady, 0);
    EXPECT_TRUE(NoneSet(g_emote));
    clear();
    EXPECT_EQ(EmoteDll_IsAnimating(player), 0);
    EXPECT_EQ(EmoteDll_IsTimelinePlaying(player, ""), 0);
    // Had this reached the wrapper, the log would hold "102 0xd0" instead of being empty.
    EmoteDll_ReleaseDriver(driver);
    EXPECT_STREQ(log(), "");
}

} // namespace
