// The worker pool: every job gives the same bytes over 1, 2 and 4 workers as on the calling
// thread and as its formula computed directly; inflate on both paths; posts after a fatal
// report; shutdown, restart and the worker count.
#include "foundation/err.h"
#include "foundation/memory.h"
#include "include/engine_state.h"
#include "include/pixel_settings.h"
#include "include/scale_tables.h"
#include "layers/blend.h"
#include "layers/pixel_kernels.h"
#include "layers/pool.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// A picture buffer as the engine allocates one: w x h pixels plus a spare row and 4 bytes.
struct Picture {
    int w, h;
    std::vector<uint8_t> bytes;
    Picture(int width, int height, std::mt19937& rng)
        : w(width), h(height), bytes(size_t(w) * 4 * (h + 1) + 4)
    {
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    }
    uint8_t* data() { return bytes.data(); }
};

class Pool : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Px_InitKernels();
        Blend_InitTables();
    }
    void SetUp() override { keepCount_ = g_workerCount; }
    void TearDown() override
    {
        App_StopWorkerPool();
        g_workerCount = keepCount_;
    }
    // 0: no pool, every job on the calling thread.
    static void UseWorkers(int n)
    {
        App_StopWorkerPool();
        if (n == 0) return;
        g_workerCount = static_cast<uint8_t>(n);
        ASSERT_EQ(App_StartWorkerPool(), 0);
        ASSERT_EQ(Pool_RunningWorkers(), n);
    }

private:
    uint8_t keepCount_ = 0;
};

// ---------------------------------------------------------------------------------------
// Compose jobs.

struct ComposeCase {
    int32_t code;
    int mode, opacity;
};

// The job's rows drawn directly with the routines the job must pick.
void ComposeDirect(int32_t code, const ComposeJob& c)
{
    for (int r = 0; r < c.height; ++r) {
        uint8_t* t = c.target + ((c.dstY + r) * c.targetWidth + c.dstX) * 4;
        const uint8_t* l = c.layer + ((c.srcY + r) * c.layerWidth + c.srcX) * 4;
        const uint8_t* m = c.mask + ((c.srcY + r) * c.maskWidth + c.srcX) * 4;
        const int o = std::clamp(c.opacity, 0, 256);
        const int mode = (c.blendMode < 0 || c.blendMode > 18) ? 0 : c.blendMode;
        switch (code) {
        case JOB_COMPOSE_OPAQUE: g_blendOpaque[mode * 2 + (o >> 8)](t, l, o, c.width * 4); break;
        case JOB_COMPOSE_ALPHA: g_blendAlpha[mode * 2 + (o >> 8)](t, l, o, c.width * 4); break;
        case JOB_COMPOSE_MASKED:
            g_blendMasked[mode * 2 + (o >> 8)](t, l, m, c.maskThreshold, c.maskVagueness, c.width * 4);
            break;
        case JOB_COMPOSE_MASKED_ALPHA:
            g_blendMaskedAlpha[mode](t, l, m, c.maskThreshold, c.maskVagueness, c.width * 4);
            break;
        }
    }
}

