// The frame scalers enlarging a 1280 x 720 picture to 1920 x 1080, beside pixman scaling the
// same picture with its bilinear and nearest filters (SRC, one thread) and beside a memcpy
// of the output frame, measured in the same run: the smooth scaler on the calling thread
// and on the pool with 1, 2 and 4 workers, the nearest scaler on 1 and 4 workers; the GPU
// output's two filters (the sharp bilinear and the cubic pass of the software device) drawing
// the same frame from its frame texture onto a 1920 x 1080 back buffer on 1 and 2 workers.
// Then the whole output of a frame into a headless window: 1280 x 720 shown 1:1 and
// enlarged to 1920 x 1080 (scaling, the blit into the window's picture and the present),
// on the CPU and through the device.
//
// A table at the end gives milliseconds per frame beside the references. On a shared
// machine --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true gives
// medians.
#include "bench/table_reporter.h"
#include "foundation/memory.h"
#include "include/display_sizes.h"
#include "include/layer_record.h"
#include "include/pixel_settings.h"
#include "include/player_settings.h"
#include "include/scale_tables.h"
#include "include/window_record.h"
#include "layers/pixel_kernels.h"
#include "layers/pool.h"
#include "platform/surface.h"
#include "platform/video.h"
#include "platform/window.h"
#include "render/gpu.h"
#include "render/output.h"
#include "include/picture_scalers.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Times several ways of turning one shared random picture into a larger one, and whole painted
// frames, then prints them as ratios. main registers each case under a slash-separated name, the
// benchmark library runs them and hands the results to a TableReporter, and PrintTable looks them
// up by those same names, so a name changed in one place must change in the other. The cases work
// through the engine's globals (pool, device, screen buffer). Those that start the worker pool
// stop it before returning, because with interleaving another kind of case may follow.
constexpr int SW = 1280, SH = 720, DW = 1920, DH = 1080;
// In seconds. Each case repeats its loop until it has run at least this long.
constexpr double MIN_TIME = 0.2;

// A source picture as the engine allocates one (with the spare row), seeded bytes.
struct Source {
    // Not freed: the one instance is the static in TheSource, which lasts as long as the process.
    uint8_t* pixels;
    Source()
    {
        // 5120 bytes a row times 721 rows, plus 4: 3,691,524 bytes.
        const size_t bytes = size_t(SW) * 4 * (SH + 1) + 4;
        pixels = static_cast<uint8_t*>(Px_AllocZeroed(bytes));
        // The fixed seed gives the same bytes in each run of the program, so figures from
        // different runs compare. The alpha bytes are random too.
        std::mt19937 rng(5);
        for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(rng());
    }
};

const Source& TheSource()
{
    static const Source s;
    return s;
}

uint8_t* Output()
{
    // 7680 bytes a row times 1081 rows, plus 4: 8,302,084 bytes. The cases that write here
    // overwrite one another's pixels, which does no harm as nothing reads them back.
    static uint8_t* out = static_cast<uint8_t*>(Px_AllocZeroed(size_t(DW) * 4 * (DH + 1) + 4));
    return out;
}

void UseWorkers(int n)
{
    // Stopped before the count changes, so a running pool never sees g_workerCount move. With 0
    // the pool stays stopped, which is how the cases clean up after themselves.
    App_StopWorkerPool();
    if (n == 0) return;
    g_workerCount = static_cast<uint8_t>(n);
    App_StartWorkerPool();
}

void Smooth(benchmark::State& state, int workers)
{
    UseWorkers(workers);
    const uint8_t* src = TheSource().pixels;
    for (auto _ : state) {
        // No workers means the scaler that runs on the calling thread, not a pool of size zero.
        // Both calls take the last source column and row and the output size times 100: (1280 - 1)
        // * 100 = 127900 and 1920 * 100 = 192000. The plain source size stays in whole pixels.
        if (workers == 0)
            Out_ScaleSmooth(Output(), src, 0, 0, (SW - 1) * 100, (SH - 1) * 100, SW, SH, DW * 100, DH * 100);
        else
            Out_ScaleSmoothParallel(Output(), src, 0, 0, (SW - 1) * 100, (SH - 1) * 100, SW, SH, DW * 100,
                                    DH * 100);
        // Makes the compiler treat the written pixels as observed, so it cannot drop the work of
        // an iteration.
        benchmark::ClobberMemory();
    }
    UseWorkers(0);
}

void Nearest(benchmark::State& state, int workers)
{
    UseWorkers(workers);
    for (auto _ : state) {
        // The same call serves both worker counts, so only the pool differs between the cases.
        // Here the coordinates are whole pixels, the last column and row inclusive: 1279 and 719.
        Out_ScaleNearest(Output(), TheSource().pixels, 0, 0, SW - 1, SH - 1, SW, SH, DW, DH);
        benchmark::ClobberMemory();
    }
    UseWorkers(0);
}

