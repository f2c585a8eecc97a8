// The compositor on a 1280 x 720 window, beside pixman compositing the same stack over the
// same pictures and beside memcpy passes over the frame, measured in the same run: 1, 8
// and 32 full-screen layers with alpha, 8 opaque layers at opacity 128, one layer through
// a soft mask over a background, and 100 sprites of 64 x 64 with alpha over a background;
// each with 1 and 2 workers. Every frame is a full recomposition (the whole picture dirty).
// pixman works on premultiplied colour, so only the speeds compare.
//
// A table at the end puts each scene's milliseconds per frame beside its references. On a
// shared machine the figures move with the neighbours' load; --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true gives medians, and running under
// `taskset -c N` keeps the poster and the worker on one processor, which shows the drawing
// without the cost of waking a worker on another.
#include "bench/table_reporter.h"
#include "foundation/memory.h"
#include "foundation/tree.h"
#include "include/layer_record.h"
#include "include/pixel_settings.h"
#include "include/project_settings.h"
#include "include/window_record.h"
#include "layers/blend.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "layers/pixel_kernels.h"
#include "layers/pool.h"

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

constexpr int W = 1280, H = 720;
constexpr double MIN_TIME = 0.2;

// One layer of a scene as both composers see it.
struct Layer {
    int x = 0, y = 0, w = W, h = H;
    bool alpha = true;
    int opacity = 256;
    bool masked = false;
};

struct Scene {
    const char* name;
    std::vector<Layer> layers;
    int memcpyPasses; // the frame passes the scene's drawing amounts to
};

std::vector<Scene> Scenes()
{
    std::vector<Scene> scenes;
    for (int n : {1, 8, 32}) scenes.push_back({nullptr, std::vector<Layer>(n), n});
    scenes[0].name = "Alpha1";
    scenes[1].name = "Alpha8";
    scenes[2].name = "Alpha32";
    Scene half{"Opacity128x8", {}, 8};
    for (int i = 0; i < 8; ++i) half.layers.push_back({0, 0, W, H, false, 128, false});
    scenes.push_back(half);
    scenes.push_back({"Masked1", {{0, 0, W, H, false, 256, false}, {0, 0, W, H, false, 256, true}}, 2});
    Scene sprites{"Sprites100", {{0, 0, W, H, false, 256, false}}, 1};
    std::mt19937 rng(7);
    for (int i = 0; i < 100; ++i)
        sprites.layers.push_back(
            {static_cast<int>(rng() % (W - 64)), static_cast<int>(rng() % (H - 64)), 64, 64});
    scenes.push_back(sprites);
    return scenes;
}

// A layer's picture: seeded random bytes, alpha 255 for an opaque layer. Both composers
// get the same bytes.
void Fill(uint8_t* p, size_t bytes, uint32_t seed, bool alpha)
{
    std::mt19937 rng(seed);
    for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(rng());
    if (!alpha)
        for (size_t i = 3; i < bytes; i += 4) p[i] = 255;
}
constexpr uint32_t MASK_SEED = 999;
size_t Bytes(const Layer& l)
{
    return static_cast<size_t>(l.w) * l.h * 4;
}

// The layer tree of the benchmark: the root, "W0" at the window's size, shown by a window.
struct Engine {
    TreeNode* root;
    TreeNode* w0;
    WindowRecord window{};
    Engine()
    {
        root = static_cast<TreeNode*>(Px_AllocZeroed(sizeof(TreeNode)));
        root->payload = Px_AllocZeroed(sizeof(LayerRecord));
        g_logicalWidth = W;
        g_logicalHeight = H;
        Layer_InitRootRecord(root);
        g_layerRoot = root;
        std::strcpy(g_layerPath, "W0");
        Layer_Create("W0", W, H, 1);
        w0 = Tree_FindPath(root, "W0", 1);
        window.show = 1;
        window.layerNode = w0;
    }
    LayerRecord* Leaf(const std::string& name, int64_t order, const Layer& l, uint32_t seed)
    {
        TreeNode* node = Layer_CreateNode(g_layerRoot, ("W0/" + name).c_str(), 0, order);
        LayerRecord* r = Tree_NewLayerRecord(node);
        r->width = l.w;
        r->height = l.h;
        r->x = l.x;
        r->y = l.y;
        r->hasAlpha = l.alpha;
        r->opacity = static_cast<int16_t>(l.opacity);
        r->pixels = Layer_NewPixelBuffer(l.w, l.h);
        Fill(r->pixels, Bytes(l), seed, l.alpha);
        return r;
    }
    // W0's children become the scene's layers; a masked layer's mask is a hidden layer.
    void Build(const Scene& s)
    {
        while (w0->firstChild) Layer_DeleteTree(w0->firstChild);
        for (size_t i = 0; i < s.layers.size(); ++i) {
            LayerRecord* r = Leaf("l" + std::to_string(i), static_cast<int64_t>(i) + 1, s.layers[i],
                                  static_cast<uint32_t>(i));
            if (!s.layers[i].masked) continue;
            Leaf("mask", 0, {0, 0, W, H, false}, MASK_SEED)->visible = 0;
            std::strcpy(r->maskPath, "mask");
            r->maskThreshold = 128;
            r->maskVagueness = 64;
        }
    }
    void Frame()
    {
        LayerRecord* r = Layer_Record(w0);
        r->dirty = 1;
        r->dirtyRectValid = 1;
        r->mergeCount = 1;
        r->dirtyRect = {0, 0, W - 1, H - 1};
        Comp_DrawWindow(&window);
    }
};

