// The kept window picture: blits as StretchDIBits draws them (1:1 and nearest stretch,
// clipped), fills, content kept between presents and across a resize, and the capture.
#include "platform_fixture.h"

#include <atomic>
#include <random>
#include <thread>

namespace {

struct Picture {
    int width, height;
    std::vector<uint32_t> px; // B, G, R, A bytes in memory
};

Picture Random(int width, int height, uint32_t seed)
{
    std::mt19937 gen(seed);
    Picture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    for (auto& v : p.px) v = gen(); // random alpha too: it must not reach the window
    return p;
}

uint32_t At(const PlatFrame& f, int x, int y)
{
    const uint8_t* b = &f.bgra[(static_cast<size_t>(y) * f.width + x) * 4];
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The source column of destination offset d: the last s with s × dst <= d × src, found by
// walking rather than dividing.
int NearestSource(int d, int src, int dst)
{
    int s = 0;
    while (static_cast<int64_t>(s + 1) * dst <= static_cast<int64_t>(d) * src) ++s;
    return s;
}

// Expected surface after blits onto a black one, computed pixel by pixel.
struct Blit {
    int dx, dy, dw, dh, sx, sy, sw, sh;
};

std::vector<uint32_t> Expect(int width, int height, const Picture& pic, const Blit& b)
{
    std::vector<uint32_t> out(static_cast<size_t>(width) * height, 0xFF000000u);
    for (int y = 0; y < b.dh; ++y)
        for (int x = 0; x < b.dw; ++x) {
            int tx = b.dx + x, ty = b.dy + y;
            if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
            int sx = b.sx + NearestSource(x, b.sw, b.dw), sy = b.sy + NearestSource(y, b.sh, b.dh);
            if (sx < 0 || sy < 0 || sx >= pic.width || sy >= pic.height) continue;
            out[static_cast<size_t>(ty) * width + tx] =
                pic.px[static_cast<size_t>(sy) * pic.width + sx] | 0xFF000000u;
        }
    return out;
}

} // namespace

using Surface = PlatformTest;

TEST_F(Surface, BlitsMatchTheReferenceExactly)
{
    constexpr int W = 64, H = 48;
    Picture pic = Random(40, 30, 7);
    // clang-format off
    const Blit cases[] = {
        {0, 0, 40, 30, 0, 0, 40, 30},     // whole picture 1:1
        {5, 3, 20, 10, 8, 6, 20, 10},     // part of it, elsewhere
        {0, 0, 64, 48, 0, 0, 40, 30},     // enlarged to the surface (non-integer factor)
        {2, 2, 80, 60, 0, 0, 40, 30},     // exactly doubled, cut by the surface
        {1, 1, 13, 7, 0, 0, 40, 30},      // reduced
        {-10, -5, 40, 30, 0, 0, 40, 30},  // left and top outside the surface
        {50, 40, 40, 30, 0, 0, 40, 30},   // right and bottom outside
        {0, 0, 40, 30, 30, 20, 40, 30},   // source running past the picture
        {0, 0, 20, 20, -5, -5, 20, 20},   // source starting before it
        {3, 3, 1, 1, 39, 29, 1, 1},       // one pixel
        {0, 0, 64, 48, 17, 11, 1, 1},     // one pixel over everything (the black-out case)
    };
    // clang-format on
    ASSERT_EQ(MakeWindow(0, W, H), 0);
    Plat_CaptureStart();
    for (const Blit& b : cases) {
        SCOPED_TRACE(::testing::Message() << b.dx << "," << b.dy << " " << b.dw << "x" << b.dh << " <- "
                                          << b.sx << "," << b.sy << " " << b.sw << "x" << b.sh);
        Plat_SurfaceFill(0, 0, 0, W, H, 0);
        Plat_SurfaceBlit(0, b.dx, b.dy, b.dw, b.dh, pic.px.data(), pic.width, pic.height, b.sx, b.sy, b.sw,
                         b.sh);
        ASSERT_EQ(Plat_SurfacePresent(0), 0);
        auto frames = Plat_CaptureTake(0);
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(frames[0].width, W);
        ASSERT_EQ(frames[0].height, H);
        auto want = Expect(W, H, pic, b);
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (At(frames[0], x, y) != want[static_cast<size_t>(y) * W + x] && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y;
        EXPECT_EQ(wrong, 0);
    }
    Plat_CaptureStop();
}

TEST_F(Surface, EmptyRectanglesDrawNothing)
{
    ASSERT_EQ(MakeWindow(0, 8, 8), 0);
    Picture pic = Random(4, 4, 1);
    Plat_SurfaceFill(0, 0, 0, 8, 8, 0x123456);
    Plat_SurfaceBlit(0, 0, 0, 0, 4, pic.px.data(), 4, 4, 0, 0, 4, 4);
    Plat_SurfaceBlit(0, 0, 0, 4, -4, pic.px.data(), 4, 4, 0, 0, 4, 4);
    Plat_SurfaceBlit(0, 0, 0, 4, 4, pic.px.data(), 4, 4, 0, 0, 0, 4);
    Plat_SurfaceBlit(0, 0, 0, 4, 4, nullptr, 4, 4, 0, 0, 4, 4);
    Plat_SurfaceFill(0, 2, 2, 0, 5, 0xFFFFFF);
    PlatFrame f;
    ASSERT_EQ(Plat_SurfaceRead(0, &f), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(At(f, x, y), 0xFF123456u);
}

TEST_F(Surface, ContentIsKeptBetweenPresentsAndAcrossAResize)
{
    ASSERT_EQ(MakeWindow(3, 10, 10), 0);
    Plat_CaptureStart();
    Plat_SurfaceFill(3, 0, 0, 10, 10, 0x0000FF);
    Plat_SurfaceFill(3, -5, 8, 100, 100, 0x00FF00); // clipped to the bottom two rows
    ASSERT_EQ(Plat_SurfacePresent(3), 0);
    // A partial update leaves the rest as it was, as in a GDI window.
    Plat_SurfaceFill(3, 4, 4, 2, 2, 0xFF0000);
    ASSERT_EQ(Plat_SurfacePresent(3), 0);
    auto frames = Plat_CaptureTake(3);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(At(frames[0], 4, 4), 0xFF0000FFu);
    EXPECT_EQ(At(frames[1], 4, 4), 0xFFFF0000u);
    EXPECT_EQ(At(frames[1], 0, 0), 0xFF0000FFu);
    EXPECT_EQ(At(frames[1], 9, 9), 0xFF00FF00u);
    EXPECT_EQ(At(frames[1], 9, 7), 0xFF0000FFu);
    EXPECT_EQ(Plat_SurfacePresentCount(3), 2u);

    // Growing keeps the top-left part and adds black; shrinking cuts.
    Plat_WindowSetClientSize(3, 12, 6);
    PlatFrame f;
    ASSERT_EQ(Plat_SurfaceRead(3, &f), 0);
    EXPECT_EQ(f.width, 12);
    EXPECT_EQ(f.height, 6);
    EXPECT_EQ(At(f, 4, 4), 0xFFFF0000u);
    EXPECT_EQ(At(f, 9, 5), 0xFF0000FFu);
    EXPECT_EQ(At(f, 10, 0), 0xFF000000u);
    EXPECT_TRUE(Plat_CaptureTake(3).empty());

    // Presenting from another thread is handed to the main thread and still captured.
    std::atomic<int> result{1};
    std::thread engine([&] { result = Plat_SurfacePresent(3); });
    while (result.load() == 1) Plat_SleepMs(1);
    engine.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(Plat_CaptureTake(3).size(), 1u);
    Plat_CaptureStop();
    ASSERT_EQ(Plat_SurfacePresent(3), 0);
    EXPECT_TRUE(Plat_CaptureTake(3).empty()); // capture is off again
}

// A window's picture is opaque black until something draws on it, whatever sizes it goes
// through first, and the first drawing keeps that black around what it draws.
TEST_F(Surface, AnUndrawnWindowReadsOpaqueBlackAtEverySize)
{
    ASSERT_EQ(MakeWindow(2, 6, 4), 0);
    Plat_CaptureStart();
    for (auto [w, h] : {std::pair{6, 4}, {9, 7}, {3, 2}, {5, 5}}) {
        Plat_WindowSetClientSize(2, w, h);
        PlatFrame f;
        ASSERT_EQ(Plat_SurfaceRead(2, &f), 0);
        ASSERT_EQ(f.width, w);
        ASSERT_EQ(f.height, h);
        ASSERT_EQ(f.bgra.size(), size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(At(f, x, y), 0xFF000000u) << w << "x" << h;
    }
    ASSERT_EQ(Plat_SurfacePresent(2), 0);
    auto frames = Plat_CaptureTake(2);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bgra.size(), 5u * 5 * 4);
    EXPECT_EQ(At(frames[0], 4, 4), 0xFF000000u);
    Plat_CaptureStop();

    Plat_SurfaceFill(2, 1, 1, 2, 2, 0x00FF00);
    Plat_WindowSetClientSize(2, 7, 3);
    PlatFrame f;
    ASSERT_EQ(Plat_SurfaceRead(2, &f), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(At(f, x, y), x >= 1 && x < 3 && y >= 1 ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
}