void Pixman(benchmark::State& state, pixman_filter_t filter)
{
    // pixman wraps the caller's pixels without copying them, so it reads and writes the same two
    // buffers as the engine's scalers. The stride is in bytes: 1280 * 4 = 5120.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, SW, SH,
                                                   reinterpret_cast<uint32_t*>(TheSource().pixels), SW * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, DW, DH, reinterpret_cast<uint32_t*>(Output()), DW * 4);
    pixman_transform_t t;
    // pixman's transform maps output positions back to source positions, so enlarging needs a
    // factor below 1: 1280 / 1920 = 0.667.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(SW) / DW),
                                pixman_double_to_fixed(double(SH) / DH));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, filter, nullptr, 0);
    // Samples at the border reach outside the picture. PAD repeats the edge pixels there, where
    // the default would mix in transparent black.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        // SRC replaces the output without blending, so the random alpha in the source has no
        // influence on the work.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, DW, DH);
        benchmark::ClobberMemory();
    }
    // Frees pixman's image records only; the pixels belong to TheSource and Output.
    pixman_image_unref(dst);
    pixman_image_unref(src);
}


// The device's output filter: the frame texture (the picture in its top-left corner) drawn as
// the GPU output draws it onto a 1920 x 1080 back buffer.
void GpuFilter(benchmark::State& state, uint8_t filter, int workers)
{
    UseWorkers(workers);
    SdevObject* object = Sdev_Create(SDEV_SDK_VERSION);
    SdevPresentParams p{};
    p.backBufferWidth = DW;
    p.backBufferHeight = DH;
    p.backBufferFormat = SDEV_FMT_A8R8G8B8;
    p.deviceWindow = -1;
    // The device goes straight into the global, since the vertex declaration and effect calls
    // below take no arguments. The filter level and texture size are set before them as well.
    Sdev_CreateDevice(object, 0, -1, SDEV_CREATE_MIXED_VERTEXPROCESSING, &p, &g_d3d.device);
    SdevDevice* d = g_d3d.device;
    g_gpuPresent = 1;
    g_gpuScene = 0;
    g_gpuFilterLevel = filter;
    // The smallest powers of two that hold 1280 x 720. The picture fills 0.625 of the width and
    // about 0.703 of the height.
    g_frameTexWidth = 2048;
    g_frameTexHeight = 1024;
    D3d_CreateVertexDecl();
    D3d_CreateEffect();
    SdevTexture* texture = nullptr;
    SdevSurface* upload = nullptr;
    Sdev_CreateTexture(d, 2048, 1024, 1, SDEV_USAGE_RENDERTARGET, SDEV_FMT_A8R8G8B8, SDEV_POOL_DEFAULT, &texture);
    Sdev_CreateOffscreenPlainSurface(d, SW, SH, SDEV_FMT_A8R8G8B8, SDEV_POOL_SYSTEMMEM, &upload);
    // Copied row by row, because the surface's pitch need not equal the picture's 5120 bytes.
    for (int y = 0; y < SH; ++y)
        std::memcpy(upload->bits + int64_t(y) * upload->pitch, TheSource().pixels + size_t(y) * SW * 4, SW * 4);
    // The upload happens once, ahead of the loop, so the figures cover drawing only.
    Sdev_UpdateSurface(d, upload, &texture->level);
    Sdev_SetRenderState(d, SDEV_RS_ALPHABLENDENABLE, 1);
    Sdev_SetRenderState(d, SDEV_RS_CULLMODE, SDEV_CULL_NONE);
    // The quad carries the whole texture, so it is made larger than the back buffer: 1920 * 2048 /
    // 1280 = 3072 wide and 1080 * 1024 / 720 = 1536 high. The picture's part then covers exactly
    // 1920 x 1080 and the unused rest falls outside.
    const float r = float(DW) * 2048 / SW, b = float(DH) * 1024 / SH;
    GpuVertex q[4];
    // Strip order: bottom left, bottom right, top left, top right. Four vertices make the two
    // triangles drawn below, and with culling off their winding does not matter.
    Gpu_SetVertex(&q[0], 0, b, 0, 0xFFFFFFFF, -0.00001f, 0.99999f);
    Gpu_SetVertex(&q[1], r, b, 0, 0xFFFFFFFF, 0.99999f, 0.99999f);
    Gpu_SetVertex(&q[2], 0, 0, 0, 0xFFFFFFFF, -0.00001f, -0.00001f);
    Gpu_SetVertex(&q[3], r, 0, 0, 0xFFFFFFFF, 0.99999f, -0.00001f);
    const float size[2] = {2048, 1024}, diff[2] = {2.0f / 2048, 0};
    for (auto _ : state) {
        Sdev_BeginScene(d);
        Sdev_EffectBegin(g_lpEffect, nullptr, 0);
        // The filter is chosen by pass index: 2 for the sharp one, 3 for anything else.
        Sdev_EffectBeginPass(g_lpEffect, filter == OUT_FILTER_SHARP ? 2 : 3);
        Sdev_EffectSetTexture(g_lpEffect, "KV_Texture3", texture);
        Sdev_EffectSetValue(g_lpEffect, "KV_TexSize", size, sizeof size);
        Sdev_EffectSetValue(g_lpEffect, "KV_TexDiffU", diff, sizeof diff);
        // The texture and values are set inside the begun pass, so they are committed before the
        // draw.
        Sdev_EffectCommitChanges(g_lpEffect);
        Sdev_DrawPrimitiveUP(d, SDEV_PT_TRIANGLESTRIP, 2, q, sizeof q[0]);
        Sdev_EffectEndPass(g_lpEffect);
        Sdev_EffectEnd(g_lpEffect);
        Sdev_EndScene(d);
        benchmark::ClobberMemory();
    }
    // Surface, texture and effect go before the device that made them, and the device before its
    // object. The global is then cleared so that no later case finds a released device.
    Sdev_ReleaseSurface(upload);
    Sdev_ReleaseTexture(texture);
    D3d_ReleaseEffect();
    Sdev_ReleaseDevice(d);
    g_d3d.device = nullptr;
    Sdev_ReleaseObject(object);
    g_gpuPresent = 0;
    UseWorkers(0);
}