void Quorva(benchmark::State& state, const Scene& s, int workers)
{
    static Engine engine;
    engine.Build(s);
    App_StopWorkerPool();
    g_workerCount = static_cast<uint8_t>(workers);
    App_StartWorkerPool();
    for (auto _ : state) {
        engine.Frame();
        benchmark::ClobberMemory();
    }
    App_StopWorkerPool();
}

// The same stack through pixman: the background copied (or the target cleared), then each
// layer composited over it, at its opacity through a solid mask, or through an a8 mask made
// from the mask picture's blue bytes.
void Pixman(benchmark::State& state, const Scene& s)
{
    std::vector<uint8_t*> buffers;
    std::vector<pixman_image_t*> images;
    for (size_t i = 0; i < s.layers.size(); ++i) {
        const Layer& l = s.layers[i];
        buffers.push_back(static_cast<uint8_t*>(Px_AllocZeroed(Bytes(l))));
        Fill(buffers.back(), Bytes(l), static_cast<uint32_t>(i), l.alpha);
        images.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, l.w, l.h,
                                                  reinterpret_cast<uint32_t*>(buffers.back()), l.w * 4));
    }
    std::vector<uint8_t> mask(static_cast<size_t>(W) * H * 4), a8(static_cast<size_t>(W) * H);
    Fill(mask.data(), mask.size(), MASK_SEED, false);
    for (size_t i = 0; i < a8.size(); ++i) a8[i] = mask[4 * i];
    pixman_image_t* maskImage =
        pixman_image_create_bits(PIXMAN_a8, W, H, reinterpret_cast<uint32_t*>(a8.data()), W);
    auto* target = static_cast<uint8_t*>(Px_AllocZeroed(static_cast<size_t>(W) * H * 4));
    pixman_image_t* targetImage =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, reinterpret_cast<uint32_t*>(target), W * 4);
    pixman_color_t half = {0, 0, 0, 0x8080};
    pixman_image_t* solid = pixman_image_create_solid_fill(&half);
    const bool background = !s.layers[0].alpha && s.layers[0].opacity == 256 && !s.layers[0].masked;

    for (auto _ : state) {
        size_t first = 0;
        if (background) {
            pixman_image_composite32(PIXMAN_OP_SRC, images[0], nullptr, targetImage, 0, 0, 0, 0, 0, 0, W, H);
            first = 1;
        } else {
            std::memset(target, 0, static_cast<size_t>(W) * H * 4);
        }
        for (size_t i = first; i < s.layers.size(); ++i) {
            const Layer& l = s.layers[i];
            pixman_image_t* m = l.masked ? maskImage : l.opacity < 256 ? solid : nullptr;
            pixman_image_composite32(PIXMAN_OP_OVER, images[i], m, targetImage, 0, 0, 0, 0, l.x, l.y, l.w,
                                     l.h);
        }
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    pixman_image_unref(targetImage);
    pixman_image_unref(maskImage);
    Px_Free(target);
    for (pixman_image_t* image : images) pixman_image_unref(image);
    for (uint8_t* b : buffers) Px_Free(b);
}

// As many frame copies as the scene has full-frame passes, each from its own layer.
void Memcpy(benchmark::State& state, const Scene& s)
{
    std::vector<std::vector<uint8_t>> sources(static_cast<size_t>(s.memcpyPasses),
                                              std::vector<uint8_t>(static_cast<size_t>(W) * H * 4, 1));
    std::vector<uint8_t> target(static_cast<size_t>(W) * H * 4);
    for (auto _ : state) {
        for (const auto& src : sources) std::memcpy(target.data(), src.data(), target.size());
        benchmark::ClobberMemory();
    }
}

void PrintTable(const TableReporter& rep, const std::vector<Scene>& scenes)
{
    auto get = [&rep](const std::string& name) { return rep.Get(name); };
    std::printf("\nms per 1280x720 frame, %u hardware threads, kernel level %d\n",
                std::thread::hardware_concurrency(), static_cast<int>(g_pxImpl));
    std::printf("%-13s %9s %9s %9s %9s %9s %10s %10s\n", "scene", "1 worker", "2 workers", "pixman", "memcpy",
                "passes", "1w/pixman", "1w/memcpy");
    for (const Scene& s : scenes) {
        const std::string base = std::string("Compose/") + s.name;
        const double one = get(base + "/quorva/workers:1"), two = get(base + "/quorva/workers:2");
        const double pixman = get(base + "/pixman"), copy = get(base + "/memcpy");
        std::printf("%-13s %9.3f %9.3f %9.3f %9.3f %9d %10.2f %10.2f\n", s.name, one, two, pixman, copy,
                    s.memcpyPasses, pixman > 0 ? one / pixman : 0, copy > 0 ? one / copy : 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Px_InitKernels();
    Blend_InitTables();
    static const std::vector<Scene> scenes = Scenes();
    for (const Scene& s : scenes) {
        const std::string base = std::string("Compose/") + s.name;
        for (int w : {1, 2})
            benchmark::RegisterBenchmark((base + "/quorva/workers:" + std::to_string(w)).c_str(),
                                         [&s, w](benchmark::State& st) { Quorva(st, s, w); })
                ->MinTime(MIN_TIME)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "/pixman").c_str(),
                                     [&s](benchmark::State& st) { Pixman(st, s); })
            ->MinTime(MIN_TIME)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "/memcpy").c_str(),
                                     [&s](benchmark::State& st) { Memcpy(st, s); })
            ->MinTime(MIN_TIME)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter, scenes);
    benchmark::Shutdown();
    return 0;
}
