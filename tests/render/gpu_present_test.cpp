// The main window's frame through the device: the sharp filter at the picture's own size is
// an exact copy; both filters against a reference worked out from their formulas in double
// precision; the GPU and the CPU output of the same frames have the same geometry in every
// display mode and pixels within a small difference on smooth pictures; the back buffer
// follows the client area; a movie keeps the texture current without drawing; a failed
// output falls back to the CPU for good.
#include "include/engine_state.h"
#include "tests/render/gpu_fixture.h"
#include "tests/support/testing.h"

#include <cmath>
#include <cstdio>

using namespace rendertest;

namespace {

using GpuPresent = GpuOutputTest;

const char* U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// The picture a filter makes of `p` on a cw x ch back buffer, with the quad at (l, t) of
// size qw x qh covering a tw x th frame texture whose top-left corner holds the picture:
// worked out per pixel from the filters' formulas, in double precision.
std::vector<uint8_t> FilterReference(const Picture& p, bool sharp, int tw, int th, double l, double t, double qw,
                                     double qh, int cw, int ch)
{
    auto texel = [&](double u, double v, int c) -> double {
        const int x = std::clamp(int(std::floor(u * tw)), 0, tw - 1), y = std::clamp(int(std::floor(v * th)), 0, th - 1);
        if (x >= p.w || y >= p.h) return 0; // the texture beyond the picture
        return p.data()[(size_t(y) * p.w + x) * 4 + c] / 255.0;
    };
    auto snap = [](double v) { return std::round(double(float(v)) * 256) / 256; };
    const double x0 = snap(l), x1 = snap(l + qw), y0 = snap(t), y1 = snap(t + qh);
    const double u0 = -0.00001, u1 = 0.99999;
    std::vector<uint8_t> out(size_t(cw) * ch * 4, 0);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
            const double u = u0 + (x - x0) * (u1 - u0) / (x1 - x0), v = u0 + (y - y0) * (u1 - u0) / (y1 - y0);
            const double du = 1.0 / tw, dv = 1.0 / th;
            const double fx = u * tw - std::floor(u * tw), fy = v * th - std::floor(v * th);
            for (int c = 0; c < 4; ++c) {
                double value;
                if (sharp) {
                    const double wx = std::clamp((fx - 0.5) * 1.25 + 0.5, 0.0, 1.0);
                    const double wy = std::clamp((fy - 0.5) * 1.25 + 0.5, 0.0, 1.0);
                    const double top = texel(u, v, c) * (1 - wx) + texel(u + du, v, c) * wx;
                    const double bottom = texel(u, v + dv, c) * (1 - wx) + texel(u + du, v + dv, c) * wx;
                    value = top * (1 - wy) + bottom * wy;
                } else {
                    auto weights = [](double f, double w[4]) {
                        w[0] = -f + 2 * f * f - f * f * f;
                        w[1] = 1 - 2 * f * f + f * f * f;
                        w[2] = f + f * f - f * f * f;
                        w[3] = -f * f + f * f * f;
                    };
                    double wx[4], wy[4];
                    weights(u * tw - 1 - std::floor(u * tw - 1), wx); // frac of (u - 1/W) * W
                    weights(v * th - 1 - std::floor(v * th - 1), wy);
                    value = 0;
                    for (int r = 0; r < 4; ++r)
                        for (int k = 0; k < 4; ++k) value += wy[r] * wx[k] * texel(u + (k - 1) * du, v + (r - 1) * dv, c);
                }
                out[(size_t(y) * cw + x) * 4 + c] = uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255));
            }
        }
    return out;
}