TEST_F(Pool, ComposeJobsGiveTheSameBytesOverAnyWorkerCount)
{
    std::mt19937 rng(7);
    std::vector<int32_t> keep(g_ruleRamp, g_ruleRamp + 256);
    for (int i = 0; i < 256; ++i) g_ruleRamp[i] = std::min(256, std::max(0, i * 2 - 100)); // a soft edge
    const Picture layer0(30, 20, rng), mask0(30, 20, rng), target0(64, 40, rng);
    const ComposeCase cases[] = {
        {JOB_COMPOSE_OPAQUE, BLEND_NORMAL, 256},
        {JOB_COMPOSE_OPAQUE, BLEND_NORMAL, 128},
        {JOB_COMPOSE_OPAQUE, BLEND_OVERLAY, 200},
        {JOB_COMPOSE_OPAQUE, BLEND_DIFFERENCE, 256},
        {JOB_COMPOSE_OPAQUE, 77, 256},           // mode out of range: drawn as mode 0
        {JOB_COMPOSE_OPAQUE, BLEND_SCREEN, 900}, // opacity out of range: full
        {JOB_COMPOSE_ALPHA, BLEND_NORMAL, 256},
        {JOB_COMPOSE_ALPHA, BLEND_ADD, 100},
        {JOB_COMPOSE_ALPHA, BLEND_SOFT_LIGHT, 256},
        {JOB_COMPOSE_ALPHA, BLEND_MULTIPLY, -40},
        {JOB_COMPOSE_MASKED, BLEND_NORMAL, 256},
        {JOB_COMPOSE_MASKED, BLEND_NORMAL, 60},
        {JOB_COMPOSE_MASKED, BLEND_DODGE, 256},
        {JOB_COMPOSE_MASKED_ALPHA, BLEND_NORMAL, 256},
        {JOB_COMPOSE_MASKED_ALPHA, BLEND_PIN_LIGHT, 256},
    };
    for (const ComposeCase& k : cases) {
        Picture layer = layer0, mask = mask0, want = target0;
        ComposeJob c{};
        c.layer = layer.data(), c.layerWidth = layer.w, c.mask = mask.data(), c.maskWidth = mask.w;
        c.targetWidth = want.w;
        c.srcX = 3, c.srcY = 2, c.dstX = 10, c.dstY = 5, c.width = 25, c.height = 17;
        c.blendMode = k.mode, c.opacity = k.opacity, c.maskThreshold = 100, c.maskVagueness = 64;
        c.target = want.data();
        ComposeDirect(k.code, c);
        for (int workers : {0, 1, 2, 4}) {
            UseWorkers(workers);
            Picture got = target0;
            c.target = got.data();
            Pool_Compose(k.code, c);
            ASSERT_EQ(got.bytes, want.bytes) << "job " << k.code << " mode " << k.mode << " opacity "
                                             << k.opacity << " workers " << workers;
        }
    }
    std::copy(keep.begin(), keep.end(), g_ruleRamp);
}

TEST_F(Pool, FewerRowsThanWorkersAndEmptyRectangles)
{
    std::mt19937 rng(8);
    Picture layer(8, 8, rng), target0(8, 8, rng);
    UseWorkers(4);
    for (int height : {0, 1, 3}) {
        for (int width : {0, 5}) {
            Picture got = target0, want = target0;
            ComposeJob c{};
            c.layer = layer.data(), c.layerWidth = 8, c.targetWidth = 8;
            c.width = width, c.height = height, c.blendMode = BLEND_NORMAL, c.opacity = 256;
            c.target = want.data();
            ComposeDirect(JOB_COMPOSE_OPAQUE, c);
            c.target = got.data();
            Pool_Compose(JOB_COMPOSE_OPAQUE, c);
            EXPECT_EQ(got.bytes, want.bytes) << width << "x" << height;
        }
    }
    // An unknown code does nothing, on every worker.
    Picture got = target0;
    PoolJob p{};
    p.code = 999;
    p.compose.target = got.data();
    Pool_Run(p, 0, 8);
    EXPECT_EQ(got.bytes, target0.bytes);
}

// ---------------------------------------------------------------------------------------
// Scaling jobs, with the maps built here the way the frame output builds them.

struct ScaleSetup {
    Picture src;
    int outW, outH;
    ScaleJob job{};
};

