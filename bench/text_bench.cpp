// A 40-character line of Japanese drawn into a layer at sizes 20 and 64, smooth and sharp,
// with an outline of 2 (nine copies), beside FreeType rendering the same characters alone at
// the same render size (monochrome, the face "ＭＳ ゴシック" stands for: IPAGothic) in the
// same run. The table at the end gives our time per line and its ratio to FreeType's.
#include "bench/table_reporter.h"
#include "foundation/memory.h"
#include "include/layer_record.h"
#include "include/layer_text.h"
#include "layers/layer.h"
#include "layers/pixel_kernels.h"
#include "text/glyph.h"
#include "text/text.h"

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <string>
#include <vector>

namespace {

// 40 characters, code page 932 (the source is compiled to it) and as code points.
const char LINE[] = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじ";
// The same sentence as LINE, and the two must change together, or the two benchmarks would draw
// different text. The u8 prefix keeps it UTF-8 whatever character set the compiler uses for plain
// literals.
const char8_t LINE_UTF8[] = u8"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじ";

// Decodes the UTF-8 by hand: the lead byte gives the sequence length and the top bits, and each
// following byte adds six more. There is no validation, so the literal must be well formed. For 吾
// (E5 90 BE), n is 3 and cp goes 0x5, 0x150, 0x543E.
std::vector<uint32_t> CodePoints()
{
    std::vector<uint32_t> out;
    const std::u8string s = LINE_UTF8;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n; ++k) cp = cp << 6 | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

TreeNode* Layer(int32_t w, int32_t h)
{
    auto* n = static_cast<TreeNode*>(Px_AllocZeroed(sizeof(TreeNode)));
    auto* r = static_cast<LayerRecord*>(Px_AllocZeroed(sizeof(LayerRecord)));
    r->width = w;
    r->height = h;
    r->pixels = Layer_NewPixelBuffer(w, h);
    n->payload = r;
    return n;
}

// Allows 40 full-width cells plus 8 spare pixels each way, so size 20 gets a layer of 808 x 28.
// The style goes into slot 0 of global arrays, which each run sets again before its timed loop.
void Quorva(benchmark::State& state, int32_t size, int32_t smooth)
{
    TreeNode* layer = Layer(40 * size + 8, size + 8);
    g_slotSize[0] = g_slotHeight[0] = size;
    g_slotSmooth[0] = static_cast<uint8_t>(smooth);
    g_slotBlend[0] = 1;
    // The layer is not cleared between iterations, so later passes draw over the earlier text.
    for (auto _ : state) Glyph_DrawText(layer, LINE, 2, 4, 4);
}

// Returns an empty path when no match or no file name is found, which FreeTypeAlone then reports
// as a skipped benchmark.
std::string IpaGothicFile()
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    std::string path;
    // The string belongs to the match, so it is copied before the pattern is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

// Opening the face and decoding the text stay outside the timed loop. One iteration loads and
// renders the 40 glyphs, with no outline and no copying into a layer.
void FreeTypeAlone(benchmark::State& state, int32_t renderHeight)
{
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, IpaGothicFile().c_str(), 0, &face) != 0) {
        state.SkipWithError("IPAGothic cannot be opened");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(renderHeight));
    const std::vector<uint32_t> chars = CodePoints();
    for (auto _ : state)
        for (uint32_t ch : chars) {
            FT_Load_Char(face, ch, FT_LOAD_TARGET_MONO | FT_LOAD_RENDER);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    // The face goes first, because closing the library also frees its faces.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Builds the key shared by registration and the final table, such as "Line40/smooth/size:20".
// Benchmark options that add another suffix to the name would make the table lookup miss.
std::string Name(int32_t size, int32_t smooth)
{
    return std::string("Line40/") + (smooth ? "smooth" : "sharp") + "/size:" + std::to_string(size);
}

} // namespace

int main(int argc, char** argv)
{
    Px_InitKernels();
    Font_BuildList();
    for (int32_t size : {20, 64})
        for (int32_t smooth : {1, 0}) {
            benchmark::RegisterBenchmark((Name(size, smooth) + "/quorva_outline2").c_str(),
                                         [=](benchmark::State& s) { Quorva(s, size, smooth); })
                ->Unit(benchmark::kMillisecond);
            // Smooth text is compared at four times the size: 80 for size 20, 256 for size 64.
            benchmark::RegisterBenchmark((Name(size, smooth) + "/freetype_alone").c_str(),
                                         [=](benchmark::State& s) { FreeTypeAlone(s, smooth ? 4 * size : size); })
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nms per 40-character line, outline 2 (nine copies), face IPAGothic\n");
    std::printf("%-22s %12s %16s %8s\n", "", "quorva", "FreeType alone", "ratio");
    for (int32_t size : {20, 64})
        for (int32_t smooth : {1, 0}) {
            const double ours = reporter.Get(Name(size, smooth) + "/quorva_outline2");
            const double ref = reporter.Get(Name(size, smooth) + "/freetype_alone");
            // A benchmark left out by a filter reads as 0, and the ratio then prints 0 instead of
            // dividing by it.
            std::printf("%-22s %12.3f %16.3f %8.2f\n",
                        (std::string(smooth ? "smooth" : "sharp") + ", size " + std::to_string(size)).c_str(), ours,
                        ref, ref > 0 ? ours / ref : 0);
        }
    benchmark::Shutdown();
    return 0;
}
