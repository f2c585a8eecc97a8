// Pixel kernels against pixman and memcpy, measured in the same run on the same buffers, in
// pixels per second: copy, alpha blend, add, multiply, screen, lighten and darken on one
// 1280-pixel row (in cache) and on 1280 x 720 frames (rotating through several frame pairs,
// so the data comes from beyond the core's own caches). pixman works on premultiplied
// colour, so only the speeds compare. Also the worker pool: a frame of alpha blend split
// over 1, 2 and 4 workers, and the cost of one post (a one-row job) on every worker.
//
// Also SSE code run right after an AVX2 row: an AVX2 routine that returned with the YMM upper
// halves dirty would slow every legacy SSE instruction after it (pixman's bilinear scale, the
// SSE2 level of the rule blend) until the next vzeroupper; each is timed alone, after one
// AVX2 down-blend row, and after a lone 256-bit instruction that leaves the upper halves
// dirty (what a routine without vzeroupper would leave, so that the run shows the cost the
// row avoids on this machine) in the same run.
//
// A table at the end puts every figure beside its references. Runs take about ten seconds;
// on a busy machine --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// gives steadier figures (the table then shows the medians).
#include "include/pixel_settings.h"
#include "layers/blend.h"
#include "layers/pixel_kernels.h"
#include "layers/pool.h"
#include "layers/px_scale.h"

#include "foundation/memory.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int WIDTH = 1280, HEIGHT = 720, FRAME_PAIRS = 4;
constexpr double MIN_TIME = 0.1;

// One destination and one source picture of w x h pixels, with pixman images over them.
struct Pair {
    int w, h;
    uint8_t* dst;
    uint8_t* src;
    pixman_image_t* dstImage;
    pixman_image_t* srcImage;
    Pair(int width, int height, std::mt19937& rng) : w(width), h(height)
    {
        const size_t bytes = size_t(w) * h * 4;
        dst = static_cast<uint8_t*>(Px_AllocZeroed(bytes));
        src = static_cast<uint8_t*>(Px_AllocZeroed(bytes));
        for (size_t i = 0; i < bytes; ++i)
            dst[i] = static_cast<uint8_t>(rng()), src[i] = static_cast<uint8_t>(rng());
        dstImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(dst), w * 4);
        srcImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(src), w * 4);
    }
};

struct Kernel {
    const char* name;
    void (*PxKernels::*ours)(uint8_t*, const uint8_t*, int32_t);
    pixman_op_t op;
};

const Kernel kKernels[] = {
    {"Copy", &PxKernels::copy, PIXMAN_OP_SRC},        {"AlphaBlend", &PxKernels::alphaBlend, PIXMAN_OP_OVER},
    {"Add", &PxKernels::addSat, PIXMAN_OP_ADD},       {"Multiply", &PxKernels::multiply, PIXMAN_OP_MULTIPLY},
    {"Screen", &PxKernels::screen, PIXMAN_OP_SCREEN}, {"Lighten", &PxKernels::lighten, PIXMAN_OP_LIGHTEN},
    {"Darken", &PxKernels::darken, PIXMAN_OP_DARKEN},
};

std::vector<Pair>& Rows()
{
    static std::vector<Pair> rows = [] {
        std::mt19937 rng(1);
        return std::vector<Pair>{Pair(WIDTH, 1, rng)};
    }();
    return rows;
}

std::vector<Pair>& Frames()
{
    static std::vector<Pair> frames = [] {
        std::mt19937 rng(2);
        std::vector<Pair> v;
        for (int i = 0; i < FRAME_PAIRS; ++i) v.emplace_back(WIDTH, HEIGHT, rng);
        return v;
    }();
    return frames;
}