// Nearest: the source rectangle (sx0, sy0)..(sx1, sy1) onto outW x outH.
void NearestMaps(ScaleJob& j, int sx0, int sy0, int sx1, int sy1, int outW, int outH)
{
    const int colStep = ((sx1 - sx0 + 1) << 16) / outW, rowStep = ((sy1 - sy0 + 1) << 16) / outH;
    for (int i = 0; i < outW; ++i) g_scaleColMap[i] = static_cast<int32_t>((uint32_t(i) * colStep) >> 16);
    for (int r = 0; r < outH; ++r) g_scaleRowMap[r] = static_cast<int32_t>((uint32_t(r) * rowStep) >> 16);
    j.srcX = sx0, j.srcY = sy0, j.dstWidth = outW, j.colStart = 0, j.colEnd = outW;
}

// Smooth: the frame output's mapping (first and last output pixel on the first and last
// source pixel); the bilinear job takes byte offsets and lane weights, the supersampling job
// entries on the doubled grid.
void SmoothMaps(ScaleJob& j, int srcW, int srcH, int outW, int outH, bool doubled)
{
    j.srcX = 0, j.srcY = 0, j.srcY1 = (srcH - 1) * 100;
    j.dstWidth100 = outW * 100, j.dstHeight100 = outH * 100, j.colStart = 0, j.colEnd = outW;
    const int64_t ex = (srcW - 1) * 100;
    const int64_t dx = doubled ? (2 * outW * 100 - 100) : (outW * 100 - 100);
    const int columns = doubled ? 2 * outW : outW;
    for (int c = 0; c < columns; ++c) {
        const int32_t e = static_cast<int32_t>((256 * int64_t(c) * ex) / (dx ? dx : 100));
        if (doubled) {
            g_scaleColMap[c] = e;
        } else {
            g_scaleColMap[c] = (e >> 8) * 4;
            for (auto& lane : g_scaleColWeights[c]) lane = static_cast<uint16_t>(e & 255);
        }
    }
}

// The bilinear formula per output pixel, written out from the geometry.
void BilinearDirect(const ScaleJob& j, uint8_t* dst, int outW, int outH)
{
    const int64_t ey = j.srcY1 - j.srcY, dy = j.dstHeight100 - 100 ? j.dstHeight100 - 100 : 100;
    for (int r = 0; r < outH; ++r) {
        const int64_t t = ((int64_t(r) << 8) * ey) / dy;
        const int sy = static_cast<int>(t >> 8), fy = static_cast<int>(t & 255);
        for (int c = 0; c < outW; ++c) {
            const uint8_t* p = j.src + int64_t(sy) * j.srcWidth * 4 + g_scaleColMap[c];
            const uint8_t* q = p + j.srcWidth * 4;
            const int fx = g_scaleColWeights[c][0];
            for (int b = 0; b < 4; ++b) {
                const int top = p[b] * (256 - fx) + p[b + 4] * fx, bottom = q[b] * (256 - fx) + q[b + 4] * fx;
                dst[(r * outW + c) * 4 + b] =
                    uint8_t(std::min(255, (top * (256 - fy) >> 16) + (bottom * fy >> 16)));
            }
        }
    }
}

// Supersampling: four bilinear samples on the doubled grid, averaged vertical pairs first.
void SupersampleDirect(const ScaleJob& j, uint8_t* dst, int outW, int outH)
{
    const int64_t ey = j.srcY1 - j.srcY, dy = 2 * int64_t(j.dstHeight100) - 100;
    auto sample = [&](int gridRow, int gridCol, int b) {
        const int64_t t = ((int64_t(gridRow) << 8) * ey) / dy;
        const int sy = static_cast<int>(t >> 8), fy = static_cast<int>(t & 255);
        const int e = g_scaleColMap[gridCol], sx = e >> 8, fx = e & 255;
        const uint8_t* p = j.src + (int64_t(sy) * j.srcWidth + sx) * 4;
        const uint8_t* q = p + j.srcWidth * 4;
        const int top = (p[b] * (256 - fx) + p[b + 4] * fx) >> 8,
                  bottom = (q[b] * (256 - fx) + q[b + 4] * fx) >> 8;
        return (top * (256 - fy) + bottom * fy) >> 8;
    };
    auto avg = [](int x, int y) { return (x + y + 1) >> 1; };
    for (int r = 0; r < outH; ++r)
        for (int x = 0; x < outW; ++x)
            for (int b = 0; b < 4; ++b) {
                const int left = avg(sample(2 * r, 2 * x, b), sample(2 * r + 1, 2 * x, b));
                const int right = avg(sample(2 * r, 2 * x + 1, b), sample(2 * r + 1, 2 * x + 1, b));
                dst[(r * outW + x) * 4 + b] = uint8_t(avg(left, right));
            }
}

