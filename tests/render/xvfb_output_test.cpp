// A frame on a real X server: the test runs itself again inside xvfb-run, where the inner
// test opens the main window through its record, lets the layer command load a PNG that
// ImageMagick made into a layer, composes the window and outputs the frame, and reads the
// window back from a screenshot of the root window: the picture at its place, then the
// whole frame scaled when the window is enlarged. Skipped where xvfb-run or ImageMagick is
// missing.
#include "include/display_sizes.h"
#include "include/pixel_settings.h"
#include "include/project_settings.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "platform/window.h"
#include "render/output.h"
#include "shell/window.h"
#include "tests/layers/layer_fixture.h"
#include "tests/render/scale_reference.h"
#include "tests/support/testing.h"
#include "tests/support/xvfb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

using qvtest::Ppm;

// The colour of pixel (x, y) of B, G, R, A rows `width` pixels wide, as 0xRRGGBB.
uint32_t Rgb(const uint8_t* bgra, int width, int x, int y)
{
    const uint8_t* p = bgra + (static_cast<size_t>(y) * width + x) * 4;
    return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
}

// The first pixel of the `width` x `height` area at (x0, y0) of `shot` that differs from
// `want` (x, y -> 0xRRGGBB), "" when none does.
template <class Want> std::string Mismatch(const Ppm& shot, int x0, int y0, int width, int height, Want want)
{
    if (x0 < 0 || y0 < 0 || x0 + width > shot.width || y0 + height > shot.height) return "no such area on the screen";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (shot.At(x0 + x, y0 + y) != want(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) is %06X, not %06X", x, y, shot.At(x0 + x, y0 + y), want(x, y));
                return text;
            }
    return "";
}

// The server draws a frame a little after it was presented: screenshots until the area shows
// what it should; what the last one shows.
template <class Want>
std::string ScreenShows(const std::filesystem::path& dir, int x0, int y0, int width, int height, Want want)
{
    const Ppm shot = qvtest::ScreenshotOnce(
        dir, [&](const Ppm& s) { return Mismatch(s, x0, y0, width, height, want).empty(); });
    return Mismatch(shot, x0, y0, width, height, want);
}

constexpr int PIC_W = 40, PIC_H = 30, PIC_X = 12, PIC_Y = 9;

} // namespace

TEST(OutputXvfb, LoadedPictureReachesTheRealWindow)
{
    const std::string why = qvtest::RealWindowSkipReason("xvfb-run import convert");
    if (!why.empty()) GTEST_SKIP() << why;
    qvtest::TempDir dir;
    std::string out;
    EXPECT_EQ(qvtest::RunInsideXvfb("OutputXvfbInner.*", dir.path(), 60, &out), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

using OutputXvfbInner = layertest::LayerTest;
using layertest::N;
using layertest::S;

TEST_F(OutputXvfbInner, PictureAtItsPlaceThenScaled)
{
    if (!qvtest::InsideXvfb()) GTEST_SKIP() << "runs only inside xvfb-run (see OutputXvfb.*)";
    const std::filesystem::path shots = std::getenv("QV_XVFB_DIR");

    // The picture: seeded colours written as a PPM, made a PNG by ImageMagick.
    qvtest::TempDir game;
    qvtest::CurrentFolder cd(game.path());
    std::string ppm = "P6\n" + std::to_string(PIC_W) + " " + std::to_string(PIC_H) + "\n255\n";
    std::mt19937 rng(77);
    for (int i = 0; i < PIC_W * PIC_H * 3; ++i) ppm += static_cast<char>(rng());
    game.write("pic.ppm", ppm);
    ASSERT_EQ(std::system("convert pic.ppm pic.png"), 0);
    Ppm picture;
    ASSERT_TRUE(picture.Parse(ppm));
    const uint8_t order[5] = {1, 2, 3, 4, 5};
    std::memcpy(g_pictureExtOrder, order, sizeof order);

    ASSERT_EQ(Plat_VideoStart(), 0);
    ASSERT_STREQ(Plat_VideoDriverName(), "x11");
    WindowRecord& main = windows_[0];
    Wnd_InitRecord(&main, "quorva-output");
    ASSERT_EQ(Wnd_Create(&main, "quorva-output"), 1);
    main.show = 1;
    g_clientWidth = g_outputWidth = W;
    g_clientHeight = g_outputHeight = H;
    g_screenBuffer = static_cast<uint8_t*>(Px_AllocZeroed(size_t(W) * 4 * (H + 1) + 4));
    Plat_WindowShow(0);

    // What a script's layer command does: the picture into a new layer at (12, 9).
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "pic"), N(6, 10), S(33, "pic"), N(4, PIC_X), N(5, PIC_Y)}), 0);
    ASSERT_NE(Rec("W0/pic"), nullptr);
    ASSERT_EQ(Rec("W0/pic")->width, PIC_W);

    // The frame: composed, output, change marks emptied.
    auto frame = [&] {
        Layer_ApplyPending(g_layerRoot->firstChild);
        ASSERT_EQ(Comp_DrawWindow(&main), 0);
        ASSERT_EQ(Out_PaintWindow(&main), 0);
        ClearMarks(g_layerRoot->firstChild);
    };
    frame();
    int ox = 0, oy = 0;
    Plat_WindowGetClientOrigin(0, &ox, &oy);
    EXPECT_EQ(ScreenShows(shots, ox, oy, W, H,
                          [&](int x, int y) {
                              const bool inside = x >= PIC_X && y >= PIC_Y && x < PIC_X + PIC_W && y < PIC_Y + PIC_H;
                              return inside ? picture.At(x - PIC_X, y - PIC_Y) : 0u;
                          }),
              "");

    // The player doubles the window: the whole frame goes out again, scaled smoothly.
    Plat_WindowSetClientSize(0, 2 * W, 2 * H);
    g_clientWidth = g_outputWidth = 2 * W;
    g_clientHeight = g_outputHeight = 2 * H;
    Px_Free(g_screenBuffer);
    g_screenBuffer = static_cast<uint8_t*>(Px_AllocZeroed(size_t(2 * W) * 4 * (2 * H + 1) + 4));
    Layer_MarkDirtyChain(Node("W0/pic"));
    frame();
    rendertest::Picture composed(W, H);
    std::memcpy(composed.data(), W0()->pixels, composed.bytes.size());
    const std::vector<uint8_t> want = rendertest::SmoothReference(
        composed, 0, 0, (W - 1) * 100, (H - 1) * 100, 2 * W * 100, 2 * H * 100, g_cpuSse && g_allowSse, true);
    Plat_WindowGetClientOrigin(0, &ox, &oy);
    EXPECT_EQ(ScreenShows(shots, ox, oy, 2 * W, 2 * H, [&](int x, int y) { return Rgb(want.data(), 2 * W, x, y); }),
              "")
        << "scaled";

    Wnd_DestroyAll();
    Plat_VideoStop();
    Px_Free(g_screenBuffer);
    g_screenBuffer = nullptr;
}
