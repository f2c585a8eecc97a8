// Picture loads against the libraries alone. PNG and JPEG loads of 1280x720 and 1920x1080
// pictures through the engine's whole path (read from the file source, decode, allocate the
// buffer, transparent-colour pass) beside libpng's simplified decode and TurboJPEG's
// decode of the same bytes into a buffer of their own (goal: within 10 %). kcg loads with 1
// and 2 pool workers beside zlib's single-stream uncompress of the same picture, stored kcg
// beside memcpy. Every
// reference decodes into a buffer from the engine's own allocator, as the engine does, so
// that only the work on the pixels is compared.
#include "foundation/memory.h"
#include "imagefiles/kcg.h"
#include "imagefiles/picture.h"
#include "include/pixel_settings.h"
#include "layers/pool.h"
#include "tests/imagefiles/memory_file.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/kcg_writer.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

struct Size {
    int32_t w, h;
};
constexpr Size SIZES[] = {{1280, 720}, {1920, 1080}};

// A picture like a game's background or character: smooth shading, edges, fine noise, and
// (for the alpha forms) a soft-edged silhouette with fully transparent surroundings.
std::string MakeScene(int32_t w, int32_t h, bool alpha)
{
    std::mt19937 rng(17);
    std::string bgra(static_cast<size_t>(w) * h * 4, '\0');
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            auto* p = reinterpret_cast<uint8_t*>(&bgra[(static_cast<size_t>(y) * w + x) * 4]);
            double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
            int noise = static_cast<int>(rng() % 7) - 3;
            int band = ((x / 97) + (y / 61)) % 4 == 0 ? 40 : 0;
            p[0] = static_cast<uint8_t>(
                std::clamp(static_cast<int>(200 * fy + 30 * std::sin(fx * 9)) + noise, 0, 255));
            p[1] = static_cast<uint8_t>(
                std::clamp(static_cast<int>(120 + 90 * std::sin(fx * 5 + fy * 3)) + band, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(static_cast<int>(220 * fx) + noise, 0, 255));
            double d = std::hypot(fx - 0.5, (fy - 0.55) * 1.4);
            p[3] = !alpha     ? 255
                   : d < 0.30 ? 255
                   : d > 0.34 ? 0
                              : static_cast<uint8_t>((0.34 - d) / 0.04 * 255);
        }
    return bgra;
}

// Each scene is drawn once; every file format of a size is made from it.
const std::string& Scene(int32_t w, int32_t h, bool alpha)
{
    static std::map<std::string, std::string> drawn;
    std::string& scene = drawn[std::to_string(w) + "x" + std::to_string(h) + (alpha ? "a" : "")];
    if (scene.empty()) scene = MakeScene(w, h, alpha);
    return scene;
}

std::string EncodePng(int32_t w, int32_t h, const std::string& bgra, bool alpha)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    std::string source = bgra;
    if (!alpha) { // to 3 bytes per pixel
        source.clear();
        for (size_t i = 0; i < bgra.size(); i += 4) source.append(bgra, i, 3);
    }
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, source.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, source.data(), 0, nullptr);
    out.resize(size);
    return out;
}

