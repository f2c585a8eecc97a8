// The layer image command as games use it, from the outside: a compiled game loads pictures
// from kcg files into layers, runs every picture operation with the layer image command,
// exports each result with the file command as a PNG, and every exported pixel is compared
// with the independent reference (tests/layers/image_reference.h) computed from the same
// pictures, in both kernel sets.
#include "foundation/pack.h"
#include "foundation/rand.h"
#include "include/pixel_settings.h"
#include "layers/pixel_kernels.h"
#include "tests/layers/image_reference.h"
#include "tests/shell/png_pixels.h"
#include "tests/support/layer_tree.h"
#include "tests/vm/script_game.h"
#include "tools/gamedata/kcg_writer.h"
#include "tools/gamedata/pack_writer.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;
using gamedata::EVAL_STRING;
using gamedata::Param;
using imgref::Pic;

// The pictures the game loads, by file name.
const std::map<std::string, Pic>& Sources()
{
    // "a" and "b" share one size, so two-picture operations can pair them pixel by pixel. "t" is
    // larger, which leaves a border around a drawn picture where untouched pixels are compared
    // too. "w" is 29 x 21, so the resize rows give its last column and row as 28 and 20.
    static const std::map<std::string, Pic> pictures = {
        {"a", imgref::Seeded(24, 18, 1, true)},  {"b", imgref::Seeded(24, 18, 2, true)},
        {"r", imgref::Seeded(26, 20, 3, false)}, {"t", imgref::Seeded(31, 27, 4, true)},
        {"w", imgref::Seeded(29, 21, 5, true)},
    };
    return pictures;
}

// What a layer holds after its picture loaded, and after the opaque set-up (the alpha fill
// of 255, which clears the layer's alpha flag).
Pic Input(const std::string& name, bool opaque)
{
    // The reference starts from the picture as it stands after loading, not from the raw seeded
    // bytes, because that is what the command under test works on.
    Pic p = imgref::Loaded(Sources().at(name));
    return opaque ? imgref::Fill(p, imgref::Whole(p), 255, 2) : p;
}

using Inputs = std::vector<Pic>;
using Expected = std::function<Pic(const Inputs&, imgref::KernelSet)>;

// One operation: the pictures loaded into its first to fourth layers ("" for a layer the
// command creates), its parameters other than the layer paths, the layer whose picture is
// exported, and the picture expected there.
struct ScriptOp {
    std::string name;
    // The index in this list is also the number of the parameter that carries the layer path, so
    // an empty entry still holds its place.
    std::vector<std::string> pictures;
    std::vector<Param> params;
    // Index into pictures, counting the empty entries: 1 in a row with {"a", ""} exports the layer
    // the command created.
    int result;
    Expected expected;
    // Applies to the first picture alone. The script fills that layer's alpha before the operation
    // and Input does the same for the reference, so both sides must keep to the same rule.
    bool opaque = false;
};

// The value travels as script source text. Taking it as 64 bits keeps 0xFF00FF00 positive, so the
// script gets 4278190080 and not a negative number.
Param P(uint8_t p, int64_t v)
{
    return {p, std::to_string(v)};
}