void Ours(benchmark::State& state, std::vector<Pair>& pairs, const PxKernels* table, const Kernel& k)
{
    size_t next = 0;
    for (auto _ : state) {
        Pair& p = pairs[next++ % pairs.size()];
        for (int y = 0; y < p.h; ++y) (table->*k.ours)(p.dst + y * p.w * 4, p.src + y * p.w * 4, p.w * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pairs[0].w * pairs[0].h);
}

void Pixman(benchmark::State& state, std::vector<Pair>& pairs, pixman_op_t op)
{
    size_t next = 0;
    for (auto _ : state) {
        Pair& p = pairs[next++ % pairs.size()];
        pixman_image_composite32(op, p.srcImage, nullptr, p.dstImage, 0, 0, 0, 0, 0, 0, p.w, p.h);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pairs[0].w * pairs[0].h);
}

void Memcpy(benchmark::State& state, std::vector<Pair>& pairs)
{
    size_t next = 0;
    for (auto _ : state) {
        Pair& p = pairs[next++ % pairs.size()];
        std::memcpy(p.dst, p.src, size_t(p.w) * p.h * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pairs[0].w * pairs[0].h);
}

// A frame of alpha blend as the compositor draws a full-screen layer with alpha.
void PoolFrame(benchmark::State& state, int workers)
{
    App_StopWorkerPool();
    g_workerCount = static_cast<uint8_t>(workers);
    App_StartWorkerPool();
    std::vector<Pair>& frames = Frames();
    size_t next = 0;
    for (auto _ : state) {
        Pair& p = frames[next++ % frames.size()];
        ComposeJob c{};
        c.target = p.dst, c.targetWidth = p.w, c.layer = p.src, c.layerWidth = p.w;
        c.width = p.w, c.height = p.h, c.blendMode = BLEND_NORMAL, c.opacity = 256;
        Pool_Compose(JOB_COMPOSE_ALPHA, c);
    }
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
    App_StopWorkerPool();
}

// One post of a one-row job to every worker and the wait for all of them: what a small
// sprite costs beyond its pixels.
void PoolRoundTrip(benchmark::State& state, int workers)
{
    App_StopWorkerPool();
    g_workerCount = static_cast<uint8_t>(workers);
    App_StartWorkerPool();
    Pair& p = Rows()[0];
    ComposeJob c{};
    c.target = p.dst, c.targetWidth = p.w, c.layer = p.src, c.layerWidth = p.w;
    c.width = 64, c.height = 1, c.blendMode = BLEND_NORMAL, c.opacity = 256;
    for (auto _ : state) Pool_Compose(JOB_COMPOSE_ALPHA, c);
    state.SetItemsProcessed(state.iterations());
    App_StopWorkerPool();
}

// ---- SSE code after an AVX2 row.

// One row of the scalers' AVX2 down-blend, 33 channels: a whole vector and a remainder that
// its SSE2 body finishes.
void Avx2Row()
{
    alignas(32) static uint16_t top[33], bottom[33];
    alignas(32) static uint8_t out[33];
    Px_ScaleDownShift(out, top, bottom, 100, 33);
    benchmark::DoNotOptimize(out);
}

// What runs before each frame.
enum class Lead { CLEAR, AVX2_ROW, DIRTY };

// "Alone" is measured with clear upper halves whatever ran before it; "dirty" writes a YMM
// register and returns without clearing them.
void Before(Lead lead)
{
    if (lead == Lead::AVX2_ROW)
        Avx2Row();
    else if (lead == Lead::CLEAR)
        __asm__ volatile("vzeroupper");
    else
        __asm__ volatile("vpcmpeqd %%ymm15, %%ymm15, %%ymm15" ::: "xmm15");
}

const char* LeadName(Lead lead)
{
    return lead == Lead::CLEAR      ? "/alone"
           : lead == Lead::AVX2_ROW ? "/after_avx2_row"
                                    : "/after_dirty_upper_halves";
}

// pixman's bilinear scale of a 1920 x 1080 picture to 1280 x 720.
void PixmanBilinear(benchmark::State& state, Lead lead)
{
    constexpr int BIG_W = 1920, BIG_H = 1080;
    static std::vector<uint32_t> big(size_t(BIG_W) * BIG_H, 0x80402010u), small(size_t(WIDTH) * HEIGHT);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, BIG_W, BIG_H, big.data(), BIG_W * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, WIDTH, HEIGHT, small.data(), WIDTH * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(BIG_W) / WIDTH),
                                pixman_double_to_fixed(double(BIG_H) / HEIGHT));
    pixman_image_set_transform(src, &t);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        Before(lead);
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, WIDTH, HEIGHT);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// The SSE2 level of the rule blend over a frame, with a soft edge (the vector formula).
void RuleSse2(benchmark::State& state, Lead lead)
{
    const PxKernels* t = Px_KernelTable(PX_SET_SSE, PX_IMPL_SSE2);
    Pair& p = Frames()[0];
    const uint8_t* mask = Frames()[1].src;
    for (auto _ : state) {
        Before(lead);
        for (int y = 0; y < p.h; ++y) {
            const size_t at = size_t(y) * p.w * 4;
            t->ruleBlend(p.dst + at, p.src + at, mask + at, 128, 64, p.w * 4);
        }
        benchmark::ClobberMemory();
    }
}

// Keeps every run's pixels per second and time for the tables at the end, and prints as usual.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;
    std::map<std::string, double> ms; // real time per iteration
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            // With --benchmark_repetitions the median stands for the benchmark.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            std::string name = r.benchmark_name();
            name = name.substr(0, name.find("/min_time:"));
            ms[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) rate[name] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

std::string Impl(PxImpl i)
{
    return i == PX_IMPL_AVX2 ? "avx2" : i == PX_IMPL_SSE2 ? "sse2" : "scalar";
}