// The window's picture without its alpha bytes (a window is opaque).
std::vector<uint8_t> Colours(std::vector<uint8_t> bgra)
{
    for (size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
    return bgra;
}

TEST_F(GpuPresent, TheSharpFilterAtThePicturesOwnSizeIsAnExactCopy)
{
    Root root(64, 48, 21);
    WindowRecord* w = Open(0, 64, 48, 64, 48, &root);
    Display(64, 48, 64, 48);
    BringUp(OUT_FILTER_SHARP);
    Canvas want(64, 48);
    want.Place(root.picture.data(), 64, 48, 0, 0);
    Out_PaintWindow(w);
    EXPECT_TRUE(OneFrameShowing(0, want));
    EXPECT_EQ(g_gpuPresent, 1);
    // The same frame again gives the same bytes.
    Out_PaintWindow(w);
    EXPECT_TRUE(OneFrameShowing(0, want));
}

TEST_F(GpuPresent, BothFiltersFollowTheirFormulas)
{
    // An 80 x 60 picture enlarged into a 150 x 100 client, full screen, fitted to the height;
    // the frame texture is 256 x 256.
    for (uint8_t filter : {OUT_FILTER_SHARP, OUT_FILTER_BICUBIC}) {
        SCOPED_TRACE(int(filter));
        Root root(80, 60, 22);
        WindowRecord* w = Open(0, 80, 60, 150, 100, &root);
        g_fullScreen = 1;
        g_outputMode = OUTPUT_FIT_HEIGHT;
        Display(133, 100, 150, 100);
        BringUp(filter);
        Out_PaintWindow(w);
        const std::vector<PlatFrame> frames = Frames(0);
        ASSERT_EQ(frames.size(), 1u);
        const double scale = 100.0 / 60;
        const std::vector<uint8_t> want = FilterReference(root.picture, filter == OUT_FILTER_SHARP, 256, 256,
                                                          (150 - 80 * 100 / 60) * 0.5, 0, 256 * scale, 256 * scale, 150, 100);
        EXPECT_LE(MaxDifference(Colours(frames[0].bgra), Colours(want)), 1);
        D3d_ReleaseAll();
        Wnd_DestroyAll();
        ASSERT_EQ(Wnd_AllocRecords(), 0);
    }
}

// The largest difference of a channel between two neighbouring pixels.
int NeighbourStep(const Picture& p)
{
    int most = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int k = 0; k < 3; ++k) {
                const int v = p.data()[(size_t(y) * p.w + x) * 4 + k];
                if (x + 1 < p.w) most = std::max(most, std::abs(v - p.data()[(size_t(y) * p.w + x + 1) * 4 + k]));
                if (y + 1 < p.h) most = std::max(most, std::abs(v - p.data()[(size_t(y + 1) * p.w + x) * 4 + k]));
            }
    return most;
}

// Where a window's picture lies: the bounding box of its pixels that are not black.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box PictureBox(const PlatFrame& f)
{
    Box b;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const uint8_t* p = &f.bgra[(size_t(y) * f.width + x) * 4];
            if (p[0] | p[1] | p[2]) b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
        }
    return b;
}

