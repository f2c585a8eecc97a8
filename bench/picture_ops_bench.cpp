// The layer image command's heavy operations beside pixman doing the nearest thing it offers,
// measured in the same run, all on one thread (the worker pool is not started, so the
// sampler jobs run on the calling thread):
// - a full-screen rule transition at 1280 x 720 (soft edge, value 128), beside pixman OVER
//   of the same picture through an a8 mask, and beside the 16.7 ms of a 60 fps frame;
// - bilinear and Lanczos resizes of 1920 x 1080 to 1280 x 720, beside pixman's separable
//   convolution filter (linear reconstruction for bilinear, a Lanczos-2 sample kernel for
//   Lanczos) and pixman's own bilinear filter;
// - rotation of a 1280 x 720 picture by 33 degrees, beside pixman's transformed composite
//   with the nearest filter.
// pixman works on premultiplied colour, so only the speeds compare. A table at the end puts
// each figure beside its reference; --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true gives medians on a shared machine.
#include "bench/table_reporter.h"
#include "foundation/memory.h"
#include "foundation/tree.h"
#include "include/layer_record.h"
#include "include/pixel_settings.h"
#include "include/project_settings.h"
#include "layers/blend.h"
#include "layers/blit.h"
#include "layers/layer.h"
#include "layers/pixel_kernels.h"
#include "layers/resize.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

constexpr int W = 1280, H = 720, BIG_W = 1920, BIG_H = 1080;
constexpr double MIN_TIME = 0.3;

