// The picture scalers against references computed pixel by pixel: nearest and both smooth
// scalers bit-exact over enlarging, reducing, equal sizes, one-pixel sides, rectangles in
// hundredths and rectangles reaching outside the picture, with and without the contrast
// curve, in every body; equal sizes copy; the pool's smooth scaler stays within 1 of the
// single-thread one and gives the same bytes over any number of workers; sizes the maps
// cannot hold.
#include "include/pixel_settings.h"
#include "include/scale_tables.h"
#include "layers/pixel_kernels.h"
#include "layers/pool.h"
#include "include/picture_scalers.h"
#include "tests/render/scale_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace rendertest;

namespace {

class Scale : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Px_InitKernels(); }
    void SetUp() override
    {
        keepCount_ = g_workerCount;
        keepContrast_ = g_scaleContrast;
    }
    void TearDown() override
    {
        App_StopWorkerPool();
        g_workerCount = keepCount_;
        g_scaleContrast = keepContrast_;
    }
    // 0: no pool, the jobs run on the calling thread.
    static void UseWorkers(int n)
    {
        App_StopWorkerPool();
        if (n == 0) return;
        g_workerCount = static_cast<uint8_t>(n);
        ASSERT_EQ(App_StartWorkerPool(), 0);
    }

private:
    uint8_t keepCount_ = 0, keepContrast_ = 1;
};

// A destination filled with a value the scalers never leave behind by chance.
std::vector<uint8_t> Destination(int w, int h)
{
    return std::vector<uint8_t>(size_t(w) * h * 4, 0xA5);
}

using SmoothFn = void (*)(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                          int32_t, int32_t);

struct SmoothCase {
    const char* what;
    int srcW, srcH;
    int32_t x0, y0, x1, y1, dw100, dh100;
};

// clang-format off
const SmoothCase SMOOTH_CASES[] = {
    {"equal size",                 64, 48, 0, 0, 6300, 4700, 6400, 4800},
    {"enlarged, not a whole factor", 64, 48, 0, 0, 6300, 4700, 15000, 10100},
    {"reduced",                    64, 48, 0, 0, 6300, 4700, 2300, 1700},
    {"one column of source",        1, 48, 0, 0, 0, 4700, 3000, 2000},
    {"one row of source",          64,  1, 0, 0, 6300, 0, 3000, 2000},
    {"one output pixel",           64, 48, 0, 0, 6300, 4700, 100, 100},
    {"one output column",          64, 48, 0, 0, 6300, 4700, 100, 3000},
    {"hundredths inside",          64, 48, 1050, 730, 4020, 3310, 7700, 5900},
    {"reduced from hundredths",    64, 48, 150, 250, 6300, 4700, 2000, 1500},
    {"starting before the picture", 64, 48, -550, -320, 3000, 2000, 5000, 4000},
    {"running past the picture",   64, 48, 2000, 1500, 9000, 7000, 6100, 4500},
    {"size not whole hundreds",    64, 48, 0, 0, 6300, 4700, 4150, 3075},
};
// clang-format on

TEST_F(Scale, SmoothScalersMatchTheirReferencesExactly)
{
    const Picture src64 = Picture::Random(64, 48, 11), col = Picture::Random(1, 48, 12),
                  row = Picture::Random(64, 1, 13);
    for (int contrast = 0; contrast < 2; ++contrast) {
        g_scaleContrast = static_cast<uint8_t>(contrast);
        for (const SmoothCase& c : SMOOTH_CASES) {
            const Picture& src = c.srcW == 1 ? col : c.srcH == 1 ? row : src64;
            const int W = c.dw100 / 100, H = c.dh100 / 100;
            // The single-thread scaler and the pool's job, each in its plain and SIMD bodies.
            for (int variant = 0; variant < 2 * PX_IMPL_COUNT; ++variant) {
                const bool parallel = variant % 2 == 1;
                const PxImpl level = PxImpl(variant / 2);
                if (Px_UseKernels(g_pxSet, level) != 0) continue; // not on this processor
                SCOPED_TRACE(testing::Message() << c.what << (parallel ? ", pool" : ", single") << ", level "
                                                << int(level) << (contrast ? ", curve" : ""));
                std::vector<uint8_t> dst = Destination(W, H);
                SmoothFn fn = parallel ? Out_ScaleSmoothParallel : Out_ScaleSmooth;
                fn(dst.data(), src.data(), c.x0, c.y0, c.x1, c.y1, src.w, src.h, c.dw100, c.dh100);
                ASSERT_EQ(dst,
                          SmoothReference(src, c.x0, c.y0, c.x1, c.y1, c.dw100, c.dh100, parallel, contrast));
            }
            Px_UseKernels(g_pxSet, Px_BestImpl());
        }
    }
}

