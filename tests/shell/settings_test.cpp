// The two settings files as byte images: every field of kvcfg.dat and its switches, values
// outside a field's list, fields nothing reads, short, long, cut and missing files, and the
// save folder that kvsfs.dat chooses.
#include "include/pixel_settings.h"
#include "include/player_settings.h"
#include "include/user_folders.h"
#include "shell/settings.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Every switch the file controls, comparable as one value.
struct Switches {
    // Every member is an int, so the struct has no padding and PrintSwitches can walk it as an
    // array of 23 numbers. The order is shared by hand with Now, kInitial and kZeroFile, which
    // fill it by position: a new switch must go into the same place in all four, or values land
    // under the wrong name without a compile error.
    int movie, sse, sse2, maxWorkers, changeResolution, aspect;
    int filterLevel, cpuScaling, gpuPresent, gpuScene;
    int captionClick, userSwitch, softwareVertex, texture16, textureBits, textureFormat, dither;
    int composition, tileWidth, tileHeight, magFilter, minFilter, mipFilter;
    // Member-by-member equality lets one EXPECT_EQ catch a switch that changed although the case
    // did not mean it to.
    bool operator==(const Switches&) const = default;
};

// Copies the engine's globals at the moment of the call, so a result stays valid after a later
// reset or read changes them.
Switches Now()
{
    return {g_movieDirectShow,
            g_allowSse,
            g_allowSse2,
            g_maxWorkers,
            g_changeResolution,
            g_aspectMode,
            g_gpuFilterLevel,
            g_cpuScaling,
            g_gpuPresent,
            g_gpuScene,
            g_captionClickToScript,
            g_userSwitch,
            g_softwareVertexOnly,
            g_texture16,
            g_textureBits,
            g_textureFormat,
            g_ditherTextures,
            g_disableComposition,
            g_textureTileMaxWidth,
            g_textureTileMaxHeight,
            g_gpuMagFilter,
            g_gpuMinFilter,
            g_gpuMipFilter};
}

// Prints bare numbers in member order, without names; to find a differing switch, count along the
// declaration of Switches.
std::string PrintSwitches(const Switches& s)
{
    const int* v = &s.movie;
    std::string out;
    for (size_t i = 0; i < sizeof s / sizeof(int); ++i) out += std::to_string(v[i]) + " ";
    return out;
}

// Before and without the file.
constexpr Switches kInitial = {1, 1, 1,  4,  0, ASPECT_FIT, 0, 1, 0, 0, 0, 0,
                               0, 0, 32, 21, 1, 0,          0, 0, 1, 1, 0};
// A file of 128 zero bytes: every 0 meaning, and the tool's tile and sampler choice.
constexpr Switches kZeroFile = {0, 0, 0,  1,  1, ASPECT_FIT, 3,   1,   1, 0, 0, 0,
                                0, 0, 32, 21, 0, 0,          512, 256, 1, 1, 0};

// A little-endian field image of `size` bytes with the given fields set.
std::string Image(std::vector<std::pair<int, int32_t>> fields, size_t size = CFG_FILE_BYTES, int32_t fill = 0)
{
    // The buffer starts at no less than the full file size, so put can write the last field even
    // when the caller wants a short image; the cut comes only at the end.
    std::string bytes(std::max(size, CFG_FILE_BYTES), '\0');
    auto put = [&](int field, int32_t value) {
        // Going through unsigned gives negative values their two's complement bytes: -1 becomes FF
        // FF FF FF, and 1 becomes 01 00 00 00 whatever the byte order of the machine.
        uint32_t u = static_cast<uint32_t>(value);
        for (int b = 0; b < 4; ++b) bytes[field * 4 + b] = static_cast<char>(u >> (8 * b));
    };
    // The fill goes in first and the named fields over it, so a named field wins over the fill,
    // and the later of two pairs for one field wins over the earlier.
    for (int f = 0; f < CFG_FIELD_COUNT; ++f) put(f, fill);
    for (auto [field, value] : fields) put(field, value);
    // Cuts or zero-extends to the exact size, even in the middle of a field: with size 18, fields
    // 0 to 3 stay whole and field 4, at bytes 16 to 19, keeps only its first two bytes.
    bytes.resize(size);
    return bytes;
}

// The switches are globals of the whole test program, so they are reset on both sides of each
// test: before, for a known start, and after, so that tests elsewhere do not inherit them.
class Settings : public ::testing::Test {
protected:
    void SetUp() override { Cfg_ResetSwitches(); }
    void TearDown() override { Cfg_ResetSwitches(); }