void Memcpy(benchmark::State& state)
{
    // Filling with a nonzero value writes every page of the source before timing starts.
    std::vector<uint8_t> from(size_t(DW) * DH * 4, 1);
    for (auto _ : state) {
        std::memcpy(Output(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
}

// One frame of the main window through Out_PaintWindow: a headless window of the output
// size showing a dirty 1280 x 720 root, smooth on the pool's workers.
void Frame(benchmark::State& state, int outW, int outH, int workers, uint8_t gpuFilter = 0xFF)
{
    // Video has to be up before the window is created. On failure nothing else has been set up
    // yet, so returning here needs no cleanup.
    if (Plat_VideoStart() != 0) {
        state.SkipWithError("no video");
        return;
    }
    UseWorkers(workers);
    static TreeNode node{};
    static LayerRecord root{};
    node.payload = &root;
    root.width = SW;
    root.height = SH;
    root.pixels = TheSource().pixels;
    root.visible = 1;
    // The corners are inclusive, so this marks the whole picture: columns 0 to 1279, rows 0 to
    // 719.
    root.updateRect = {0, 0, SW - 1, SH - 1};
    PlatWindowSpec spec;
    spec.clientWidth = outW;
    spec.clientHeight = outH;
    Plat_WindowCreate(0, spec);
    WindowRecord window{};
    window.handle = 0;
    window.show = 1;
    window.layerNode = &node;
    window.logicalWidth = SW;
    window.logicalHeight = SH;
    g_outputWidth = g_clientWidth = outW;
    g_outputHeight = g_clientHeight = outH;
    // Sized for this run's output, then freed and cleared at the end, as the next run may use
    // another size.
    g_screenBuffer = static_cast<uint8_t*>(Px_AllocZeroed(size_t(outW) * 4 * (outH + 1) + 4));
    g_cpuScaling = 1;
    WindowRecord* keep = g_windows[0];
    // The default 0xFF stands for no device filter and selects the CPU path.
    const bool gpu = gpuFilter != 0xFF;
    if (gpu) {
        // Full screen, the picture fitted to the client area through the device.
        g_windows[0] = &window;
        g_gpuPresent = 1;
        g_gpuFilterLevel = gpuFilter;
        g_fullScreen = 1;
        g_outputMode = OUTPUT_STRETCH;
        g_frameTexWidth = 2048;
        g_frameTexHeight = 1024;
        // After SkipWithError the timed loop makes no iterations, but the teardown below it still
        // runs.
        if (D3d_Startup() != 0) state.SkipWithError("no device");
    }
    for (auto _ : state) {
        // Set anew for each frame, so every iteration has a dirty root to paint even when painting
        // clears the flag.
        root.dirty = 1;
        Out_PaintWindow(&window);
    }
    if (gpu) {
        D3d_ReleaseAll();
        g_gpuPresent = 0;
        g_fullScreen = 0;
        // window lives on this function's stack, so the global table must not keep pointing to it.
        g_windows[0] = keep;
    }
    Px_Free(g_screenBuffer);
    g_screenBuffer = nullptr;
    Plat_WindowDestroy(0);
    Plat_VideoStop();
    UseWorkers(0);
}

void PrintTable(const TableReporter& rep)
{
    auto get = [&rep](const std::string& name) { return rep.Get(name); };
    const double pixBilinear = get("Scale/smooth/pixman_bilinear"),
                 pixNearest = get("Scale/nearest/pixman_nearest");
    const double copy = get("Scale/memcpy_1920x1080");
    std::printf("\nms per 1280x720 -> 1920x1080 frame, %u hardware threads, kernel level %d, SSE path %d\n",
                std::thread::hardware_concurrency(), static_cast<int>(g_pxImpl), g_cpuSse && g_allowSse);
    std::printf("%-28s %9s %12s %12s\n", "", "ms", "vs pixman", "vs memcpy");
    // Ratios are time over reference, so above 1 is slower: 3 ms beside 2 ms prints 1.50. A
    // reference of 0 prints 0 instead of dividing by it.
    auto row = [&](const char* label, const std::string& name, double ref) {
        const double v = get(name);
        std::printf("%-28s %9.3f %12.2f %12.2f\n", label, v, ref > 0 ? v / ref : 0, copy > 0 ? v / copy : 0);
    };
    row("smooth, calling thread", "Scale/smooth/quorva/single", pixBilinear);
    for (int w : {1, 2, 4})
        row(("smooth, pool, " + std::to_string(w) + " worker(s)").c_str(),
            "Scale/smooth/quorva/workers:" + std::to_string(w), pixBilinear);
    row("pixman bilinear", "Scale/smooth/pixman_bilinear", pixBilinear);
    for (int w : {1, 4})
        row(("nearest, " + std::to_string(w) + " worker(s)").c_str(),
            "Scale/nearest/quorva/workers:" + std::to_string(w), pixNearest);
    row("pixman nearest", "Scale/nearest/pixman_nearest", pixNearest);
    row("memcpy of the output", "Scale/memcpy_1920x1080", pixBilinear);
    for (const char* f : {"sharp", "cubic"})
        for (int w : {1, 2})
            row(("GPU " + std::string(f) + " filter, " + std::to_string(w) + " worker(s)").c_str(),
                "GpuFilter/" + std::string(f) + "/workers:" + std::to_string(w), pixBilinear);
    row("frame out 1:1 (1280x720)", "Frame/1280x720/workers:2", pixBilinear);
    row("frame out enlarged, 2 workers", "Frame/1920x1080/workers:2", pixBilinear);
    row("frame out by GPU, sharp, 2 w.", "Frame/gpu_sharp/1920x1080/workers:2", pixBilinear);
}

void Register(const std::string& name, std::function<void(benchmark::State&)> fn)
{
    // Wall time is used because the pool's workers do their share on other threads, which the
    // calling thread's CPU time would miss.
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->MinTime(MIN_TIME)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    // The last argument keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0); // frames go to the window's kept picture only
    Px_InitKernels();
    Register("Scale/smooth/quorva/single", [](benchmark::State& s) { Smooth(s, 0); });
    // w is captured by value, since the cases run long after this loop has ended.
    for (int w : {1, 2, 4})
        Register("Scale/smooth/quorva/workers:" + std::to_string(w),
                 [w](benchmark::State& s) { Smooth(s, w); });
    Register("Scale/smooth/pixman_bilinear", [](benchmark::State& s) { Pixman(s, PIXMAN_FILTER_BILINEAR); });
    for (int w : {1, 4})
        Register("Scale/nearest/quorva/workers:" + std::to_string(w),
                 [w](benchmark::State& s) { Nearest(s, w); });
    Register("Scale/nearest/pixman_nearest", [](benchmark::State& s) { Pixman(s, PIXMAN_FILTER_NEAREST); });
    // The words sharp and cubic in the names are the ones PrintTable asks for.
    for (uint8_t f : {OUT_FILTER_SHARP, OUT_FILTER_BICUBIC})
        for (int w : {1, 2})
            Register(std::string("GpuFilter/") + (f == OUT_FILTER_SHARP ? "sharp" : "cubic") + "/workers:" +
                         std::to_string(w),
                     [f, w](benchmark::State& s) { GpuFilter(s, f, w); });
    Register("Scale/memcpy_1920x1080", Memcpy);
    Register("Frame/1280x720/workers:2", [](benchmark::State& s) { Frame(s, SW, SH, 2); });
    Register("Frame/1920x1080/workers:2", [](benchmark::State& s) { Frame(s, DW, DH, 2); });
    Register("Frame/gpu_sharp/1920x1080/workers:2",
             [](benchmark::State& s) { Frame(s, DW, DH, 2, OUT_FILTER_SHARP); });
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the program here, before any time is spent measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed only after the whole run, because the ratios need the reference cases, which
    // interleaving may place last.
    PrintTable(reporter);
    benchmark::Shutdown();
    return 0;
}