TEST_F(Pool, ScalingJobsGiveTheirFormulaOverAnyWorkerCount)
{
    std::mt19937 rng(11);
    Picture src(37, 23, rng);
    struct Size {
        int w, h;
    };
    for (Size out : {Size{50, 31}, Size{20, 9}, Size{37, 23}}) {
        // Nearest over a rectangle inside the picture, columns 3..w-3 computed, the rest cleared.
        ScaleJob j{};
        j.src = src.data(), j.srcWidth = src.w, j.srcHeight = src.h;
        NearestMaps(j, 4, 2, 30, 20, out.w, out.h);
        j.colStart = 3, j.colEnd = out.w - 3;
        std::vector<uint8_t> want(size_t(out.w) * out.h * 4, 0);
        for (int r = 0; r < out.h; ++r)
            for (int x = j.colStart; x < j.colEnd; ++x)
                std::memcpy(&want[(r * out.w + x) * 4],
                            &src.bytes[((2 + g_scaleRowMap[r]) * src.w + 4 + g_scaleColMap[x]) * 4], 4);
        for (int workers : {0, 1, 2, 4}) {
            UseWorkers(workers);
            std::vector<uint8_t> got(want.size(), 0xEE);
            j.dst = got.data();
            Pool_Scale(JOB_SCALE_NEAREST, j, 0, out.h);
            ASSERT_EQ(got, want) << "nearest " << out.w << "x" << out.h << " workers " << workers;
        }

        SmoothMaps(j, src.w, src.h, out.w, out.h, false);
        BilinearDirect(j, want.data(), out.w, out.h);
        for (int workers : {0, 1, 2, 4}) {
            UseWorkers(workers);
            std::vector<uint8_t> got(want.size(), 0xEE);
            j.dst = got.data();
            Pool_Scale(JOB_SCALE_BILINEAR, j, 0, out.h);
            ASSERT_EQ(got, want) << "bilinear " << out.w << "x" << out.h << " workers " << workers;
        }

        SmoothMaps(j, src.w, src.h, out.w, out.h, true);
        SupersampleDirect(j, want.data(), out.w, out.h);
        for (int workers : {0, 1, 2, 4}) {
            UseWorkers(workers);
            std::vector<uint8_t> got(want.size(), 0xEE);
            j.dst = got.data();
            Pool_Scale(JOB_SCALE_SUPERSAMPLE, j, 0, out.h);
            ASSERT_EQ(got, want) << "supersample " << out.w << "x" << out.h << " workers " << workers;
        }
    }
}

TEST_F(Pool, ScalingWritesOnlyItsColumnsAndNeverReadsOutsideTheSource)
{
    std::mt19937 rng(12);
    Picture src(16, 8, rng);
    UseWorkers(2);
    ScaleJob j{};
    j.src = src.data(), j.srcWidth = src.w, j.srcHeight = src.h;
    SmoothMaps(j, src.w, src.h, 24, 12, true);
    j.colStart = 5, j.colEnd = 19;
    // One row past the output's last is the caller's; the job must leave it.
    std::vector<uint8_t> out(24 * 13 * 4, 0xEE);
    j.dst = out.data();
    Pool_Scale(JOB_SCALE_SUPERSAMPLE, j, 0, 12);
    for (int r = 0; r < 12; ++r)
        for (int x = 0; x < 24; ++x)
            if (x < 5 || x >= 19) {
                ASSERT_EQ(out[(r * 24 + x) * 4], 0) << r << " " << x;
            }
    for (size_t i = 24 * 12 * 4; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);

    // A row map pointing outside the source clears the row instead of reading there.
    NearestMaps(j, 0, 0, 15, 7, 16, 8);
    g_scaleRowMap[3] = 500;
    g_scaleRowMap[4] = -9;
    std::vector<uint8_t> near(16 * 8 * 4, 0xEE);
    j.dst = near.data();
    Pool_Scale(JOB_SCALE_NEAREST, j, 0, 8);
    for (int r : {3, 4})
        for (int i = 0; i < 16 * 4; ++i) ASSERT_EQ(near[r * 64 + i], 0);
}