// A layer tree with the leaves the operations work on, seeded pictures.
struct Scene {
    TreeNode* root;
    Scene()
    {
        Px_InitKernels();
        Blend_InitTables();
        root = static_cast<TreeNode*>(Px_AllocZeroed(sizeof(TreeNode)));
        root->payload = Px_AllocZeroed(sizeof(LayerRecord));
        g_logicalWidth = W;
        g_logicalHeight = H;
        Layer_InitRootRecord(root);
        g_layerRoot = root;
        std::strcpy(g_layerPath, "W0");
        Layer_Create("W0", W, H, 1);
    }
    static TreeNode* Leaf(const char* name, int w, int h, uint32_t seed)
    {
        TreeNode* node = Layer_CreateNode(g_layerRoot, name, 0, seed);
        LayerRecord* r = Tree_NewLayerRecord(node);
        r->width = w;
        r->height = h;
        r->hasAlpha = 1;
        r->pixels = Layer_NewPixelBuffer(w, h);
        std::mt19937 rng(seed);
        for (size_t i = 0; i < size_t(w) * h * 4; ++i) r->pixels[i] = static_cast<uint8_t>(rng());
        return node;
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

TreeNode* Named(const char* name, int w, int h, uint32_t seed)
{
    TheScene();
    TreeNode* node = Tree_FindPath(g_layerRoot, name, 0);
    return node ? node : Scene::Leaf(name, w, h, seed);
}

pixman_image_t* PixmanOf(TreeNode* node, pixman_format_code_t format = PIXMAN_a8r8g8b8)
{
    LayerRecord* r = Layer_Record(node);
    return pixman_image_create_bits(format, r->width, r->height, reinterpret_cast<uint32_t*>(r->pixels),
                                    r->width * 4);
}

// ---- Rule transition.

void Rule(benchmark::State& state, PxImpl impl)
{
    Px_UseKernels(PX_SET_SSE, impl);
    TreeNode* a = Named("W0/a", W, H, 1);
    TreeNode* b = Named("W0/b", W, H, 2);
    TreeNode* rule = Named("W0/rule", W, H, 3);
    TreeNode* out = Named("W0/out", W, H, 4);
    for (auto _ : state) {
        Cg_RuleTransition(a, b, rule, out, 0, 0, 128, 64);
        benchmark::ClobberMemory();
    }
    Px_InitKernels();
}

void PixmanOverMask(benchmark::State& state)
{
    TreeNode* a = Named("W0/a", W, H, 1);
    TreeNode* out = Named("W0/out", W, H, 4);
    static std::vector<uint32_t> mask(size_t(W) * H / 4, 0x80402010u); // a8: one byte a pixel
    pixman_image_t* src = PixmanOf(a);
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, W, H, mask.data(), W);
    pixman_image_t* dst = PixmanOf(out);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, m, dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(m);
    pixman_image_unref(dst);
}

// ---- Resizes of 1920 x 1080 to 1280 x 720.

void Resize(benchmark::State& state, int32_t kind, bool parallelBilinear)
{
    TreeNode* big = Named("W0/big", BIG_W, BIG_H, 5);
    TreeNode* small = Named("W0/small", W, H, 6);
    const uint8_t keep = g_allowSse;
    g_allowSse = parallelBilinear ? 1 : 0;
    for (auto _ : state) {
        Cg_Resize(big, small, 0, 0, (BIG_W - 1) * 100, (BIG_H - 1) * 100, W * 100, H * 100, 1, kind);
        benchmark::ClobberMemory();
    }
    g_allowSse = keep;
}

// pixman scaling the same picture into a 1280 x 720 destination (SRC, one thread): a filter,
// or a separable convolution from reconstruction and sample kernels.
void PixmanScale(benchmark::State& state, pixman_filter_t filter, pixman_kernel_t reconstruct,
                 pixman_kernel_t sample)
{
    TreeNode* big = Named("W0/big", BIG_W, BIG_H, 5);
    TreeNode* small = Named("W0/small", W, H, 6);
    pixman_image_t* src = PixmanOf(big);
    pixman_image_t* dst = PixmanOf(small);
    const double sx = double(BIG_W) / W, sy = double(BIG_H) / H;
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    pixman_image_set_transform(src, &t);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    int count = 0;
    pixman_fixed_t* params = nullptr;
    if (filter == PIXMAN_FILTER_SEPARABLE_CONVOLUTION)
        params = pixman_filter_create_separable_convolution(&count, pixman_double_to_fixed(sx),
                                                            pixman_double_to_fixed(sy), reconstruct,
                                                            reconstruct, sample, sample, 4, 4);
    pixman_image_set_filter(src, filter, params, count);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    free(params);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// ---- Rotation by 33 degrees, into a layer of the same size.

void Rotate(benchmark::State& state, int32_t kind)
{
    TreeNode* a = Named("W0/a", W, H, 1);
    TreeNode* out = Named("W0/out", W, H, 4);
    for (auto _ : state) {
        Cg_Rotate(a, out, 33, 1, kind);
        benchmark::ClobberMemory();
    }
}

void PixmanRotate(benchmark::State& state)
{
    TreeNode* a = Named("W0/a", W, H, 1);
    TreeNode* out = Named("W0/out", W, H, 4);
    pixman_image_t* src = PixmanOf(a);
    pixman_image_t* dst = PixmanOf(out);
    // Destination to source: about the centre, by 33 degrees.
    const double angle = 33 * 3.14159265358979 / 180;
    pixman_f_transform_t f;
    pixman_f_transform_init_translate(&f, -W / 2.0, -H / 2.0);
    pixman_f_transform_rotate(&f, nullptr, std::cos(angle), std::sin(angle));
    pixman_f_transform_translate(&f, nullptr, W / 2.0, H / 2.0);
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

void Register(const std::string& name, std::function<void(benchmark::State&)> fn)
{
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->MinTime(MIN_TIME)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// Every figure runs on the measuring thread alone: its CPU time is the operation's cost even
// on a machine busy with other work (the wall time is in the lines above).
void PrintTable(const TableReporter& rep)
{
    std::printf("\nCPU ms per operation on one thread, kernel level %d\n", static_cast<int>(Px_BestImpl()));
    std::printf("%-44s %9s %10s %10s\n", "", "ms", "reference", "ratio");
    auto row = [&](const char* label, const std::string& name, const std::string& ref) {
        const double v = rep.GetCpu(name), r = rep.GetCpu(ref);
        std::printf("%-44s %9.3f %10.3f %10.2f\n", label, v, r, r > 0 ? v / r : 0);
    };
    row("rule transition 1280x720 vs pixman OVER a8", "Rule/quorva", "Rule/pixman_over_a8_mask");
    row("  plain loop (scalar level)", "Rule/quorva_scalar", "Rule/pixman_over_a8_mask");
    std::printf("%-44s %9.3f %10.3f %10.2f\n", "  against a 60 fps frame", rep.GetCpu("Rule/quorva"),
                1000.0 / 60, rep.GetCpu("Rule/quorva") / (1000.0 / 60));
    row("bilinear 1920x1080->1280x720 vs separable", "Resize/bilinear/quorva",
        "Resize/bilinear/pixman_separable");
    row("  vs pixman bilinear filter", "Resize/bilinear/quorva", "Resize/bilinear/pixman_bilinear");
    row("  plain-set scaler vs separable", "Resize/bilinear/quorva_plain",
        "Resize/bilinear/pixman_separable");
    row("Lanczos 1920x1080->1280x720 vs separable", "Resize/lanczos/quorva",
        "Resize/lanczos/pixman_separable");
    row("rotation 33 degrees, kind 11 vs pixman", "Rotate/quorva_checked", "Rotate/pixman_nearest");
    row("rotation 33 degrees, kind 12 vs pixman", "Rotate/quorva_spans", "Rotate/pixman_nearest");
}

} // namespace

int main(int argc, char** argv)
{
    Register("Rule/quorva", [](benchmark::State& s) { Rule(s, Px_BestImpl()); });
    Register("Rule/quorva_scalar", [](benchmark::State& s) { Rule(s, PX_IMPL_SCALAR); });
    Register("Rule/pixman_over_a8_mask", PixmanOverMask);
    Register("Resize/bilinear/quorva", [](benchmark::State& s) { Resize(s, RESIZE_BILINEAR, true); });
    Register("Resize/bilinear/quorva_plain", [](benchmark::State& s) { Resize(s, RESIZE_BILINEAR, false); });
    Register("Resize/bilinear/pixman_separable", [](benchmark::State& s) {
        PixmanScale(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, PIXMAN_KERNEL_LINEAR, PIXMAN_KERNEL_IMPULSE);
    });
    Register("Resize/bilinear/pixman_bilinear", [](benchmark::State& s) {
        PixmanScale(s, PIXMAN_FILTER_BILINEAR, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE);
    });
    Register("Resize/lanczos/quorva", [](benchmark::State& s) { Resize(s, RESIZE_LANCZOS, true); });
    Register("Resize/lanczos/pixman_separable", [](benchmark::State& s) {
        PixmanScale(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_LANCZOS2);
    });
    Register("Rotate/quorva_checked", [](benchmark::State& s) { Rotate(s, ROTATE_CHECKED); });
    Register("Rotate/quorva_spans", [](benchmark::State& s) { Rotate(s, ROTATE_SPANS); });
    Register("Rotate/pixman_nearest", PixmanRotate);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter);
    benchmark::Shutdown();
    return 0;
}
