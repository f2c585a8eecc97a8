// The Flash commands as on a machine without the Flash control: the file, rectangle and user
// value are kept, the control never comes, and every query gives a host without a control's
// answer, without a box; a missing file stops the program.
#include "foundation/err.h"
#include "include/command_codes.h"
#include "media/flash.h"
#include "tests/layers/layer_fixture.h"
#include "tests/support/testing.h"
#include "vm/var.h"

#include <fstream>

using layertest::N;
using layertest::S;
using layertest::V;

namespace {

enum : uint16_t { INT = 1000, REAL = 1001, STR = 1002 };

class FlashTest : public layertest::LayerTest {
protected:
    FlashTest() : here_(dir_.path())
    {
        std::filesystem::create_directories(dir_.path() / "Flash");
        std::ofstream(dir_.path() / "Flash" / "Title.swf", std::ios::binary) << "FWS\x09";
        MakeInt(INT);
        MakeReal(REAL);
        MakeString(STR);
        Flash_ResetHost();
    }
    ~FlashTest() override { Flash_ResetHost(); }
    int64_t Query(int p)
    {
        EXPECT_EQ(Run(CMD_FLASH_QUERY, {N(static_cast<uint8_t>(p), 1), V(9, INT)}), 0);
        return Var_GetInt(INT, 0);
    }
    std::vector<int64_t> All()
    {
        std::vector<int64_t> out;
        for (int p = 0; p <= 8; ++p) out.push_back(Query(p));
        return out;
    }

    qvtest::TempDir dir_;
    qvtest::CurrentFolder here_;
};

TEST_F(FlashTest, AnOpenedMovieHasNoControlButKeepsItsPlaceAndUserValue)
{
    EXPECT_EQ(All(), (std::vector<int64_t>{0, 0, 0, 0, 0, 0, 0, 0, 0})) << "nothing opened";

    // A name in any case with "/" finds the file; no rectangle: the whole logical screen.
    ASSERT_EQ(Run(CMD_FLASH_OPEN, {S(0, "FLASH/title.SWF"), N(1, 1), N(6, 77)}), 0);
    EXPECT_EQ(All(), (std::vector<int64_t>{0, 0, 0, 0, W, H, 0, 77, 0}));
    EXPECT_TRUE(capture_.boxes().empty()) << "the missing root variable names no box without a control";

    // The rectangle changes by its operators and is kept for the next open.
    ASSERT_EQ(Run(CMD_FLASH_OPEN, {N(2, 10, ARG_OP_ADD), N(3, 5), N(5, 2, ARG_OP_DIV)}), 0);
    EXPECT_EQ(All(), (std::vector<int64_t>{0, 0, 10, 5, W, H / 2, 0, 77, 0})) << "the user value is kept from the open";

    // A new file without parameter 1: set, not opened, so the user value reads 0 and the
    // rectangle parameters not given start afresh.
    ASSERT_EQ(Run(CMD_FLASH_OPEN, {S(0, "Flash/Title.swf"), N(2, 4), N(6, 5)}), 0);
    EXPECT_EQ(All(), (std::vector<int64_t>{0, 0, 4, 0, W, H, 0, 0, 0}));

    // Closing twice is harmless; the rectangle stays.
    ASSERT_EQ(Run(CMD_FLASH_OPEN, {N(1, 1), N(6, 9)}), 0);
    EXPECT_EQ(Query(7), 9);
    EXPECT_EQ(Run(CMD_FLASH_CLOSE, {}), 0);
    EXPECT_EQ(Run(CMD_FLASH_CLOSE, {}), 0);
    EXPECT_EQ(All(), (std::vector<int64_t>{0, 0, 4, 0, W, H, 0, 0, 0}));
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(FlashTest, AnswersGoIntoTheTargetsTypeAndAMissingFileStopsTheProgram)
{
    EXPECT_EQ(Run(CMD_FLASH_QUERY, {N(8, 1), V(9, REAL)}), 0);
    EXPECT_EQ(Var_GetReal(REAL, 0), 0.0);
    EXPECT_EQ(Run(CMD_FLASH_QUERY, {N(8, 1), V(9, STR)}), -1);
    EXPECT_EQ(Codes(), std::vector<int>{101140});

    capture_.clear();
    EXPECT_EQ(Run(CMD_FLASH_OPEN, {S(0, "flash/none.swf"), N(1, 1)}), -1);
    ASSERT_EQ(Codes(), std::vector<int>{ERR_FILE_MISSING});
    EXPECT_EQ(LastReport().fatal, 1);
    capture_.clear();
    EXPECT_EQ(Run(CMD_FLASH_OPEN, {S(0, "flash"), N(1, 1)}), -1) << "a folder is no file";
    EXPECT_EQ(Codes(), std::vector<int>{ERR_FILE_MISSING});
}

} // namespace