// ---------------------------------------------------------------------------------------
// Inflate.

struct Halves {
    std::vector<uint8_t> picture, part1, part2;
};

Halves Compress(size_t bytes, size_t split, std::mt19937& rng)
{
    Halves h;
    h.picture.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) h.picture[i] = static_cast<uint8_t>((i / 7) ^ (rng() % 3));
    for (int part = 0; part < 2; ++part) {
        const uint8_t* from = h.picture.data() + (part ? split : 0);
        const size_t n = part ? bytes - split : split;
        uLongf size = compressBound(n);
        std::vector<uint8_t>& out = part ? h.part2 : h.part1;
        out.resize(size);
        EXPECT_EQ(compress2(out.data(), &size, from, n, 6), Z_OK);
        out.resize(size);
    }
    return h;
}

InflateJob JobFor(const Halves& h, uint8_t* pixels, size_t split)
{
    InflateJob j{};
    j.pixels = pixels;
    j.part1 = h.part1.data(), j.part1Packed = h.part1.size(), j.part1Unpacked = split;
    j.part2 = h.part2.data(), j.part2Packed = h.part2.size(), j.part2Unpacked = h.picture.size() - split;
    return j;
}

TEST_F(Pool, InflateGivesTheSamePixelsOnBothPaths)
{
    std::mt19937 rng(13);
    const size_t bytes = 64 * 48 * 4, split = 64 * 20 * 4;
    Halves h = Compress(bytes, split, rng);
    for (int workers : {0, 1, 2, 4}) {
        UseWorkers(workers);
        std::vector<uint8_t> pixels(bytes + 64 * 4 + 4, 0);
        InflateJob j = JobFor(h, pixels.data(), split);
        ASSERT_EQ(Pool_Inflate(j), 0) << workers;
        EXPECT_EQ(j.status[0], Z_OK);
        EXPECT_EQ(j.status[1], Z_OK);
        EXPECT_EQ(j.produced[0], split);
        EXPECT_EQ(j.produced[1], bytes - split);
        EXPECT_TRUE(std::equal(h.picture.begin(), h.picture.end(), pixels.begin())) << workers;
    }
}

TEST_F(Pool, ADamagedHalfFailsOnBothPathsAndTheOtherHalfStillInflates)
{
    std::mt19937 rng(14);
    const size_t bytes = 32 * 32 * 4, split = bytes / 2;
    Halves h = Compress(bytes, split, rng);
    h.part2[h.part2.size() / 2] ^= 0x55;
    h.part2.resize(h.part2.size() - 3);
    for (int workers : {0, 2}) {
        UseWorkers(workers);
        std::vector<uint8_t> pixels(bytes + 32 * 4 + 4, 0);
        InflateJob j = JobFor(h, pixels.data(), split);
        EXPECT_EQ(Pool_Inflate(j), -1);
        EXPECT_EQ(j.status[0], Z_OK);
        EXPECT_NE(j.status[1], Z_OK);
        EXPECT_TRUE(std::equal(h.picture.begin(), h.picture.begin() + split, pixels.begin()));
        // Nothing is written past the declared size, even by a stream that claims more.
        EXPECT_TRUE(std::all_of(pixels.begin() + bytes, pixels.end(), [](uint8_t b) { return b == 0; }));
    }
    // A part that inflates to more than its room is refused, not written past it.
    UseWorkers(2);
    std::vector<uint8_t> pixels(bytes + 32 * 4 + 4, 0);
    const Halves sound = Compress(bytes, split, rng);
    InflateJob j = JobFor(sound, pixels.data(), split);
    j.part1Unpacked = split - 100;
    EXPECT_EQ(Pool_Inflate(j), -1);
    EXPECT_EQ(j.status[0], Z_BUF_ERROR);
    EXPECT_EQ(j.status[1], Z_OK);
}