    // Resets, replaces the file, reads it and returns the outcome, so a result depends on this
    // image alone and not on the case before. Only the exact `name` is removed first; a file of
    // the same name in other letter case stays and must be cleared by the caller.
    Switches ReadSwitches(const std::string& bytes, const char* name = "kvcfg.dat")
    {
        Cfg_ResetSwitches();
        std::filesystem::remove_all(game_.path() / name);
        game_.write(name, bytes);
        Cfg_ReadSwitchFile();
        return Now();
    }

    // Must be declared before use_, which is built from its path; destruction runs in reverse, so
    // use_ ends while the folder object still exists.
    qvtest::TempDir game_;
    qvtest::UseGameFolder use_{game_.path()};
};

TEST_F(Settings, WithoutTheFileEverySwitchKeepsItsInitialValue)
{
    // The worker count is not part of Switches, so it is compared separately against its value
    // before the read.
    const uint8_t workers = g_workerCount;
    Cfg_ReadSwitchFile();
    EXPECT_EQ(Now(), kInitial) << PrintSwitches(Now());
    EXPECT_EQ(g_workerCount, workers); // untouched: the probes compute it
}

TEST_F(Settings, EveryFieldOfTheSwitchFile)
{
    // Takes the switches by value and returns the changed copy, so each case states only its
    // difference from a base and the shared constants stay as they are.
    auto with = [](Switches s, auto change) {
        change(s);
        return s;
    };
    struct Case {
        const char* what;
        std::string image;
        Switches expected;
    } cases[] = {
        {"zero-filled", Image({}), kZeroFile},
        {"field 0: movies through the graph back end", Image({{0, 1}}),
         with(kZeroFile, [](Switches& s) { s.movie = 1; })},
        {"field 2: SSE allowed", Image({{2, 1}}), with(kZeroFile, [](Switches& s) { s.sse = 1; })},
        {"field 3: SSE2 allowed", Image({{3, 1}}), with(kZeroFile, [](Switches& s) { s.sse2 = 1; })},
        {"field 4 nonzero keeps four workers", Image({{4, 1}}),
         with(kZeroFile, [](Switches& s) { s.maxWorkers = 4; })},
        {"field 4 = 7 keeps four workers", Image({{4, 7}}),
         with(kZeroFile, [](Switches& s) { s.maxWorkers = 4; })},
        {"field 6 = 1 keeps the resolution", Image({{6, 1}}),
         with(kZeroFile, [](Switches& s) { s.changeResolution = 0; })},
        {"field 7 = 1: fill", Image({{7, 1}}), with(kZeroFile, [](Switches& s) { s.aspect = ASPECT_FILL; })},
        {"field 7 = 2: stretch", Image({{7, 2}}),
         with(kZeroFile, [](Switches& s) { s.aspect = ASPECT_STRETCH; })},
        {"field 7 = 3: none", Image({{7, 3}}), with(kZeroFile, [](Switches& s) { s.aspect = ASPECT_NONE; })},
        {"field 8 = 1: GPU output, sharp filter", Image({{8, 1}}),
         with(kZeroFile, [](Switches& s) { s.filterLevel = 2; })},
        {"field 8 = 2: CPU scaling, bilinear", Image({{8, 2}}),
         with(kZeroFile,
              [](Switches& s) {
                  // Mode 2 differs from mode 0 in two switches only; cpuScaling stays 1, as in
                  // kZeroFile.
                  s.filterLevel = 1;
                  s.gpuPresent = 0;
              })},
        {"field 8 = 3: plain output", Image({{8, 3}}),
         with(kZeroFile,
              [](Switches& s) {
                  s.filterLevel = 0;
                  s.cpuScaling = 0;
                  s.gpuPresent = 0;
              })},
        {"field 9: caption clicks to the script", Image({{9, 1}}),
         with(kZeroFile, [](Switches& s) { s.captionClick = 1; })},
        {"field 10: the user switch", Image({{10, 1}}),
         with(kZeroFile, [](Switches& s) { s.userSwitch = 1; })},
        {"field 12: software vertex processing", Image({{12, 1}}),
         with(kZeroFile, [](Switches& s) { s.softwareVertex = 1; })},
        {"field 13: 16-bit textures", Image({{13, 1}}),
         with(kZeroFile,
              [](Switches& s) {
                  // One field moves three switches together, from 0, 32, 21 to 1, 16, 26.
                  s.texture16 = 1;
                  s.textureBits = 16;
                  s.textureFormat = 26;
              })},
        {"field 14: dithering", Image({{14, 1}}), with(kZeroFile, [](Switches& s) { s.dither = 1; })},
        {"field 22: composition off", Image({{22, 1}}),
         with(kZeroFile, [](Switches& s) { s.composition = 1; })},
        // A value outside its field's list leaves exactly that field's switches as they were.
        {"every field 2", Image({}, CFG_FILE_BYTES, 2),
         with(kInitial,
              [](Switches& s) {
                  // The base is kInitial, because 2 is no listed value for the on-off fields.
                  // Field 4 accepts any nonzero value and gives the four workers that are also the
                  // initial count, so it shows no difference.
                  s.aspect = ASPECT_STRETCH;
                  s.filterLevel = 1; // field 8 = 2 is a drawing mode
                  s.tileWidth = 512;
                  s.tileHeight = 256;
              })},
        {"every field -1", Image({}, CFG_FILE_BYTES, -1),
         with(kInitial,
              [](Switches& s) {
                  // The tile size changes even here, where no field holds a listed value: it comes
                  // from reading a file at all, not from a field.
                  s.tileWidth = 512;
                  s.tileHeight = 256;
              })},
        {"drawing mode 7", Image({{8, 7}}),
         with(kZeroFile,
              [](Switches& s) {
                  // An unlisted drawing mode leaves these three at their initial 0, 1, 0, while
                  // the other fields still take their zero meanings.
                  s.filterLevel = 0;
                  s.cpuScaling = 1;
                  s.gpuPresent = 0;
              })},
        {"aspect 4", Image({{7, 4}}), kZeroFile},
        // Only whole fields count: 16 bytes are fields 0 to 3, the rest read as 0.
        {"16 bytes", Image({{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 16),
         with(kZeroFile,
              [](Switches& s) {
                  // Field 1 is set in the image too but shows in no switch. Field 4 lies beyond
                  // the cut and reads as 0, hence the single worker of kZeroFile.
                  s.movie = 1;
                  s.sse = 1;
                  s.sse2 = 1;
              })},
        {"a field cut short counts as missing", Image({{4, 1}}, 18), kZeroFile},
        {"empty file", std::string(), kZeroFile},
        {"bytes after the 128th are not read", Image({}) + std::string(64, '\x01'), kZeroFile},
    };
    for (const Case& c : cases) {
        Switches got = ReadSwitches(c.image);
        EXPECT_EQ(got, c.expected) << c.what << "\n  got      " << PrintSwitches(got) << "\n  expected "
                                   << PrintSwitches(c.expected);
    }
}

TEST_F(Settings, DrawingModesZeroAndOneLeaveTheSceneSwitchAndTwoAndThreeClearIt)
{
    for (int mode : {0, 1, 2, 3}) {
        Cfg_ResetSwitches();
        // Both the initial state and a zero file have this switch at 0, which would hide the
        // difference between leaving and clearing it. It is raised after the reset and before the
        // read; ReadSwitches would reset it again, so it is not used here.
        g_gpuScene = 1;
        game_.write("kvcfg.dat", Image({{8, mode}}));
        Cfg_ReadSwitchFile();
        EXPECT_EQ(g_gpuScene, mode < 2 ? 1 : 0) << "mode " << mode;
    }
}

TEST_F(Settings, FieldsNothingReadsChangeNothing)
{
    // A file with every read field set apart from its zero meaning; unread fields then vary.
    std::vector<std::pair<int, int32_t>> base = {{0, 1}, {2, 1},  {3, 1},  {4, 1},  {6, 1},  {7, 2}, {8, 1},
                                                 {9, 1}, {10, 1}, {12, 1}, {13, 1}, {14, 1}, {22, 1}};
    Switches reference = ReadSwitches(Image(base));
    // These 19 fields and the 13 in `base` make up all 32. Field 21 belongs here because only the
    // save folder file gives it a meaning.
    for (int field : {1, 5, 11, 15, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30, 31}) {
        for (int32_t value : {0, 1, 2, -1, 0x7fffffff}) {
            auto fields = base;
            fields.push_back({field, value});
            EXPECT_EQ(ReadSwitches(Image(fields)), reference) << "field " << field << " = " << value;
        }
    }
}

TEST_F(Settings, TheFileIsFoundInAnyLetterCaseAndAFolderOrUnreadableFileIsNoFile)
{
    EXPECT_EQ(ReadSwitches(Image({}), "KVCFG.DAT"), kZeroFile);
    // ReadSwitches removes only the name it is given, so this file would otherwise still be found
    // by the steps below, which expect no readable file.
    std::filesystem::remove(game_.path() / "KVCFG.DAT");

    // A folder under the file's name must count as no file, giving the initial values and not
    // those of an empty file, which are kZeroFile.
    std::filesystem::create_directory(game_.path() / "kvcfg.dat");
    Cfg_ResetSwitches();
    Cfg_ReadSwitchFile();
    EXPECT_EQ(Now(), kInitial);
    std::filesystem::remove(game_.path() / "kvcfg.dat");

    if (::geteuid() != 0) { // the superuser reads any file
        auto file = game_.write("kvcfg.dat", Image({}));
        ::chmod(file.c_str(), 0);
        Cfg_ResetSwitches();
        Cfg_ReadSwitchFile();
        EXPECT_EQ(Now(), kInitial);
    }
}

TEST_F(Settings, TheSaveFolderFollowsField21OfTheSaveFolderFile)
{
    // Fixed folders make the expected paths independent of the machine and user running the test.
    // They are set once, before the loop, and must survive the reset in each turn.
    std::snprintf(g_appDataFolder, sizeof g_appDataFolder, "%s", "\\home\\ann\\.local\\share");
    std::snprintf(g_documentsFolder, sizeof g_documentsFolder, "%s", "D:\\Users\\a\\Documents");
    struct Case {
        const char* what;
        // Keeps a missing file apart from an empty one, since both have an empty image.
        bool present;
        // Field 21 occupies bytes 84 to 87 (21 * 4 = 84), so an 84-byte image ends just before it
        // and 88 bytes is the shortest that holds it whole.
        std::string image;
        int mode;
        const char* folder;
    } cases[] = {
        {"no file", false, "", 0, "save\\"},
        {"mode 0", true, Image({{21, 0}}), 0, "save\\"},
        {"mode 1", true, Image({{21, 1}}), 1,
         "\\home\\ann\\.local\\share\\MySoftware_SaveData\\MyGame\\save\\"},
        {"mode 2", true, Image({{21, 2}}), 2, "D:\\Users\\a\\Documents\\MySoftware_SaveData\\MyGame\\save\\"},
        {"mode 3", true, Image({{21, 3}}), 3,
         "D:\\Users\\a\\Documents\\My Games\\MySoftware_SaveData\\MyGame\\save\\"},
        {"mode 9", true, Image({{21, 9}}), 0, "save\\"},
        {"mode -1", true, Image({{21, -1}}), 0, "save\\"},
        {"84 bytes: field 21 missing", true, Image({{20, 3}}, 84), 0, "save\\"},
        {"88 bytes", true, Image({{21, 2}}, 88), 2,
         "D:\\Users\\a\\Documents\\MySoftware_SaveData\\MyGame\\save\\"},
        {"other fields are not read", true, Image({{21, 1}}, CFG_FILE_BYTES, 3), 1,
         "\\home\\ann\\.local\\share\\MySoftware_SaveData\\MyGame\\save\\"},
    };
    for (const Case& c : cases) {
        Cfg_ResetSwitches();
        // Clears the previous case's file, so a case with `present` false really runs without one.
        std::filesystem::remove(game_.path() / "kvsfs.dat");
        if (c.present) game_.write("kvsfs.dat", c.image);
        Cfg_ReadSaveFolderFile();
        EXPECT_EQ(g_saveFolderMode, c.mode) << c.what;
        EXPECT_STREQ(g_saveFolder, c.folder) << c.what;
    }
    // The save folder file changes no player setting, and the switch file no save folder.
    EXPECT_EQ(Now(), kInitial);
    // Field 21 is set in the wrong file on purpose: with kvsfs.dat gone, a mode of 2 here must not
    // move the saves to the documents folder.
    game_.write("kvcfg.dat", Image({{21, 2}}));
    Cfg_ResetSwitches();
    std::filesystem::remove(game_.path() / "kvsfs.dat");
    Cfg_ReadSwitchFile();
    Cfg_ReadSaveFolderFile();
    EXPECT_STREQ(g_saveFolder, "save\\");
}

TEST_F(Settings, AUserWithoutASpecialFolderSavesBelowTheGame)
{
    g_appDataFolder[0] = '\0';
    g_documentsFolder[0] = '\0';
    for (int mode : {1, 2, 3}) {
        game_.write("kvsfs.dat", Image({{21, mode}}));
        Cfg_ReadSaveFolderFile();
        // The mode keeps the number from the file even though the folder falls back, so
        // g_saveFolderMode alone does not tell where saves go; g_saveFolder does.
        EXPECT_EQ(g_saveFolderMode, mode);
        EXPECT_STREQ(g_saveFolder, "save\\") << mode;
    }
}

} // namespace