std::string EncodeJpeg(int32_t w, int32_t h, const std::string& bgra, int sampling)
{
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, reinterpret_cast<const unsigned char*>(bgra.data()), w, 0, h, TJPF_BGRA, &jpeg, &size,
                sampling, 90, 0);
    std::string out(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// Inputs are made once, on first use.
const std::string& Input(const std::string& key, int32_t w, int32_t h)
{
    static std::map<std::string, std::string> made;
    const std::string id = key + "/" + std::to_string(w) + "x" + std::to_string(h);
    auto it = made.find(id);
    if (it != made.end()) return it->second;
    std::string& bytes = made[id];
    if (key == "png-rgba") bytes = EncodePng(w, h, Scene(w, h, true), true);
    if (key == "png-rgb") bytes = EncodePng(w, h, Scene(w, h, false), false);
    if (key == "jpeg-420") bytes = EncodeJpeg(w, h, Scene(w, h, false), TJSAMP_420);
    if (key == "jpeg-444") bytes = EncodeJpeg(w, h, Scene(w, h, false), TJSAMP_444);
    if (key == "kcg-zlib") bytes = gamedata::BuildKcg(w, h, Scene(w, h, true)).bytes;
    if (key == "kcg-stored") {
        gamedata::KcgOptions stored;
        stored.store = gamedata::KcgStore::Stored;
        bytes = gamedata::BuildKcg(w, h, Scene(w, h, true), stored).bytes;
    }
    if (key == "zlib-one-stream") bytes = gamedata::Deflate(Scene(w, h, true), 6);
    return bytes;
}

const std::string& InputFor(const char* kind, const benchmark::State& state)
{
    return Input(kind, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
}

void SetPixels(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// The engine's load of a file of `type`: the file source's read, the decode into a new
// buffer, the transparent-colour pass.
void EngineLoad(benchmark::State& state, const char* kind, uint8_t type)
{
    const std::string& bytes = InputFor(kind, state);
    imgtest::MemoryFile file(bytes, type);
    for (auto _ : state) {
        ImgPicture picture;
        if (file.Load(&picture) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(picture.pixels);
        Img_FreePicture(&picture);
    }
    SetPixels(state);
    state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024;
}

void Png_Engine(benchmark::State& state, const char* kind)
{
    EngineLoad(state, kind, FTYPE_PNG);
}

void Png_Reference_LibpngSimplified(benchmark::State& state, const char* kind)
{
    const std::string& bytes = InputFor(kind, state);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        image.format = PNG_FORMAT_BGRA;
        void* out = Px_Alloc(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, out, 0, nullptr)) state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(out);
        Px_Free(out);
    }
    SetPixels(state);
    state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024;
}

void Jpeg_Engine(benchmark::State& state, const char* kind)
{
    EngineLoad(state, kind, FTYPE_JPG);
}

void Jpeg_Reference_TurboJpeg(benchmark::State& state, const char* kind)
{
    const std::string& bytes = InputFor(kind, state);
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        void* out = Px_Alloc(static_cast<size_t>(w) * h * 4);
        if (tjDecompress2(handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                          static_cast<unsigned char*>(out), w, 0, h, TJPF_BGRA, 0) != 0)
            state.SkipWithError("TurboJPEG failed");
        benchmark::DoNotOptimize(out);
        Px_Free(out);
    }
    tjDestroy(handle);
    SetPixels(state);
    state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024;
}

void Kcg_Engine(benchmark::State& state, const char* kind)
{
    EngineLoad(state, kind, FTYPE_KCG);
}

void Kcg_Reference_ZlibOneStream(benchmark::State& state)
{
    const std::string& packed = InputFor("zlib-one-stream", state);
    const size_t bytes = static_cast<size_t>(state.range(0) * state.range(1) * 4);
    for (auto _ : state) {
        void* out = Px_Alloc(bytes);
        uLongf size = bytes;
        if (uncompress(static_cast<Bytef*>(out), &size, reinterpret_cast<const Bytef*>(packed.data()),
                       packed.size()) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out);
        Px_Free(out);
    }
    SetPixels(state);
}

void Kcg_Reference_Memcpy(benchmark::State& state)
{
    const std::string& file = InputFor("kcg-stored", state);
    const size_t bytes = static_cast<size_t>(state.range(0) * state.range(1) * 4);
    for (auto _ : state) {
        void* out = Px_Alloc(bytes);
        std::memcpy(out, file.data() + KCG_HEADER_BYTES, bytes);
        benchmark::DoNotOptimize(out);
        Px_Free(out);
    }
    SetPixels(state);
}

// The kcg load with the worker pool running `workers` workers (1: the parts inflate one
// after the other; 2: at once on workers 0 and 1).
void Kcg_Engine_Workers(benchmark::State& state)
{
    const uint8_t kept = g_workerCount;
    g_workerCount = static_cast<uint8_t>(state.range(2));
    if (App_StartWorkerPool() != 0) state.SkipWithError("no worker pool");
    EngineLoad(state, "kcg-zlib", FTYPE_KCG);
    App_StopWorkerPool();
    g_workerCount = kept;
}

// With --benchmark_repetitions=N the fastest run is reported too: on a shared machine it is
// the figure least disturbed by other work.
void Settings(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->MinTime(0.1)->UseRealTime();
    b->ComputeStatistics("min",
                         [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (Size s : SIZES) b->Args({s.w, s.h});
    b->ArgNames({"w", "h"});
    Settings(b);
}

void WorkerSizes(benchmark::internal::Benchmark* b)
{
    for (Size s : SIZES)
        for (int workers : {1, 2}) b->Args({s.w, s.h, workers});
    b->ArgNames({"w", "h", "workers"});
    Settings(b);
}

} // namespace

BENCHMARK_CAPTURE(Png_Engine, rgba, "png-rgba")->Apply(Sizes);
BENCHMARK_CAPTURE(Png_Reference_LibpngSimplified, rgba, "png-rgba")->Apply(Sizes);
BENCHMARK_CAPTURE(Png_Engine, rgb, "png-rgb")->Apply(Sizes);
BENCHMARK_CAPTURE(Png_Reference_LibpngSimplified, rgb, "png-rgb")->Apply(Sizes);
BENCHMARK_CAPTURE(Jpeg_Engine, q90_420, "jpeg-420")->Apply(Sizes);
BENCHMARK_CAPTURE(Jpeg_Reference_TurboJpeg, q90_420, "jpeg-420")->Apply(Sizes);
BENCHMARK_CAPTURE(Jpeg_Engine, q90_444, "jpeg-444")->Apply(Sizes);
BENCHMARK_CAPTURE(Jpeg_Reference_TurboJpeg, q90_444, "jpeg-444")->Apply(Sizes);
BENCHMARK(Kcg_Engine_Workers)->Apply(WorkerSizes);
BENCHMARK(Kcg_Reference_ZlibOneStream)->Apply(Sizes);
BENCHMARK_CAPTURE(Kcg_Engine, stored, "kcg-stored")->Apply(Sizes);
BENCHMARK(Kcg_Reference_Memcpy)->Apply(Sizes);