// ---------------------------------------------------------------------------------------
// Lifecycle.

// Posts a one-row compose and waits at most a few seconds for it. A post that never
// returns is left behind on its own thread, so the test fails instead of hanging.
bool PostReturns()
{
    static uint8_t target[64], layer[64];
    ComposeJob c{};
    c.target = target, c.targetWidth = 16, c.layer = layer, c.layerWidth = 16;
    c.width = 16, c.height = 1, c.opacity = 256;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread poster([c, done] {
        Pool_Compose(JOB_COMPOSE_OPAQUE, c);
        done->set_value();
    });
    const bool ready = returned.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (ready)
        poster.join();
    else
        poster.detach();
    return ready;
}

TEST_F(Pool, AFatalReportBetweenTwoPostsDoesNotHangTheNextPost)
{
    qvtest::ReportCapture capture;
    UseWorkers(2);
    ASSERT_TRUE(PostReturns());
    Err_Report(ERR_NO_MEMORY, 1);
    ASSERT_EQ(g_stopFlag, 1);
    EXPECT_TRUE(PostReturns());
    EXPECT_TRUE(PostReturns());
    EXPECT_EQ(Pool_RunningWorkers(), 2);
    g_stopFlag = 0;
}

int ThreadsOfThisProcess()
{
    int n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST_F(Pool, ShutdownJoinsEveryWorkerAndTheNextStartBeginsAfresh)
{
    UseWorkers(1); // a sanitizer starts a thread of its own at the first thread: before counting
    App_StopWorkerPool();
    const int before = ThreadsOfThisProcess();
    UseWorkers(4);
    EXPECT_EQ(ThreadsOfThisProcess(), before + 4);
    App_StopWorkerPool();
    EXPECT_EQ(Pool_RunningWorkers(), 0);
    EXPECT_EQ(ThreadsOfThisProcess(), before);
    App_StopWorkerPool();       // a second stop is harmless
    EXPECT_TRUE(PostReturns()); // without workers the post runs on the calling thread

    UseWorkers(3);
    EXPECT_EQ(App_StartWorkerPool(), 0); // already running: nothing more is started
    EXPECT_EQ(ThreadsOfThisProcess(), before + 3);
    EXPECT_TRUE(PostReturns());
}

// A pool put off at start-up starts no thread until it is first used; the post that starts
// it (a compose or an inflate, whose job records the start resets) still gives the right
// bytes, and a pool stopped before any use never starts.
TEST_F(Pool, ADeferredPoolStartsItsWorkersAtTheFirstUse)
{
    UseWorkers(1); // a sanitizer starts a thread of its own at the first thread: before counting
    App_StopWorkerPool();
    const int before = ThreadsOfThisProcess();
    g_workerCount = 3;

    App_DeferWorkerPool();
    EXPECT_EQ(ThreadsOfThisProcess(), before);
    std::mt19937 rng(29);
    const size_t bytes = 32 * 24 * 4, split = 32 * 10 * 4;
    Halves h = Compress(bytes, split, rng);
    std::vector<uint8_t> pixels(bytes + 32 * 4 + 4, 0);
    InflateJob j = JobFor(h, pixels.data(), split);
    ASSERT_EQ(Pool_Inflate(j), 0);
    EXPECT_TRUE(std::equal(h.picture.begin(), h.picture.end(), pixels.begin()));
    EXPECT_EQ(ThreadsOfThisProcess(), before + 3);
    App_StopWorkerPool();
    EXPECT_EQ(ThreadsOfThisProcess(), before);

    std::vector<uint8_t> target(16 * 4 * 9 + 4, 0), layer(16 * 4 * 9 + 4);
    for (auto& b : layer) b = static_cast<uint8_t>(rng());
    ComposeJob c{};
    c.target = target.data(), c.targetWidth = 16, c.layer = layer.data(), c.layerWidth = 16;
    c.width = 16, c.height = 8, c.opacity = 256;
    std::vector<uint8_t> expected = target;
    c.target = expected.data();
    App_StopWorkerPool(); // the bytes of the calling thread alone
    Pool_Compose(JOB_COMPOSE_OPAQUE, c);
    App_DeferWorkerPool();
    c.target = target.data();
    Pool_Compose(JOB_COMPOSE_OPAQUE, c);
    EXPECT_EQ(target, expected);
    EXPECT_EQ(Pool_RunningWorkers(), 3);
    App_StopWorkerPool();

    App_DeferWorkerPool();
    App_StopWorkerPool();
    EXPECT_TRUE(PostReturns());
    EXPECT_EQ(Pool_RunningWorkers(), 0);
    EXPECT_EQ(ThreadsOfThisProcess(), before);
}

// Decisions of the pool, pinned. The posting thread runs share 0 itself rather than only
// waiting: one hand-over fewer per post, and a single worker wakes no thread at all. The
// workers get no processor of their own (no such hint exists here, and pinning them would
// stop the scheduler from moving one off a busy core): each keeps the process's affinity.
TEST_F(Pool, ThePosterRunsShareZeroAndNoWorkerIsPinnedToAProcessor)
{
    struct Seen {
        std::thread::id thread;
        cpu_set_t affinity;
        int32_t first = -1, end = -1;
    };
    static Seen seen[4];
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
    UseWorkers(4);
    DeviceRowsJob job{};
    job.rows = [](const void*, int32_t first, int32_t end, int32_t worker) {
        Seen& s = seen[worker];
        s.thread = std::this_thread::get_id();
        sched_getaffinity(0, sizeof s.affinity, &s.affinity);
        s.first = first;
        s.end = end;
    };
    Pool_DeviceRows(job, 0, 40);
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
    for (int w = 0; w < 4; ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(seen[w].first, 10 * w);
        EXPECT_EQ(seen[w].end, 10 * w + 10);
        if (w > 0) {
            EXPECT_NE(seen[w].thread, std::this_thread::get_id());
        }
        EXPECT_TRUE(CPU_EQUAL(&seen[w].affinity, &process));
    }
}

TEST_F(Pool, WorkerCount)
{
    const uint8_t keepMax = g_maxWorkers, keepMin = g_minWorkers;
    EXPECT_EQ(Pool_WorkerCountFor(1), 1);
    EXPECT_EQ(Pool_WorkerCountFor(2), 2);
    EXPECT_EQ(Pool_WorkerCountFor(16), 4);
    EXPECT_EQ(Pool_WorkerCountFor(0), 1);
    g_maxWorkers = 1; // the settings file's single-worker switch
    EXPECT_EQ(Pool_WorkerCountFor(8), 1);
    g_maxWorkers = keepMax, g_minWorkers = keepMin;

    App_StopWorkerPool();
    g_workerCount = 0; // not set by the start-up: worked out from the processors
    ASSERT_EQ(App_StartWorkerPool(), 0);
    EXPECT_EQ(Pool_RunningWorkers(),
              Pool_WorkerCountFor(static_cast<int>(std::thread::hardware_concurrency())));
    EXPECT_EQ(g_workerCount, Pool_RunningWorkers());
}

} // namespace