TEST_F(Scale, NearestMatchesItsReferenceExactly)
{
    const Picture src = Picture::Random(64, 48, 21);
    struct Case {
        int32_t x0, y0, x1, y1, w, h;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 63, 47, 64, 48},   // equal
        {0, 0, 63, 47, 150, 101}, // enlarged
        {0, 0, 63, 47, 23, 17},   // reduced
        {10, 5, 20, 15, 33, 33},  // a part
        {-5, -3, 70, 50, 40, 30}, // reaching outside on every side
        {63, 47, 63, 47, 7, 5},   // one source pixel
        {0, 0, 63, 47, 1, 1},     // one output pixel
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.x0 << "," << c.y0 << ".." << c.x1 << "," << c.y1 << " -> " << c.w << "x" << c.h);
        std::vector<uint8_t> dst = Destination(c.w, c.h);
        Out_ScaleNearest(dst.data(), src.data(), c.x0, c.y0, c.x1, c.y1, src.w, src.h, c.w, c.h);
        ASSERT_EQ(dst, NearestReference(src, c.x0, c.y0, c.x1, c.y1, c.w, c.h));
    }
}

TEST_F(Scale, EqualSizesCopyThePictureWithEveryScaler)
{
    const Picture src = Picture::Random(97, 53, 31);
    const std::vector<uint8_t> pixels = src.Pixels();
    for (int contrast = 0; contrast < 2; ++contrast) {
        g_scaleContrast = static_cast<uint8_t>(contrast);
        for (SmoothFn fn : {Out_ScaleSmooth, Out_ScaleSmoothParallel}) {
            std::vector<uint8_t> dst = Destination(97, 53);
            fn(dst.data(), src.data(), 0, 0, 9600, 5200, 97, 53, 9700, 5300);
            EXPECT_EQ(dst, pixels);
        }
        std::vector<uint8_t> dst = Destination(97, 53);
        Out_ScaleNearest(dst.data(), src.data(), 0, 0, 96, 52, 97, 53, 97, 53);
        EXPECT_EQ(dst, pixels);
    }
}

TEST_F(Scale, PoolScalerStaysWithinOneOfTheSingleThreadOneOverAnyWorkerCount)
{
    const Picture src = Picture::Random(128, 72, 41);
    std::vector<uint8_t> single = Destination(192, 108);
    Out_ScaleSmooth(single.data(), src.data(), 0, 0, 12700, 7100, 128, 72, 19200, 10800);
    std::vector<uint8_t> first;
    int differing = 0;
    for (int workers : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(workers);
        UseWorkers(workers);
        std::vector<uint8_t> pooled = Destination(192, 108);
        Out_ScaleSmoothParallel(pooled.data(), src.data(), 0, 0, 12700, 7100, 128, 72, 19200, 10800);
        if (first.empty()) first = pooled;
        ASSERT_EQ(pooled, first); // rows never depend on how they were shared out
        for (size_t i = 0; i < single.size(); ++i) {
            ASSERT_LE(std::abs(int(pooled[i]) - int(single[i])), 1) << "byte " << i;
            differing += pooled[i] != single[i];
        }
    }
    // The two roundings do differ on a random picture: the test compares two scalers.
    EXPECT_GT(differing, 0);
}

TEST_F(Scale, NearestGivesTheSameBytesOverAnyWorkerCount)
{
    const Picture src = Picture::Random(80, 60, 42);
    std::vector<uint8_t> first;
    for (int workers : {0, 1, 3, 4}) {
        UseWorkers(workers);
        std::vector<uint8_t> dst = Destination(203, 151);
        Out_ScaleNearest(dst.data(), src.data(), -3, -2, 82, 61, 80, 60, 203, 151);
        if (first.empty()) first = dst;
        ASSERT_EQ(dst, first) << workers << " workers";
    }
}