// A row's position in the list names its layers and its exported file, and every row loads its own
// layers, so an operation done in place cannot change the input of a later row.
std::vector<ScriptOp> Operations()
{
    using namespace imgref;
    // Lies inside the 24 x 18 picture with a margin on all four sides. Since the whole export is
    // compared, a row using it also checks that pixels outside the rectangle are left as they
    // should be.
    const Rect part{2, 3, 17, 12};
    // The corners go out as p12 = x1, p13 = y1, p14 = x2, p15 = y2. The canvas row does not use
    // this helper, as there p12 and p14 are the horizontal margins and p13 and p15 the vertical
    // ones.
    auto rect = [](Rect r) { return std::vector<Param>{P(12, r.x1), P(13, r.y1), P(14, r.x2), P(15, r.y2)}; };
    auto with = [](std::vector<Param> a, const std::vector<Param>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The expectations run after this function has returned, so those that use the rectangle
    // capture it by value; a reference to the local would dangle.
    std::vector<ScriptOp> ops = {
        {"brightness on a part, in place",
         {"a"},
         with({P(9, 200), P(42, 1)}, rect(part)),
         0,
         [=](const Inputs& in, KernelSet) { return Brightness(in[0], part, 200); }},
        {"saturation into a copy",
         {"a", ""},
         {P(9, 60), P(31, 1)},
         1,
         [](const Inputs& in, KernelSet) { return Saturation(in[0], Whole(in[0]), 60); }},
        {"colour balance",
         {"a"},
         {P(9, 0x30A0E0), P(32, 1)},
         0,
         [](const Inputs& in, KernelSet) { return ColorBalance(in[0], Whole(in[0]), 0x30A0E0); }},
        {"sepia",
         {"a"},
         {P(33, 1)},
         0,
         [](const Inputs& in, KernelSet) { return Sepia(in[0], Whole(in[0])); }},
        {"threshold on a part, into a copy of the whole",
         {"a", ""},
         with({P(9, 100), P(43, 1)}, rect(part)),
         1,
         [=](const Inputs& in, KernelSet) { return Threshold(in[0], part, 100); }},
        {"flip on a part",
         {"a"},
         with({P(44, 1)}, rect(part)),
         0,
         [=](const Inputs& in, KernelSet) { return Flip(in[0], part); }},
        {"mirror on a part",
         {"a"},
         with({P(45, 1)}, rect(part)),
         0,
         [=](const Inputs& in, KernelSet) { return Mirror(in[0], part); }},
        {"mosaic",
         {"a"},
         {P(9, 5), P(46, 1)},
         0,
         [](const Inputs& in, KernelSet) { return Mosaic(in[0], Whole(in[0]), 5); }},
        {"blur",
         {"a"},
         {P(9, 3), P(47, 1)},
         0,
         [](const Inputs& in, KernelSet) { return Blur(in[0], Whole(in[0]), 3); }},
        {"blur of an opaque picture",
         {"a"},
         {P(9, 2), P(47, 1)},
         0,
         [](const Inputs& in, KernelSet) { return Blur(in[0], Whole(in[0]), 2); },
         true},
        {"blur rows",
         {"a"},
         {P(9, 4), P(48, 1)},
         0,
         [](const Inputs& in, KernelSet) { return BlurH(in[0], Whole(in[0]), 4); },
         true},
        {"blur columns",
         {"a"},
         {P(9, 4), P(49, 1)},
         0,
         [](const Inputs& in, KernelSet) { return BlurV(in[0], Whole(in[0]), 4); }},
        {"blur rows then columns",
         {"a"},
         with({P(9, 1), P(50, 1)}, rect(part)),
         0,
         [=](const Inputs& in, KernelSet) { return Blur(in[0], part, 1); }},
        {"blur of the alpha",
         {"a"},
         {P(9, 2), P(51, 1)},
         0,
         [](const Inputs& in, KernelSet) { return BlurAlpha(in[0], Whole(in[0]), 2); }},
        {"blur of the alpha, rows then columns",
         {"a"},
         {P(9, 6), P(52, 1)},
         0,
         [](const Inputs& in, KernelSet) { return BlurAlpha(in[0], Whole(in[0]), 6); }},
        {"noise",
         {"a"},
         {P(9, 6), P(53, 1)},
         0,
         [](const Inputs& in, KernelSet) {
             // The same seed is set just before the game runs, so the reference draws the same
             // sequence as the command. This holds only while nothing else in the script draws
             // from the noise generator before this row's command; a second noise row would start
             // further along the sequence.
             Rand_SeedNoise(77);
             return Noise(in[0], 6, [] { return Rand_NextNoise(); });
         }},
        {"wave rows",
         {"a"},
         {P(9, 4), P(10, 30), P(54, 1)},
         0,
         [](const Inputs& in, KernelSet) { return Wave(in[0], Whole(in[0]), 4, 30, 1); }},
        {"wave columns",
         {"a"},
         {P(9, 3), P(10, -60), P(55, 1)},
         0,
         [](const Inputs& in, KernelSet) { return Wave(in[0], Whole(in[0]), 3, -60, 2); }},
        {"wave both on a part",
         {"a"},
         with({P(9, 9), P(10, 100), P(56, 1)}, rect(part)),
         0,
         [=](const Inputs& in, KernelSet) { return Wave(in[0], part, 9, 100, 3); }},
        {"swirl",
         {"a"},
         {P(9, 1200), P(61, 1)},
         0,
         [](const Inputs& in, KernelSet) { return Swirl(in[0], Whole(in[0]), 1200); }},
        {"negative",
         {"a"},
         {P(57, 1)},
         0,
         [](const Inputs& in, KernelSet) { return Negative(in[0], Whole(in[0])); }},
        {"fill the colour of a part",
         {"a"},
         with({P(9, 0x123456), P(58, 1)}, rect(part)),
         0,
         [=](const Inputs& in, KernelSet) { return Fill(in[0], part, 0x123456, 1); }},
        {"fill the alpha",
         {"a"},
         {P(9, 0x40), P(59, 1)},
         0,
         [](const Inputs& in, KernelSet) { return Fill(in[0], Whole(in[0]), 0x40, 2); }},
        {"fill the whole value",
         {"a"},
         {P(9, 0xFF00FF00), P(60, 1)},
         0,
         [](const Inputs& in, KernelSet) { return Fill(in[0], Whole(in[0]), 0xFF00FF00u, 3); }},
        {"copy of a part",
         {"a", ""},
         with({P(64, 1)}, rect(part)),
         1,
         [=](const Inputs& in, KernelSet) { return PerPixel(in[0], part, [](uint8_t*) {}); }},
        {"nearest resize",
         {"w", ""},
         {P(24, 1), P(16, 40), P(17, 13)},
         1,
         [](const Inputs& in, KernelSet) { return Nearest(in[0], 0, 0, 28, 20, 40, 13); }},
        {"bilinear resize",
         {"w", ""},
         {P(25, 1), P(16, 17), P(17, 33)},
         1,
         [](const Inputs& in, KernelSet set) { return Bilinear(in[0], 0, 0, 2800, 2000, 1700, 3300, set); }},
        {"bilinear resize of a part in hundredths",
         {"w"},
         {P(25, 1), P(18, 150), P(19, 275), P(20, 2210), P(21, 1800), P(22, 3150), P(23, 1020)},
         0,
         [](const Inputs& in, KernelSet set) {
             // Corners and target are all in hundredths: the source runs from (1.50, 2.75) to
             // (22.10, 18.00). p16 and p17 are left out and count as 0, so the target size comes
             // from p22 and p23 alone: 3150 and 1020 give 31 x 10 whole pixels.
             return Bilinear(in[0], 150, 275, 2210, 1800, 3150, 1020, set);
         }},
        {"bicubic resize",
         {"w", ""},
         {P(26, 1), P(16, 50), P(17, 11)},
         1,
         [](const Inputs& in, KernelSet) { return Bicubic(in[0], 0, 0, 28, 20, 50, 11); }},
        {"supersampled resize",
         {"w", ""},
         {P(27, 1), P(16, 13), P(17, 9)},
         1,
         [](const Inputs& in, KernelSet) { return Supersample(in[0], 0, 0, 2800, 2000, 1300, 900); }},
        {"Lanczos resize",
         {"w", ""},
         {P(28, 1), P(16, 19), P(17, 40)},
         1,
         [](const Inputs& in, KernelSet) { return Lanczos(in[0], 19, 40); }},
        {"rotation by 33 degrees",
         {"w"},
         {P(9, 33), P(29, 1)},
         0,
         [](const Inputs& in, KernelSet) { return Rotate(in[0], 33); }},
        {"rotation by -90 degrees along spans, into a copy",
         {"w", ""},
         {P(9, -90), P(29, 2)},
         1,
         [](const Inputs& in, KernelSet) { return Rotate(in[0], 270); }},
        {"blit",
         {"a", "t"},
         {P(12, -3), P(13, 5), P(34, 1)},
         1,
         [](const Inputs& in, KernelSet) {
             // The inputs are const, so the target is copied and drawn on. At x -3 the first three
             // columns of the 24 wide source fall off the left edge and the rest cover columns 0
             // to 20.
             Pic t = in[1];
             BlitOver(in[0], 256, t, 256, -3, 5, false);
             return t;
         }},
        {"blit scaled by the second's opacity",
         {"a", "t"},
         {P(12, 9), P(13, 12), P(35, 1)},
         1,
         [](const Inputs& in, KernelSet) {
             // Here the source is cut at the other two edges: from (9, 12) it would reach column
             // 32 and row 29, while the target ends at column 30 and row 26.
             Pic t = in[1];
             BlitOver(in[0], 256, t, 256, 9, 12, true);
             return t;
         }},
        {"mix at 127",
         {"a", "b", "t"},
         {P(9, 127), P(12, 3), P(13, 2), P(36, 1)},
         2,
         [](const Inputs& in, KernelSet set) {
             // This row and the two bilinear ones hand the kernel set to the reference, as their
             // expected pixels may depend on it. The remaining rows expect the same picture from
             // both sets.
             Pic t = in[2];
             Mix(in[0], in[1], t, 3, 2, 127, set);
             return t;
         }},
        {"rule transition, soft edge",
         {"a", "b", "r", "t"},
         {P(9, 100), P(10, 64), P(12, 4), P(13, -2), P(37, 1)},
         3,
         [](const Inputs& in, KernelSet) {
             // At y -2 the top two rows of the sources fall above the target, so the clipping has
             // to move all three sources along together.
             Pic t = in[3];
             Rule(in[0], in[1], in[2], t, 4, -2, 100, 64);
             return t;
         }},
        {"rule transition, hard edge",
         {"a", "b", "r", "t"},
         {P(9, 128), P(10, 256), P(37, 1)},
         3,
         [](const Inputs& in, KernelSet) {
             Pic t = in[3];
             Rule(in[0], in[1], in[2], t, 0, 0, 128, 256);
             return t;
         }},
        {"rule transition into the first itself",
         {"a", "b", "r", "a"},
         {P(9, 200), P(10, 30), P(37, 1)},
         0,
         [](const Inputs& in, KernelSet) {
             // The target starts as a copy while the reference goes on reading the unchanged first
             // picture. The command has one layer for both, so its result must not depend on
             // pixels it has already overwritten.
             Pic t = in[0];
             Rule(in[0], in[1], in[2], t, 0, 0, 200, 30);
             return t;
         }},
        {"keep differing pixels",
         {"a", "a"},
         {P(12, 2), P(13, 0), P(38, 1)},
         1,
         [](const Inputs& in, KernelSet) {
             // Both layers show the same picture, so the shift of two columns is what makes pixels
             // differ.
             Pic t = in[1];
             Mask(in[0], t, 2, 0, false);
             return t;
         }},
        {"keep equal pixels",
         {"a", "a"},
         {P(39, 1)},
         1,
         [](const Inputs& in, KernelSet) {
             // Without a shift each pixel meets its own copy, so this row covers the case where
             // all of them are equal.
             Pic t = in[1];
             Mask(in[0], t, 0, 0, true);
             return t;
         }},
        {"trim", {"a"}, {P(9, 15), P(40, 1)}, 0, [](const Inputs& in, KernelSet) { return Trim(in[0], 15); }},
        {"canvas",
         {"a"},
         {P(12, 3), P(14, -4), P(13, 0), P(15, 5), P(41, 1)},
         0,
         [](const Inputs& in, KernelSet) { return Canvas(in[0], 3, -4, 0, 5); }},
    };
    return ops;
}

// String parameters are script expressions, so they need the quotes of a literal. Nothing is
// escaped; the names passed here are only letters, digits and underscores.
std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// Binary mode keeps the PNG bytes as they are on every platform. A file that cannot be opened
// reads as an empty string.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LayerImageScriptTest : public ::testing::TestWithParam<PxSet> {
protected:
    LayerImageScriptTest()
    {
        keepAllowSse_ = g_allowSse;
        // The plain set is what a player gets with the SIMD switches off.
        g_allowSse = GetParam() == PX_SET_SSE ? 1 : 0;
    }
    // The switch is put back first, so that the kernels are set up again under the restored value
    // and the set forced by the test does not stay for the tests after it.
    ~LayerImageScriptTest() override
    {
        g_allowSse = keepAllowSse_;
        Px_InitKernels();
    }

private:
    uint8_t keepAllowSse_ = 1;
};

