// Pictures into layers: a file found in a pack or loose reaches the layer whole, with its
// transparent pixels given the transparent colour; a file no source holds gives the
// placeholder without a word; a damaged file or one that is no picture leaves the layer as
// it was and reports its code.
#include "foundation/memory.h"
#include "foundation/pack.h"
#include "include/layer_record.h"
#include "include/picture_load.h"
#include "include/project_settings.h"
#include "include/transparent_color.h"
#include "tests/imagefiles/picture_fixture.h"
#include "tools/gamedata/kcg_writer.h"
#include "tools/gamedata/pack_writer.h"

#include <cstring>

using namespace imgtest;

namespace {

// A game folder holding `pack.kpf`, surveyed, current while the object lives.
struct LoadFolder {
    qvtest::TempDir dir;
    qvtest::CurrentFolder cd{dir.path()};
    qvtest::ReportCapture capture;

    explicit LoadFolder(const std::vector<gamedata::PackFile>& packed)
    {
        Pack_ResetIndex();
        // The project's extension order, as a game's settings give it: ".png" first.
        const uint8_t order[5] = {1, 2, 3, 4, 5};
        std::memcpy(g_pictureExtOrder, order, sizeof order);
        if (!packed.empty()) {
            EXPECT_TRUE(gamedata::WritePack((dir.path() / "pack.kpf").string(), packed));
            EXPECT_EQ(Pack_Survey(), 0);
        }
        g_stopFlag = 0;
    }
    ~LoadFolder()
    {
        Pack_ResetIndex();
        g_stopFlag = 0;
    }
};

// A layer record holding a 2 x 2 picture of known bytes, freed with the object.
struct Layer {
    LayerRecord record{};
    Layer()
    {
        record.pixels = Img_AllocPixels(nullptr, 2, 2, nullptr);
        record.width = 2;
        record.height = 2;
        record.hasAlpha = 1;
        std::memset(record.pixels, 0x5A, 16);
    }
    ~Layer() { Px_Free(record.pixels); }
    std::string Bytes() const
    {
        return std::string(reinterpret_cast<const char*>(record.pixels),
                           size_t(record.width) * record.height * 4);
    }
};

// What the loader makes of `bgra`: every fully transparent pixel becomes the transparent
// colour.
std::string WithTransparentColour(std::string bgra)
{
    for (size_t i = 0; i + 3 < bgra.size(); i += 4)
        if (bgra[i + 3] == 0)
            for (int b = 0; b < 4; ++b) bgra[i + b] = static_cast<char>(g_transparentColor >> (8 * b));
    return bgra;
}

TEST(LayerLoad, APackedPictureReachesTheLayerWhole)
{
    const std::string bgra = SeededBgra(9, 5, 7);
    gamedata::PackFile kcg{"cg\\Face.png", gamedata::BuildKcg(9, 5, bgra).bytes, gamedata::PackStore::Stored,
                           8};
    LoadFolder folder({kcg});
    Layer layer;
    // Named without its extension and in another case, as scripts do.
    ASSERT_EQ(Img_LoadIntoLayer(&layer.record, "CG\\face"), 0);
    EXPECT_EQ(layer.record.width, 9);
    EXPECT_EQ(layer.record.height, 5);
    EXPECT_EQ(layer.record.hasAlpha, 1);
    EXPECT_EQ(layer.Bytes(), WithTransparentColour(bgra));
    EXPECT_TRUE(folder.capture.reports().empty());
}

TEST(LayerLoad, NoFileGivesThePlaceholder)
{
    LoadFolder folder({});
    Layer layer;
    ASSERT_EQ(Img_LoadIntoLayer(&layer.record, "cg\\nothing"), 0);
    EXPECT_EQ(layer.record.width, 1);
    EXPECT_EQ(layer.record.height, 1);
    EXPECT_EQ(layer.record.hasAlpha, 0);
    uint32_t pixel;
    std::memcpy(&pixel, layer.record.pixels, 4);
    EXPECT_EQ(pixel, g_transparentColor);
    // A name longer than any source takes names no file either.
    ASSERT_EQ(Img_LoadIntoLayer(&layer.record, std::string(400, 'a').c_str()), 0);
    EXPECT_EQ(layer.record.width, 1);
    EXPECT_TRUE(folder.capture.reports().empty());
}

TEST(LayerLoad, AFailedLoadLeavesTheLayerAsItWas)
{
    const std::string bgra = SeededBgra(4, 4, 3);
    gamedata::KcgImage cut = gamedata::BuildKcg(4, 4, bgra);
    cut.bytes.resize(cut.bytes.size() - 5);
    struct Case {
        const char* what;
        gamedata::PackFile file;
        int code; // 0: a box without a code
    } cases[] = {
        {"damaged kcg", {"a.png", cut.bytes, gamedata::PackStore::Stored, 8}, 0},
        {"damaged png", {"a.png", "\x89PNG\r\n\x1a\n-cut-", gamedata::PackStore::Stored, 2}, 100200},
        {"no picture", {"a.png", "OggS", gamedata::PackStore::Stored, 6}, 100030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadFolder folder({c.file});
        Layer layer;
        const uint8_t* before = layer.record.pixels;
        const std::string bytes = layer.Bytes();
        EXPECT_EQ(Img_LoadIntoLayer(&layer.record, "a"), -1);
        EXPECT_EQ(layer.record.pixels, before);
        EXPECT_EQ(layer.record.width, 2);
        EXPECT_EQ(layer.record.hasAlpha, 1);
        EXPECT_EQ(layer.Bytes(), bytes);
        if (c.code) {
            ASSERT_FALSE(folder.capture.reports().empty());
            EXPECT_EQ(folder.capture.reports().back().code, c.code);
        } else {
            EXPECT_FALSE(folder.capture.boxes().empty());
        }
    }
}

} // namespace