TEST_F(Scale, ContrastCurveBendsOnlyTheColumnWeights)
{
    const Picture src = Picture::Random(8, 8, 51);
    std::vector<uint8_t> dst = Destination(19, 19);
    g_scaleContrast = 1;
    Out_ScaleSmooth(dst.data(), src.data(), 0, 0, 700, 700, 8, 8, 1900, 1900);
    ASSERT_EQ(g_contrastLutsBuilt, 1);
    EXPECT_EQ(g_contrastFactor[0], 1.25f);
    EXPECT_EQ(g_contrastFactor[1], 1.25f);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(g_contrastColLut[i], Curve(i)) << i;
        ASSERT_EQ(g_contrastRowLut[i], Curve(i)) << i;
    }
    EXPECT_EQ(g_contrastColLut[26], 0);
    EXPECT_EQ(g_contrastColLut[27], 1);
    EXPECT_EQ(g_contrastColLut[128], 128);
    EXPECT_EQ(g_contrastColLut[229], 254);
    EXPECT_EQ(g_contrastColLut[230], 255);
    // The row map holds bent weights too, but the blend recomputes the row's own: a picture
    // that changes only from row to row scales as without the curve.
    Picture stripes(8, 8);
    for (int y = 0; y <= 8; ++y)
        for (int x = 0; x < 8 * 4; ++x) stripes.bytes[size_t(y) * 32 + x] = static_cast<uint8_t>(y * 30);
    std::vector<uint8_t> bent = Destination(19, 19), straight = Destination(19, 19);
    Out_ScaleSmooth(bent.data(), stripes.data(), 0, 0, 700, 700, 8, 8, 1900, 1900);
    g_scaleContrast = 0;
    Out_ScaleSmooth(straight.data(), stripes.data(), 0, 0, 700, 700, 8, 8, 1900, 1900);
    EXPECT_EQ(bent, straight);
}

TEST_F(Scale, DestinationsTheMapsCannotHoldAndSourcesOutsideTheRectangle)
{
    const Picture src = Picture::Random(16, 16, 61);
    // Wider than the maps: cleared, nothing drawn.
    std::vector<uint8_t> wide = Destination(SCALE_MAP_CAPACITY + 1, 1);
    Out_ScaleNearest(wide.data(), src.data(), 0, 0, 15, 15, 16, 16, SCALE_MAP_CAPACITY + 1, 1);
    EXPECT_EQ(std::count(wide.begin(), wide.end(), 0), static_cast<long>(wide.size()));
    wide.assign(wide.size(), 0xA5);
    Out_ScaleSmoothParallel(wide.data(), src.data(), 0, 0, 1500, 1500, 16, 16, (SCALE_MAP_CAPACITY + 1) * 100,
                            100);
    EXPECT_EQ(std::count(wide.begin(), wide.end(), 0), static_cast<long>(wide.size()));
    // No area: untouched.
    std::vector<uint8_t> none = Destination(4, 4);
    Out_ScaleNearest(none.data(), src.data(), 0, 0, 15, 15, 16, 16, 0, 4);
    Out_ScaleSmooth(none.data(), src.data(), 0, 0, 1500, 1500, 16, 16, 99, 400);
    EXPECT_EQ(none, Destination(4, 4));
    // A rectangle wholly beside the picture: every scaler clears the destination.
    for (SmoothFn fn : {Out_ScaleSmooth, Out_ScaleSmoothParallel}) {
        std::vector<uint8_t> dst = Destination(10, 10);
        fn(dst.data(), src.data(), 2000, 0, 3000, 1500, 16, 16, 1000, 1000);
        EXPECT_EQ(std::count(dst.begin(), dst.end(), 0), 400);
    }
    std::vector<uint8_t> dst = Destination(10, 10);
    Out_ScaleNearest(dst.data(), src.data(), 0, -40, 15, -20, 16, 16, 10, 10);
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0), 400);
    // A reversed rectangle. Nearest: the first output pixel takes the corner, the wrapped
    // steps of the others point beyond the picture and are cleared; nothing outside it is
    // read.
    dst = Destination(10, 10);
    Out_ScaleNearest(dst.data(), src.data(), 12, 9, 3, 2, 16, 16, 10, 10);
    EXPECT_EQ(0, std::memcmp(dst.data(), src.data() + (9 * 16 + 12) * 4, 4));
    EXPECT_EQ(std::count(dst.begin() + 4, dst.end(), 0), 396);
    // The smooth scalers step backwards through it: the part comes out mirrored.
    for (int parallel = 0; parallel < 2; ++parallel) {
        dst = Destination(10, 10);
        (parallel ? Out_ScaleSmoothParallel : Out_ScaleSmooth)(dst.data(), src.data(), 1200, 900, 300, 200,
                                                               16, 16, 1000, 1000);
        EXPECT_EQ(dst, SmoothReference(src, 1200, 900, 300, 200, 1000, 1000, parallel, g_scaleContrast));
        EXPECT_EQ(0, std::memcmp(dst.data() + 9 * 4, src.data() + (9 * 16 + 3) * 4, 4));
    }
}

} // namespace