TEST_F(GpuPresent, GpuAndCpuOutputShareTheirGeometryAndDifferLittleOnSmoothPictures)
{
    struct Case {
        const char* what;
        uint8_t fullScreen, outputMode, aspect;
        int clientW, clientH, outW, outH;
    };
    // clang-format off
    const Case cases[] = {
        {"windowed, the picture's size",  0, OUTPUT_UNSCALED,   ASPECT_FIT,     160, 120, 160, 120},
        {"full screen, unscaled",         1, OUTPUT_UNSCALED,   ASPECT_FIT,     240, 150, 160, 120},
        {"full screen, fit width",        1, OUTPUT_FIT_WIDTH,  ASPECT_FIT,     320, 260, 320, 240},
        {"full screen, fit height",       1, OUTPUT_FIT_HEIGHT, ASPECT_FIT,     300, 180, 240, 180},
        {"maximised, stretched",          0, OUTPUT_STRETCH,    ASPECT_STRETCH, 280, 150, 280, 150},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (uint8_t filter : {OUT_FILTER_SHARP, OUT_FILTER_BICUBIC}) {
            SCOPED_TRACE(testing::Message() << c.what << (filter == OUT_FILTER_SHARP ? ", sharp" : ", cubic"));
            Root root(160, 120, 0);
            root.picture = SmoothPicture(160, 120, 3);
            root.record.pixels = root.picture.data();
            WindowRecord* w = Open(0, 160, 120, c.clientW, c.clientH, &root);
            g_fullScreen = c.fullScreen;
            g_maximized = c.fullScreen ? 0 : (c.clientW != 160);
            g_outputMode = c.outputMode;
            g_aspectMode = c.aspect;
            Display(c.outW, c.outH, c.clientW, c.clientH);
            // The CPU's frame: the smooth scaler.
            Out_PaintWindow(w);
            const std::vector<PlatFrame> cpu = Frames(0);
            const int32_t cpuOffX = g_outputOffsetX, cpuOffY = g_outputOffsetY;
            // The GPU's frame of the same picture.
            BringUp(filter);
            root.record.dirty = 1;
            Out_PaintWindow(w);
            const std::vector<PlatFrame> gpu = Frames(0);
            ASSERT_EQ(cpu.size(), 1u);
            ASSERT_EQ(gpu.size(), 1u);
            EXPECT_EQ(g_gpuPresent, 1);
            EXPECT_EQ(g_outputOffsetX, cpuOffX);
            EXPECT_EQ(g_outputOffsetY, cpuOffY);
            // The same rectangle: the cubic filter's reach past the picture's last column and
            // row (into the texture's transparent rest) may lighten one more pixel there.
            const Box a = PictureBox(cpu[0]), b = PictureBox(gpu[0]);
            const int reach = filter == OUT_FILTER_SHARP ? 0 : 1;
            EXPECT_EQ(a.x0, b.x0);
            EXPECT_EQ(a.y0, b.y0);
            EXPECT_EQ(a.x1 - a.x0 + 1, c.outW);
            EXPECT_EQ(a.y1 - a.y0 + 1, c.outH);
            EXPECT_LE(b.x1 - a.x1, reach);
            EXPECT_LE(b.y1 - a.y1, reach);
            EXPECT_GE(b.x1, a.x1);
            EXPECT_GE(b.y1, a.y1);
            // Inside, away from the right and lower edges where the filters mix in the
            // texture's black rest, the two differ by less than one step between neighbouring
            // pixels of the picture.
            int most = 0;
            for (int y = a.y0; y <= a.y1 - 6; ++y)
                for (int x = a.x0; x <= a.x1 - 6; ++x)
                    for (int k = 0; k < 3; ++k) {
                        const size_t at = (size_t(y) * c.clientW + x) * 4 + k;
                        most = std::max(most, std::abs(int(cpu[0].bgra[at]) - int(gpu[0].bgra[at])));
                    }
            const int step = NeighbourStep(root.picture);
            EXPECT_LE(most, step);
            std::printf("GPU beside CPU, %s, %s: offset %d,%d beside %d,%d; picture %dx%d beside %dx%d; "
                        "largest difference %d, allowed %d (the picture's neighbour step)\n",
                        c.what, filter == OUT_FILTER_SHARP ? "sharp" : "cubic", g_outputOffsetX, g_outputOffsetY,
                        cpuOffX, cpuOffY, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1, a.x1 - a.x0 + 1, a.y1 - a.y0 + 1, most,
                        step);
            D3d_ReleaseAll();
            g_gpuPresent = 0;
            Wnd_DestroyAll();
            ASSERT_EQ(Wnd_AllocRecords(), 0);
        }
    }
}

TEST_F(GpuPresent, APictureWiderThanTheLoadedFrameTextureIsShownWhole)
{
    // The project loader stops the frame texture at 4096; a 4100-wide picture gets 8192. It
    // is shown at a quarter of its size, where the sharp filter takes every fourth texel.
    Root root(4100, 16, 25);
    WindowRecord* w = Open(0, 4100, 16, 1025, 4, &root);
    Display(1025, 4, 1025, 4);
    BringUp(OUT_FILTER_SHARP);
    EXPECT_EQ(g_frameTexWidth, 4096);
    Out_PaintWindow(w);
    EXPECT_EQ(g_frameTexWidth, 8192);
    EXPECT_EQ(g_gpuPresent, 1);
    std::vector<uint8_t> quarter(size_t(1025) * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 1025; ++x)
            std::memcpy(&quarter[(size_t(y) * 1025 + x) * 4], root.picture.data() + (size_t(4 * y) * 4100 + 4 * x) * 4, 4);
    Canvas want(1025, 4);
    want.Place(quarter, 1025, 4, 0, 0);
    EXPECT_TRUE(OneFrameShowing(0, want));
}