void PrintTable(const TableReporter& rep, PxImpl best)
{
    auto get = [&rep](const std::string& name) {
        auto it = rep.rate.find(name);
        return it == rep.rate.end() ? 0.0 : it->second / 1e6;
    };
    std::printf("\nMpixels/s, %u hardware threads; quorva kernels of the SSE set (%s, and the SSE2 level)\n",
                std::thread::hardware_concurrency(), Impl(best).c_str());
    std::printf("%-8s %-11s %10s %10s %10s %8s %10s %10s\n", "size", "kernel", Impl(best).c_str(), "sse2",
                "pixman", "x pixman", "memcpy", "t/t_memcpy");
    for (const char* size : {"Row1280", "Frame1280x720"})
        for (const Kernel& k : kKernels) {
            const std::string base = std::string(size) + "/" + k.name;
            const double ours = get(base + "/quorva_" + Impl(best)), sse2 = get(base + "/quorva_sse2");
            const double pixman = get(base + "/pixman"), copy = get(std::string(size) + "/memcpy");
            std::printf("%-8.8s %-11s %10.0f %10.0f %10.0f %8.2f %10.0f %10.2f\n", size, k.name, ours, sse2,
                        pixman, pixman > 0 ? ours / pixman : 0, copy, ours > 0 ? copy / ours : 0);
        }
    std::printf("\nFrame of alpha blend through the pool (1280x720):");
    for (int w : {1, 2, 4})
        std::printf("  %d worker%s %.0f", w, w > 1 ? "s" : "",
                    get("Pool/AlphaFrame/workers:" + std::to_string(w)));
    std::printf("\nOne post to every worker (posts/s):");
    for (int w : {1, 2, 4})
        std::printf("  %d worker%s %.3f M", w, w > 1 ? "s" : "",
                    get("Pool/RoundTrip/workers:" + std::to_string(w)));
    std::printf("\n");
    if (best != PX_IMPL_AVX2) return;
    std::printf(
        "\nSSE code alone, right after one AVX2 row, and after upper halves left dirty (ms per frame; "
        "ratios to alone: 1.00 after the row when it leaves the YMM upper halves clear)\n");
    std::printf("%-38s %8s %12s %8s %12s %8s\n", "", "alone", "after AVX2", "ratio", "after dirty", "ratio");
    for (const char* name : {"pixman_bilinear_1920x1080_to_1280x720", "rule_blend_sse2_1280x720"}) {
        const auto time = [&](Lead lead) {
            auto it = rep.ms.find(std::string("SseAfterAvx2/") + name + LeadName(lead));
            return it == rep.ms.end() ? 0.0 : it->second;
        };
        const double alone = time(Lead::CLEAR), after = time(Lead::AVX2_ROW), dirty = time(Lead::DIRTY);
        std::printf("%-38s %8.3f %12.3f %8.2f %12.3f %8.2f\n", name, alone, after,
                    alone > 0 ? after / alone : 0, dirty, alone > 0 ? dirty / alone : 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Px_InitKernels();
    Blend_InitTables();
    const PxImpl best = Px_BestImpl();
    std::vector<PxImpl> levels{best};
    if (best != PX_IMPL_SSE2 && Px_ImplAvailable(PX_IMPL_SSE2)) levels.push_back(PX_IMPL_SSE2);

    for (const char* size : {"Row1280", "Frame1280x720"}) {
        auto pairs = [size]() -> std::vector<Pair>& {
            return std::string(size) == "Row1280" ? Rows() : Frames();
        };
        for (const Kernel& k : kKernels) {
            const std::string base = std::string(size) + "/" + k.name;
            for (PxImpl level : levels) {
                const PxKernels* table = Px_KernelTable(PX_SET_SSE, level);
                benchmark::RegisterBenchmark((base + "/quorva_" + Impl(level)).c_str(),
                                             [=](benchmark::State& s) { Ours(s, pairs(), table, k); })
                    ->MinTime(MIN_TIME);
            }
            benchmark::RegisterBenchmark((base + "/pixman").c_str(), [=](benchmark::State& s) {
                Pixman(s, pairs(), k.op);
            })->MinTime(MIN_TIME);
        }
        benchmark::RegisterBenchmark((std::string(size) + "/memcpy").c_str(), [=](benchmark::State& s) {
            Memcpy(s, pairs());
        })->MinTime(MIN_TIME);
    }
    for (int w : {1, 2, 4}) {
        benchmark::RegisterBenchmark(("Pool/AlphaFrame/workers:" + std::to_string(w)).c_str(),
                                     [w](benchmark::State& s) { PoolFrame(s, w); })
            ->MinTime(MIN_TIME)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Pool/RoundTrip/workers:" + std::to_string(w)).c_str(),
                                     [w](benchmark::State& s) { PoolRoundTrip(s, w); })
            ->MinTime(MIN_TIME)
            ->UseRealTime();
    }

    if (best == PX_IMPL_AVX2)
        for (Lead lead : {Lead::CLEAR, Lead::AVX2_ROW, Lead::DIRTY}) {
            const std::string tail = LeadName(lead);
            benchmark::RegisterBenchmark(
                ("SseAfterAvx2/pixman_bilinear_1920x1080_to_1280x720" + tail).c_str(),
                [lead](benchmark::State& s) { PixmanBilinear(s, lead); })
                ->MinTime(MIN_TIME)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("SseAfterAvx2/rule_blend_sse2_1280x720" + tail).c_str(),
                                         [lead](benchmark::State& s) { RuleSse2(s, lead); })
                ->MinTime(MIN_TIME)
                ->UseRealTime();
        }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter, best);
    benchmark::Shutdown();
    return 0;
}
