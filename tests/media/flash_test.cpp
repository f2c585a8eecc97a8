// The Flash commands as on a machine without the Flash control: the file, rectangle and user
// value are kept, the control never comes, and every query gives a host without a control's
// answer, without a box; a missing file stops the program. The host window covers its
// rectangle of the main window's picture in black until it is closed.
#include "foundation/err.h"
#include "include/command_codes.h"
#include "include/display_sizes.h"
#include "layers/compositor.h"
#include "media/flash.h"
#include "platform/surface.h"
#include "platform/video.h"
#include "platform/window.h"
#include "render/output.h"
#include "tests/layers/layer_fixture.h"
#include "tests/support/testing.h"
#include "vm/var.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <vector>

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

// The host window on the main window (the dummy video driver): the picture the output put
// there, read back as the window shows it.
class FlashWindowTest : public FlashTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Plat_VideoStart(), 0);
        PlatWindowSpec spec;
        spec.clientWidth = W;
        spec.clientHeight = H;
        ASSERT_EQ(Plat_WindowCreate(0, spec), 0);
        windows_[0].handle = 0;
        keep_ = {g_outputWidth, g_outputHeight, g_clientWidth, g_clientHeight, g_outputOffsetX, g_outputOffsetY};
        g_outputWidth = g_clientWidth = W;
        g_outputHeight = g_clientHeight = H;
        g_outputOffsetX = g_outputOffsetY = 0;
        MakeLeaf("bg", W, H, 0, 0, 1);
        Paint(Rec("W0/bg"), 7, false);
        Output();
    }
    void TearDown() override
    {
        Run(CMD_FLASH_CLOSE, {});
        Plat_WindowDestroy(0);
        Plat_VideoStop();
        g_outputWidth = keep_[0];
        g_outputHeight = keep_[1];
        g_clientWidth = keep_[2];
        g_clientHeight = keep_[3];
        g_outputOffsetX = keep_[4];
        g_outputOffsetY = keep_[5];
    }

    // The frame's drawing: composed, put out, marks emptied.
    void Output()
    {
        Layer_ApplyPending(g_layerRoot->firstChild);
        ASSERT_EQ(Comp_DrawWindow(&windows_[0]), 0);
        ASSERT_EQ(Out_PaintWindow(&windows_[0]), 0);
        ClearMarks(g_layerRoot->firstChild);
    }

    // Where the window shows something other than the composed picture: the rectangle
    // around those pixels, and whether every one of them is black.
    struct Shown {
        int x0 = W, y0 = H, x1 = 0, y1 = 0; // the differing pixels' box, right and bottom open
        bool black = true;
        bool Same() const { return x1 == 0; }
    };
    Shown Differences()
    {
        PlatFrame f;
        EXPECT_EQ(Plat_SurfaceRead(0, &f), 0);
        Shown s;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint32_t shown;
                std::memcpy(&shown, f.bgra.data() + (static_cast<size_t>(y) * f.width + x) * 4, 4);
                if (shown == (layertest::PixelOf(W0(), x, y) | 0xFF000000u)) continue;
                s.x0 = std::min(s.x0, x);
                s.y0 = std::min(s.y0, y);
                s.x1 = std::max(s.x1, x + 1);
                s.y1 = std::max(s.y1, y + 1);
                s.black = s.black && shown == 0xFF000000u;
            }
        return s;
    }

    std::array<int32_t, 6> keep_{};
};

TEST_F(FlashWindowTest, TheHostCoversItsRectangleUntilItIsClosed)
{
    ASSERT_TRUE(Differences().Same()) << "the picture as composed";
    const unsigned presents = Plat_SurfacePresentCount(0);

    // Opened: its rectangle shows the main window's black at once, the rest the picture.
    ASSERT_EQ(Run(CMD_FLASH_OPEN, {S(0, "flash/title.swf"), N(1, 1), N(2, 10), N(3, 8), N(4, 20), N(5, 12)}), 0);
    EXPECT_GT(Plat_SurfacePresentCount(0), presents) << "shown at once";
    Shown s = Differences();
    EXPECT_EQ(std::vector<int>({s.x0, s.y0, s.x1, s.y1}), std::vector<int>({10, 8, 30, 20}));
    EXPECT_TRUE(s.black);

    // New frames go on below it.
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "bg"), N(4, 5)}), 0);
    Output();
    s = Differences();
    EXPECT_EQ(std::vector<int>({s.x0, s.y0, s.x1, s.y1}), std::vector<int>({10, 8, 30, 20}));
    EXPECT_TRUE(s.black);

    // Closed: the picture is whole again at once, the frame drawn meanwhile included.
    const unsigned before = Plat_SurfacePresentCount(0);
    ASSERT_EQ(Run(CMD_FLASH_CLOSE, {}), 0);
    EXPECT_GT(Plat_SurfacePresentCount(0), before);
    EXPECT_TRUE(Differences().Same());

    // A file set without parameter 1 makes no host window.
    ASSERT_EQ(Run(CMD_FLASH_OPEN, {S(0, "flash/title.swf")}), 0);
    EXPECT_TRUE(Differences().Same());
}

} // namespace