// A game at 320 x 240 that changed its logical size to 640 x 480 and kept its picture: the
// picture fills the output as the CPU output scales it, not unscaled in a corner. When the
// picture takes the new size, the frame texture and its upload surface follow it.
TEST_F(GpuPresent, ThePictureFillsTheOutputWhateverTheLogicalSize)
{
    Root root(320, 240, 26);
    WindowRecord* w = Open(0, 640, 480, 640, 480, &root);
    Display(640, 480, 640, 480);
    BringUp(OUT_FILTER_SHARP);
    Out_PaintWindow(w);
    EXPECT_EQ(g_frameTexWidth, 512);
    EXPECT_EQ(g_frameTexHeight, 256);
    std::vector<PlatFrame> frames = Frames(0);
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<uint8_t> want = FilterReference(root.picture, true, 512, 256, 0, 0, 1024, 512, 640, 480);
    EXPECT_LE(MaxDifference(Colours(frames[0].bgra), Colours(want)), 1);

    Root big(640, 480, 27);
    big.record.windowRoot = 1;
    w->layerNode = &big.node;
    Out_PaintWindow(w);
    EXPECT_EQ(g_frameTexWidth, 1024);
    EXPECT_EQ(g_frameTexHeight, 512);
    Canvas whole(640, 480);
    whole.Place(big.picture.data(), 640, 480, 0, 0);
    EXPECT_TRUE(OneFrameShowing(0, whole));
    // And back to the small picture.
    w->layerNode = &root.node;
    Out_PaintWindow(w);
    EXPECT_EQ(g_frameTexWidth, 512);
    frames = Frames(0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_LE(MaxDifference(Colours(frames[0].bgra), Colours(want)), 1);
    EXPECT_EQ(g_gpuPresent, 1);
}

TEST_F(GpuPresent, AMovieKeepsTheTextureCurrentWithoutDrawing)
{
    Root root(64, 48, 23);
    WindowRecord* w = Open(0, 64, 48, 64, 48, &root);
    Display(64, 48, 64, 48);
    BringUp(OUT_FILTER_SHARP);
    g_moviePlaying = 1;
    Out_PaintWindow(w);
    EXPECT_TRUE(Frames(0).empty());
    ASSERT_NE(g_d3d.frameLevel, nullptr);
    EXPECT_EQ(std::memcmp(g_d3d.frameLevel->bits, root.picture.data(), 64 * 4), 0);
    g_moviePlaying = 0;
    Out_PaintWindow(w);
    Canvas want(64, 48);
    want.Place(root.picture.data(), 64, 48, 0, 0);
    EXPECT_TRUE(OneFrameShowing(0, want));
}

TEST_F(GpuPresent, ARootPictureOfAnotherSizeIsReadByItsOwnRows)
{
    // The window's logical size is 64 x 48, its root picture only 40 x 30: the upload takes
    // the picture's rows as they are and nothing beyond them, and the picture fills the
    // output as the CPU output scales it.
    Root root(40, 30, 24);
    WindowRecord* w = Open(0, 64, 48, 64, 48, &root);
    Display(64, 48, 64, 48);
    BringUp(OUT_FILTER_SHARP);
    Out_PaintWindow(w);
    const std::vector<PlatFrame> frames = Frames(0);
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<uint8_t> want =
        FilterReference(root.picture, true, 256, 256, 0, 0, 256 * 64 / 40.0, 256 * 48 / 30.0, 64, 48);
    EXPECT_LE(MaxDifference(Colours(frames[0].bgra), Colours(want)), 1);
}

TEST_F(GpuPresent, AFailedOutputFallsBackToTheCpuForGood)
{
    qvtest::ReportCapture capture;
    Root root(80, 60, 9);
    WindowRecord* w = Open(0, 80, 60, 192, 108, &root);
    g_fullScreen = 1;
    g_aspectMode = ASPECT_FIT;
    g_outputMode = OUTPUT_FIT_HEIGHT;
    Display(144, 108, 192, 108);
    BringUp(OUT_FILTER_BICUBIC);
    g_cpuScaling = 0;
    Sdev_FailCall(SDEV_CALL_DRAW, 0);
    Out_PaintWindow(w);
    ASSERT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(capture.boxes()[0].caption, "");
    EXPECT_EQ(capture.boxes()[0].text, U8(u8"GPU描画が出来ませんでした。CPU描画に移行します。"));
    EXPECT_EQ(g_gpuPresent, 0);
    EXPECT_EQ(g_gpuFilterLevel, 0);
    EXPECT_EQ(g_cpuScaling, 1);
    EXPECT_EQ(Sdev_LiveDevices(), 0); // nothing of the device is kept for the rest of the run
    // The frame that failed still reaches the window, through the smooth scaler now: a
    // picture that does not change again would otherwise never be seen.
    Canvas want(192, 108);
    want.Place(SmoothReference(root.picture, 0, 0, 7900, 5900, 14400, 10800, true, true), 144, 108, 24, 0);
    EXPECT_TRUE(OneFrameShowing(0, want));
    Out_PaintWindow(w);
    EXPECT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(Frames(0).size(), 1u);
}

} // namespace
