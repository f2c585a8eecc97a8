// Showing frames of a multi-frame picture container: 1280 x 720 frames with and without
// alpha, each show decoding the frame's colour stream (and its grey alpha stream) into the
// layer, beside TurboJPEG decoding the same streams into buffers of its own (colour to
// B, G, R, A; alpha to grey) in the same run. Both run on the calling thread alone, so the
// figures are one core's. The frames cycle through a container of eight, as an animation
// does; the goal is well under 16.7 ms a frame (60 frames per second with room to spare).
//
// A table at the end puts each case's milliseconds per frame beside TurboJPEG's, in
// processor time (the work on one core, which neighbours on a shared machine do not
// inflate) and in wall time.
#include "bench/table_reporter.h"
#include "foundation/memory.h"
#include "imagefiles/frame_set.h"
#include "tests/imagefiles/memory_file.h"
#include "tools/gamedata/frame_set_writer.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t W = 1280, H = 720;
constexpr int FRAMES = 8;
constexpr int QUALITY = 90;

// A frame of an animation: a shaded backdrop with bands and noise, and (with alpha) a
// soft-edged figure that moves a little each frame over fully transparent surroundings.
std::string Frame(int k, bool alpha)
{
    std::mt19937 rng(17 + k);
    std::string bgra(static_cast<size_t>(W) * H * 4, '\0');
    const double cx = 0.45 + 0.01 * k;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            auto* p = reinterpret_cast<uint8_t*>(&bgra[(static_cast<size_t>(y) * W + x) * 4]);
            const double fx = static_cast<double>(x) / W, fy = static_cast<double>(y) / H;
            const int noise = static_cast<int>(rng() % 7) - 3;
            const int band = ((x + 8 * k) / 97 + y / 61) % 4 == 0 ? 40 : 0;
            p[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(200 * fy + 30 * std::sin(fx * 9)) + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(120 + 90 * std::sin(fx * 5 + fy * 3)) + band, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(static_cast<int>(220 * fx) + noise, 0, 255));
            const double d = std::hypot(fx - cx, (fy - 0.55) * 1.4);
            p[3] = !alpha ? 255 : d < 0.30 ? 255 : d > 0.34 ? 0 : static_cast<uint8_t>((0.34 - d) / 0.04 * 255);
        }
    return bgra;
}

struct Container {
    std::vector<gamedata::FrameStreams> frames;
    std::string bytes;
};

const Container& Made(bool alpha)
{
    static std::map<bool, Container> made;
    Container& c = made[alpha];
    if (c.frames.empty()) {
        for (int k = 0; k < FRAMES; ++k) c.frames.push_back(gamedata::EncodeFrame(W, H, Frame(k, alpha), alpha, QUALITY));
        gamedata::FrameSetOptions o;
        o.alphaFlag = alpha ? 1 : 0;
        c.bytes = gamedata::BuildFrameSet(c.frames, o).bytes;
    }
    return c;
}

// Command 107's frame step: the container on a layer, the next frame shown each round.
void Engine(benchmark::State& state, bool alpha)
{
    const Container& c = Made(alpha);
    imgtest::MemoryFile file(c.bytes, FTYPE_NONE);
    LayerRecord record{};
    record.width = record.height = 1;
    record.refCount = 1;
    TreeNode node{};
    node.payload = &record;
    if (Img_FrameSetLoad(&node, file.Name()) != 0) state.SkipWithError("load failed");
    Img_FrameSetShow(&node, FRAMES - 1); // the layer and spare buffers made, as in a running game
    int k = 0;
    for (auto _ : state) {
        Img_FrameSetShow(&node, k);
        k = (k + 1) % FRAMES;
        benchmark::DoNotOptimize(record.pixels);
    }
    if (record.width != W || record.height != H) state.SkipWithError("frame not shown");
    Img_FrameSetFree(&record);
    Px_Free(record.pixels);
    state.SetItemsProcessed(state.iterations() * W * H);
}

// TurboJPEG decoding the same streams into buffers made once.
void TurboJpeg(benchmark::State& state, bool alpha)
{
    const Container& c = Made(alpha);
    tjhandle handle = tjInitDecompress();
    std::vector<unsigned char> bgra(static_cast<size_t>(W) * H * 4), grey(static_cast<size_t>(W) * H);
    auto decode = [&](const std::string& stream, unsigned char* out, int format) {
        return tjDecompress2(handle, reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), out, W, 0,
                             H, format, 0);
    };
    int k = 0;
    for (auto _ : state) {
        const gamedata::FrameStreams& f = c.frames[static_cast<size_t>(k)];
        if (decode(f.colour, bgra.data(), TJPF_BGRA) != 0) state.SkipWithError("TurboJPEG failed");
        if (alpha && decode(f.alpha, grey.data(), TJPF_GRAY) != 0) state.SkipWithError("TurboJPEG failed");
        k = (k + 1) % FRAMES;
        benchmark::DoNotOptimize(bgra.data());
        benchmark::DoNotOptimize(grey.data());
    }
    tjDestroy(handle);
    state.SetItemsProcessed(state.iterations() * W * H);
}

// The table reporter, also keeping each run's processor time in milliseconds (the median
// when repetitions run).
class CpuTableReporter : public TableReporter {
public:
    std::map<std::string, double> cpuMs;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            std::string name = r.benchmark_name();
            name = name.substr(0, name.find("/min_time:"));
            cpuMs[name] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
        }
        TableReporter::ReportRuns(runs);
    }
};

void PrintTable(const CpuTableReporter& rep)
{
    std::printf("\nms per 1280x720 frame shown (one core), frames cycling through %d, JPEG quality %d 4:2:0\n",
                FRAMES, QUALITY);
    std::printf("%-7s %12s %14s %13s %11s %12s %15s %9s\n", "frames", "quorva cpu", "TurboJPEG cpu",
                "quorva/Turbo", "quorva fps", "quorva wall", "TurboJPEG wall", "kB/frame");
    for (bool alpha : {true, false}) {
        const std::string base = std::string("FrameSet/") + (alpha ? "alpha" : "opaque");
        auto cpu = [&](const char* who) {
            auto it = rep.cpuMs.find(base + "/" + who);
            return it == rep.cpuMs.end() ? 0.0 : it->second;
        };
        const double ours = cpu("quorva"), turbo = cpu("TurboJPEG");
        const Container& c = Made(alpha);
        std::printf("%-7s %12.3f %14.3f %13.2f %11.0f %12.3f %15.3f %9.0f\n", alpha ? "alpha" : "opaque", ours,
                    turbo, turbo > 0 ? ours / turbo : 0, ours > 0 ? 1000.0 / ours : 0, rep.Get(base + "/quorva"),
                    rep.Get(base + "/TurboJPEG"), static_cast<double>(c.bytes.size()) / FRAMES / 1024);
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (bool alpha : {true, false}) {
        const std::string base = std::string("FrameSet/") + (alpha ? "alpha" : "opaque");
        benchmark::RegisterBenchmark((base + "/quorva").c_str(), [alpha](benchmark::State& s) { Engine(s, alpha); })
            ->MinTime(0.3)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "/TurboJPEG").c_str(),
                                     [alpha](benchmark::State& s) { TurboJpeg(s, alpha); })
            ->MinTime(0.3)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CpuTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter);
    benchmark::Shutdown();
    return 0;
}