// All operations go into one script that runs once; the exports are then read back and compared
// row by row. A fatal assertion in the comparison ends the test at the first wrong byte, and the
// trace names the operation.
TEST_P(LayerImageScriptTest, EveryOperationExportsThePictureTheReferenceComputes)
{
    const std::vector<ScriptOp> ops = Operations();
    gamedata::ScriptWriter w = vmtest::Writer();
    int64_t order = 1;
    for (size_t i = 0; i < ops.size(); ++i) {
        const ScriptOp& op = ops[i];
        // A copy, to which the layer paths are appended last; the lookup of the exported layer
        // below relies on that order.
        std::vector<Param> params = op.params;
        std::map<std::string, std::string> named; // a picture loaded once per operation
        for (size_t k = 0; k < op.pictures.size(); ++k) {
            std::string layer = "op" + std::to_string(i) + "_" + std::to_string(k);
            const std::string& picture = op.pictures[k];
            // Only the fourth place reuses a layer. The mask rows name "a" twice as well, but in
            // the second place, and there they need two separate layers.
            if (!picture.empty() && named.count(picture) && picture == op.pictures[0] && k == 3)
                layer = named[picture]; // the first layer named again: the result goes into it
            else if (!picture.empty()) {
                named[picture] = layer;
                w.Command(
                    CMD_LAYER,
                    {{0, Quoted(layer), EVAL_STRING}, P(6, order++), {33, Quoted(picture), EVAL_STRING}});
                if (op.opaque && k == 0)
                    w.Command(CMD_LAYER_IMAGE, {{0, Quoted(layer), EVAL_STRING}, P(9, 255), P(59, 1)});
            }
            // An empty entry gets a path too, though no layer command was written for it, so the
            // image command has to create that layer.
            params.push_back({static_cast<uint8_t>(k), Quoted(layer), EVAL_STRING});
        }
        w.Command(CMD_LAYER_IMAGE, params);
        // The paths are the last entries of params. For "mix at 127" there are 4 parameters and 3
        // paths, so the index is 7 - 3 + 2 = 6, the third layer.
        const std::string result = params[params.size() - op.pictures.size() + op.result].expr;
        w.Command(CMD_FILE_OPERATION,
                  {{0, Quoted("out" + std::to_string(i)), EVAL_STRING}, {10, result, EVAL_STRING}});
    }
    vmtest::Idle(w);
    gamedata::CompiledGame game = vmtest::BaseGame();
    w.AddTo(game, "start.txt");

    qvtest::GameRunner runner(game);
    qvtest::LayerTree layers(64, 48);
    // Chosen after the runner and the layer tree are built, so this is the last choice made here
    // before the game loads.
    Px_UseKernels(GetParam(), Px_BestImpl());
    // The pictures in a pack, as games ship them: kcg files under picture names.
    std::vector<gamedata::PackFile> entries;
    for (const auto& [name, picture] : Sources()) {
        const std::string bgra(picture.px.begin(),
                               picture.px.begin() + static_cast<std::ptrdiff_t>(picture.Bytes()));
        // The entry is named like a PNG but holds kcg data, and its type field says so; the script
        // asks for the name without an extension.
        entries.push_back({name + ".png", gamedata::BuildKcg(picture.w, picture.h, bgra).bytes,
                           gamedata::PackStore::Stored, FTYPE_KCG});
    }
    ASSERT_TRUE(gamedata::WritePack((runner.folder() / "pictures.kpf").string(), entries));
    // The pack has to be on disk before the survey, and the survey has to come before loading, so
    // that the game can find its pictures.
    ASSERT_EQ(Pack_Survey(), 0);
    ASSERT_EQ(runner.Load(), 0);
    // Seeded after loading, so that nothing drawn during the load can shift the sequence the noise
    // row expects.
    Rand_SeedNoise(77);
    runner.Run(2);
    // Done before the next assertion, because a failure there returns from the test at once and
    // would leave the index of this test's pack behind.
    Pack_ResetIndex();
    ASSERT_TRUE(runner.Codes().empty()) << runner.FirstText();

    const imgref::KernelSet set = GetParam() == PX_SET_SSE ? imgref::SSE : imgref::PLAIN;
    for (size_t i = 0; i < ops.size(); ++i) {
        const ScriptOp& op = ops[i];
        SCOPED_TRACE(op.name);
        Inputs in;
        // An empty picture still adds an entry, so in[k] always matches layer k. The list being
        // empty marks the first picture, the same one the script made opaque.
        for (const std::string& picture : op.pictures)
            in.push_back(picture.empty() ? Pic() : Input(picture, op.opaque && in.empty()));
        const Pic expected = op.expected(in, set);
        const std::string png =
            shelltest::PngBgra(Read(runner.folder() / ("out" + std::to_string(i) + ".png")));
        const std::vector<uint8_t> want = imgref::Exported(expected);
        // Equal sizes keep the loop below within both buffers.
        ASSERT_EQ(png.size(), want.size());
        // The cast matters where char is signed: a byte of 200 would otherwise compare as -56. The
        // message turns the offset into a position: with a width of 24, byte 1022 is pixel 255, so
        // column 15, row 10, byte 2.
        for (size_t b = 0; b < want.size(); ++b)
            ASSERT_EQ(static_cast<uint8_t>(png[b]), want[b])
                << "pixel (" << b / 4 % expected.w << ", " << b / 4 / expected.w << ") byte " << b % 4;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, LayerImageScriptTest, ::testing::Values(PX_SET_PLAIN, PX_SET_SSE),
                         [](const ::testing::TestParamInfo<PxSet>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must differ between the parameters.
                             return info.param == PX_SET_SSE ? "Sse" : "Plain";
                         });

} // namespace
