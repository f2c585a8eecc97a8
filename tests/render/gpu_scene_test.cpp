// The GPU scene through the layer command and the device: pictures cut into tiles by the
// rule (and refused where the grid would overflow); textured layers drawn in every blend
// mode with states and read back into the designated layer, against the blend formulas
// worked out per pixel; a rule mask and a cross-fade partner through the effect's passes;
// scale and a quarter turn; the CPU composition of the same layers; a forced re-creation
// that keeps the picture and a failed one that leaves the CPU drawing; a read-back layer of
// the wrong size reported once; the texture paste and the capture.
#include "foundation/err.h"
#include "include/engine_texts.h"
#include "render/gpu.h"
#include "render/sdev.h"
#include "tests/layers/layer_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace layertest;

namespace {

using Colour = std::array<double, 4>; // B, G, R, A in 0..1

class GpuScene : public LayerTest {
protected:
    void SetUp() override
    {
        keep_ = {g_gpuMagFilter, g_gpuMinFilter, g_gpuMipFilter};
        g_gpuScene = 1;
        g_gpuPresent = 0;
        g_gpuMagFilter = g_gpuMinFilter = 0; // point sampling: texel for texel
        g_gpuMipFilter = -1;
        ASSERT_EQ(D3d_Startup(), 0);
        MakeLeaf("rb", W, H, 0, 0, 1000);
        ASSERT_EQ(Layer({S(0, "rb"), N(13, 1)}), 0);
    }
    void TearDown() override
    {
        D3d_ReleaseAll();
        EXPECT_EQ(Sdev_LiveDevices(), 0);
        EXPECT_EQ(Sdev_LiveResources(), 0);
        Sdev_ClearFailures();
        g_capsChecked = 0;
        g_gpuMagFilter = keep_[0];
        g_gpuMinFilter = keep_[1];
        g_gpuMipFilter = keep_[2];
        g_deviceResetPending = 0;
    }

    int Layer(const std::vector<vmtest::Arg>& args) { return Run(CMD_LAYER, args); }

    // A leaf with a seeded picture, uploaded as textures; `more` are further arguments of the
    // upload's layer command.
    LayerRecord* Textured(const std::string& name, int w, int h, int x, int y, int order, uint32_t seed, bool alpha,
                          std::vector<vmtest::Arg> more = {})
    {
        MakeLeaf(name, w, h, x, y, order);
        LayerRecord* r = Rec(("W0/" + name).c_str());
        Paint(r, seed, alpha);
        more.insert(more.begin(), {S(0, name), N(12, 1)});
        EXPECT_EQ(Layer(more), 0);
        EXPECT_EQ(r->gpuKind, LAYER_KIND_TEXTURED);
        return r;
    }

    // One GPU frame, the deferred changes applied first as the compositor does; the read-back
    // picture.
    const LayerRecord* DrawFrame()
    {
        Layer_ApplyPending(g_layerRoot->firstChild);
        Gpu_DrawFrame();
        return Rec("W0/rb");
    }

    static Colour Texel(const LayerRecord* r, int i, int j)
    {
        if (i < 0 || j < 0 || i >= r->width || j >= r->height) return {0, 0, 0, 0}; // the tile's padding
        const uint8_t* p = r->pixels + (size_t(j) * r->width + i) * 4;
        return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
    }

    // The read-back picture against `want` (target pixel to colour), within 1 a channel.
    static ::testing::AssertionResult Matches(const LayerRecord* rb, const std::function<Colour(int, int)>& want)
    {
        for (int y = 0; y < rb->height; ++y)
            for (int x = 0; x < rb->width; ++x) {
                const Colour c = want(x, y);
                for (int ch = 0; ch < 4; ++ch) {
                    const int expect = int(std::lround(std::clamp(c[ch], 0.0, 1.0) * 255));
                    const int got = rb->pixels[(size_t(y) * rb->width + x) * 4 + ch];
                    if (std::abs(got - expect) > 1)
                        return ::testing::AssertionFailure()
                               << "pixel " << x << "," << y << " channel " << ch << ": " << got << ", want " << expect;
                }
            }
        return ::testing::AssertionSuccess();
    }

private:
    std::array<int8_t, 3> keep_{};
};

// The blend modes' results, per channel from the fixed-function states: s the layer's texel,
// o its opacity as the diffuse colour's value, d what lies below.
Colour BlendReference(int mode, const Colour& s, double o, const Colour& d)
{
    Colour out{};
    auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const double a = clamp(s[3] * o); // every mode's stage-0 alpha
    for (int c = 0; c < 4; ++c) {
        const double sc = c == 3 ? a : clamp(s[c] * (mode == 0 || mode == 1 ? 1.0 : o)); // stage-0 colour
        switch (mode) {
        case 0: out[c] = (c == 3 ? a : s[c]) * a + d[c] * (1 - a); break;
        case 1: out[c] = (c == 3 ? a : s[c]) * a + d[c]; break;
        case 2: out[c] = d[c] - sc * a; break;
        case 3: out[c] = d[c] * (c == 3 ? a : sc * a + (1 - a)); break;        // toward white where transparent
        case 5: out[c] = (c == 3 ? a : sc * a) * (1 - d[c]) + d[c]; break;   // toward black
        case 6: out[c] = std::max(sc, d[c]); break;
        case 7: out[c] = std::min(c == 3 ? a : sc * a + (1 - a), d[c]); break; // toward white
        case 9: out[c] = sc * (1 - d[c]) + d[c] * (1 - sc); break;
        }
        out[c] = clamp(out[c]);
    }
    return out;
}

TEST_F(GpuScene, PicturesAreCutIntoTilesByTheRule)
{
    struct Case {
        const char* what;
        int w, h, limitW, limitH, maxW;
        std::vector<int> widths, heights;
    };
    // clang-format off
    const Case cases[] = {
        {"800 x 600 with the command's limits", 800, 600, 512, 256, 0, {512, 512}, {256, 256, 128}},
        {"1000 x 700 without limits",          1000, 700, 0, 0, 0, {1024}, {1024}},
        {"1 x 1",                              1, 1, 512, 256, 0, {16}, {16}},
        {"512 x 256",                          512, 256, 512, 256, 0, {512}, {256}},
        // One pixel past a tile: the rest gets the smallest tile.
        {"513 x 256",                          513, 256, 512, 256, 0, {512, 16}, {256}},
        {"a device taking 128 at most",        300, 20, 0, 0, 128, {128, 128, 64}, {32}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_maxTextureWidth = c.maxW ? c.maxW : 8192;
        MakeLeaf("t", c.w, c.h, 0, 0, 1);
        LayerRecord* r = Rec("W0/t");
        Paint(r, 9, true);
        ASSERT_EQ(Tex_UploadLayer(r, 0, c.limitW, c.limitH), 0);
        ASSERT_EQ(r->tilesAcross, c.widths.size());
        ASSERT_EQ(r->tilesDown, c.heights.size());
        for (size_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(r->tileWidths[i], c.widths[i]);
        for (size_t i = 0; i < c.heights.size(); ++i) EXPECT_EQ(r->tileHeights[i], c.heights[i]);
        for (size_t i = 0; i < c.widths.size() * c.heights.size(); ++i) EXPECT_NE(r->textures[i], nullptr);
        EXPECT_EQ(r->textures[c.widths.size() * c.heights.size()], nullptr);
        // Half the size, kept in the hundredths fields as it is.
        EXPECT_EQ(r->originX, c.w / 2);
        EXPECT_EQ(r->originY, c.h / 2);
        EXPECT_EQ(r->reuploadTileWidth, c.limitW);
        // The last tile holds the picture's corner and transparent black beyond it.
        const int last = int(c.widths.size() * c.heights.size()) - 1;
        const SdevSurface& s = static_cast<SdevTexture*>(r->textures[last])->level;
        const uint8_t* corner = r->pixels + (size_t(c.h - 1) * c.w + c.w - 1) * 4;
        int cx = c.w - 1, cy = c.h - 1;
        for (size_t i = 0; i + 1 < c.widths.size(); ++i) cx -= c.widths[i];
        for (size_t i = 0; i + 1 < c.heights.size(); ++i) cy -= c.heights[i];
        EXPECT_EQ(std::memcmp(s.bits + int64_t(cy) * s.pitch + cx * 4, corner, 4), 0);
        const uint8_t zero[4] = {};
        if (cx + 1 < s.width) {
            EXPECT_EQ(std::memcmp(s.bits + int64_t(cy) * s.pitch + (cx + 1) * 4, zero, 4), 0);
        }
        if (cy + 1 < s.height) {
            EXPECT_EQ(std::memcmp(s.bits + int64_t(cy + 1) * s.pitch + cx * 4, zero, 4), 0);
        }
        ASSERT_EQ(Run(CMD_LAYER_DELETE, {S(0, "t")}), 0);
    }
    g_maxTextureWidth = 8192;
}

TEST_F(GpuScene, GridsThatOverflowAreRefused)
{
    struct Case {
        const char* what;
        int w, h, limitW, limitH;
        const char8_t* text;
    } cases[] = {
        {"a 32nd row", 16, 8192, 512, 256, u8"TYNUM Overflow Error. SX = 16, SY = 8192, mRest = 256"},
        {"more tiles than slots", 320, 320, 16, 16, u8"TNUM Overflow Error. SX = 320, SY = 320, TX = 20, TY = 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::ReportCapture capture;
        MakeLeaf("t", c.w, c.h, 0, 0, 1);
        LayerRecord* r = Rec("W0/t");
        EXPECT_EQ(Tex_UploadLayer(r, 0, c.limitW, c.limitH), -1);
        ASSERT_EQ(capture.boxes().size(), 1u);
        EXPECT_EQ(capture.boxes()[0].text, U8(c.text));
        for (void* t : r->textures) EXPECT_EQ(t, nullptr);
        ASSERT_EQ(Run(CMD_LAYER_DELETE, {S(0, "t")}), 0);
    }
}

TEST_F(GpuScene, EveryBlendModeWithStatesOverAPicture)
{
    const LayerRecord* bg = Textured("bg", W, H, 0, 0, 1, 3, false);
    for (int mode : {0, 1, 2, 3, 5, 6, 7, 9}) {
        for (int opacity : {256, 150}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", opacity " << opacity);
            const LayerRecord* top =
                Textured("top", 20, 14, 9, 5, 2, 4 + mode, true, {N(41, mode), N(3, opacity)});
            const double o = std::min(opacity, 255) / 255.0;
            // The whole 32 x 16 tile is drawn, its transparent padding too (which some modes
            // leave their mark with).
            EXPECT_TRUE(Matches(DrawFrame(), [&](int x, int y) {
                const Colour d = Texel(bg, x, y);
                if (x < 9 || y < 5 || x >= 9 + 32 || y >= 5 + 16) return d;
                return BlendReference(mode, Texel(top, x - 9, y - 5), o, d);
            }));
            ASSERT_EQ(Run(CMD_LAYER_DELETE, {S(0, "top")}), 0);
        }
    }
}

TEST_F(GpuScene, ModesWithoutStatesKeepThoseOfTheLayerBefore)
{
    const LayerRecord* bg = Textured("bg", W, H, 0, 0, 1, 3, false);
    Textured("light", 10, 10, 2, 2, 2, 4, false, {N(41, 6)});
    // Mode 8 has no states: it draws as lighten too, its colour the diffuse's opaque black
    // modulated (so it never wins over what lies below).
    const LayerRecord* after = Textured("after", 10, 10, 30, 20, 3, 5, false, {N(41, 8)});
    (void)after;
    EXPECT_TRUE(Matches(DrawFrame(), [&](int x, int y) {
        const Colour d = Texel(bg, x, y);
        if (x >= 2 && y >= 2 && x < 12 && y < 12) return BlendReference(6, Texel(Rec("W0/light"), x - 2, y - 2), 1, d);
        if (x >= 30 && y >= 20 && x < 40 && y < 30) {
            Colour out = d;
            out[3] = 1; // the alpha of texture times the diffuse's opaque black meets 1 below
            return out;
        }
        return d;
    }));
}

TEST_F(GpuScene, ScaledAndTurnedLayers)
{
    const LayerRecord* pic = Textured("p", 16, 8, 20, 10, 1, 6, false);
    // Twice the size: every texel covers two by two pixels from the layer's place.
    ASSERT_EQ(Layer({S(0, "p"), N(17, 20000), N(18, 20000)}), 0);
    EXPECT_TRUE(Matches(DrawFrame(), [&](int x, int y) {
        if (x < 20 || y < 10 || x >= 52 || y >= 26) return Colour{0, 0, 0, 0};
        return Texel(pic, (x - 20) / 2, (y - 10) / 2);
    }));
    // A quarter turn (roll, clockwise on the screen) about (27.5, 13.5): target pixel (x, y)
    // shows texel (y - 6, 31 - x).
    ASSERT_EQ(Layer({S(0, "p"), N(17, 10000), N(18, 10000), N(21, 9000), N(22, 2750), N(23, 1350)}), 0);
    EXPECT_TRUE(Matches(DrawFrame(), [&](int x, int y) {
        const int i = y - 6, j = 31 - x;
        if (i < 0 || j < 0 || i >= 16 || j >= 8) return Colour{0, 0, 0, 0};
        return Texel(pic, i, j);
    }));
}

TEST_F(GpuScene, ARuleMaskAndACrossFadeThroughTheEffect)
{
    // The passes sample linearly: at a layer's own size each pixel takes an eighth of the
    // texel to its right and below (the draw's quarter-texel correction); the padding of the
    // 32 x 16 tile beyond the picture is transparent black, and past the tile the edge holds.
    auto linear = [](const LayerRecord* r, int i, int j) {
        Colour out{};
        const int i1 = std::min(i + 1, 31), j1 = std::min(j + 1, 15);
        const Colour a = Texel(r, i, j), b = Texel(r, i1, j), c = Texel(r, i, j1), d = Texel(r, i1, j1);
        for (int ch = 0; ch < 4; ++ch)
            out[ch] = (a[ch] * 0.875 + b[ch] * 0.125) * 0.875 + (c[ch] * 0.875 + d[ch] * 0.125) * 0.125;
        return out;
    };
    const LayerRecord* bg = Textured("bg", W, H, 0, 0, 1, 3, false);
    // The rule: red rising across the picture.
    MakeLeaf("rule", 24, 16, 0, 0, 5);
    LayerRecord* rule = Rec("W0/rule");
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            uint8_t* p = rule->pixels + (size_t(y) * 24 + x) * 4;
            p[0] = 200, p[1] = 100, p[2] = uint8_t(x * 11), p[3] = 255;
        }
    ASSERT_EQ(Layer({S(0, "rule"), N(12, 1), N(2, 0)}), 0); // textured, not drawn itself
    const int threshold = 150, vagueness = 64;
    const LayerRecord* a =
        Textured("a", 24, 16, 8, 6, 2, 7, true, {S(38, "rule"), N(37, threshold), N(40, vagueness), N(3, 200)});
    const double fade = threshold * (256.0 / vagueness + 128) / 65536;
    EXPECT_TRUE(Matches(DrawFrame(), [&](int x, int y) {
        const Colour d = Texel(bg, x, y);
        if (x < 8 || y < 6 || x >= 32 || y >= 22) return d;
        Colour s = linear(a, x - 8, y - 6);
        const double m = linear(rule, x - 8, y - 6)[2];
        const double k = std::clamp((fade - 0.5 * m) * vagueness, 0.0, 1.0);
        s[3] = s[3] * k * (200 / 256.0);
        return BlendReference(0, s, 1, d);
    }));
    // A cross-fade partner instead (the mask's softness 0 turns the rule pass off).
    const LayerRecord* b = Textured("b", 24, 16, 40, 30, 6, 8, true);
    ASSERT_EQ(Layer({S(0, "b"), N(2, 0)}), 0);
    ASSERT_EQ(Layer({S(0, "a"), N(40, 0), S(30, "b"), N(31, 96)}), 0);
    EXPECT_TRUE(Matches(DrawFrame(), [&](int x, int y) {
        const Colour d = Texel(bg, x, y);
        if (x < 8 || y < 6 || x >= 32 || y >= 22) return d;
        const Colour p = linear(a, x - 8, y - 6), q = linear(b, x - 8, y - 6);
        Colour s{};
        for (int ch = 0; ch < 4; ++ch) s[ch] = p[ch] * (1 - 96 / 256.0) + q[ch] * (96 / 256.0);
        s[3] *= 200 / 256.0;
        return BlendReference(0, s, 1, d);
    }));
}

TEST_F(GpuScene, TheReadBackMatchesTheCpuCompositionOfTheSameLayers)
{
    Textured("bg", W, H, 0, 0, 1, 3, false);
    Textured("a", 30, 20, 5, 7, 2, 11, true, {N(3, 180)});
    Textured("b", 25, 25, 30, 15, 3, 12, false, {N(3, 256)});
    const LayerRecord* rb = DrawFrame();
    std::vector<uint8_t> gpu(rb->pixels, rb->pixels + size_t(W) * H * 4);
    // The same layers composed on the CPU: the read-back layer hidden, the scene off.
    ASSERT_EQ(Layer({S(0, "rb"), N(2, 0)}), 0);
    g_gpuScene = 0;
    ASSERT_EQ(Frame(), 0);
    g_gpuScene = 1;
    const LayerRecord* w0 = W0();
    int most = 0;
    for (int i = 0; i < W * H * 4; ++i)
        if (i % 4 != 3) most = std::max(most, std::abs(int(gpu[i]) - int(w0->pixels[i])));
    EXPECT_LE(most, 2); // opacity and alpha in 255ths on the device, in 256ths on the CPU
    std::printf("read-back beside the CPU composition: largest difference %d, allowed 2\n", most);
}

TEST_F(GpuScene, AForcedRecreationKeepsThePicture)
{
    Textured("bg", W, H, 0, 0, 1, 3, false);
    Textured("a", 30, 20, 5, 7, 2, 11, true, {N(3, 180), N(41, 1)});
    const LayerRecord* rb = DrawFrame();
    const std::vector<uint8_t> before(rb->pixels, rb->pixels + size_t(W) * H * 4);
    // A display change re-creates the device, even one that is merely lost for now; a
    // device asking to be reset does too.
    Sdev_SimulateLoss(g_d3d.device, SDEV_ERR_DEVICELOST);
    g_deviceResetPending = 1;
    std::memset(Rec("W0/rb")->pixels, 0x5A, size_t(W) * H * 4);
    rb = DrawFrame();
    EXPECT_EQ(g_deviceResetPending, 0);
    EXPECT_EQ(Sdev_TestCooperativeLevel(g_d3d.device), SDEV_OK); // a new device
    EXPECT_EQ(std::vector<uint8_t>(rb->pixels, rb->pixels + size_t(W) * H * 4), before);
    Sdev_SimulateLoss(g_d3d.device, SDEV_ERR_DEVICENOTRESET);
    rb = DrawFrame();
    EXPECT_EQ(Sdev_TestCooperativeLevel(g_d3d.device), SDEV_OK);
    EXPECT_EQ(std::vector<uint8_t>(rb->pixels, rb->pixels + size_t(W) * H * 4), before);
    EXPECT_EQ(Sdev_LiveDevices(), 1);
}

TEST_F(GpuScene, AFailedRecreationLeavesTheCpuDrawingTheLayers)
{
    qvtest::ReportCapture capture;
    LayerRecord* a = Textured("a", 30, 20, 5, 7, 2, 11, false);
    ASSERT_EQ(Layer({S(0, "rb"), N(2, 0)}), 0);
    Sdev_FailCall(SDEV_CALL_CREATE_DEVICE, 0, 2);
    g_deviceResetPending = 1;
    DrawFrame();
    ASSERT_EQ(capture.boxes().size(), 2u); // the device's own box, then the switch to the CPU
    EXPECT_EQ(capture.boxes()[1].text, U8(u8"GPU描画が出来ませんでした。CPU描画に移行します。"));
    EXPECT_EQ(g_gpuScene, 0);
    EXPECT_EQ(g_gpuPresent, 0);
    EXPECT_EQ(Sdev_LiveDevices(), 0);
    EXPECT_EQ(Sdev_LiveResources(), 0);
    for (void* t : a->textures) EXPECT_EQ(t, nullptr);
    // The layer keeps its picture, and the compositor draws it now.
    Layer_MarkDirty(Node("W0/a"));
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(PixelOf(W0(), 5 + 3, 7 + 2), PixelOf(a, 3, 2));
}

TEST_F(GpuScene, AReadBackLayerOfTheWrongSizeIsReportedOnce)
{
    qvtest::ReportCapture capture;
    ASSERT_EQ(Layer({S(0, "rb"), N(7, 32), N(8, 32), S(33, "")}), 0);
    for (int i = 0; i < 3; ++i) DrawFrame();
    ASSERT_EQ(capture.boxes().size(), 1u);
    EXPECT_EQ(capture.boxes()[0].text,
              U8(u8"転送先バッファとオフスクリーンバッファのサイズが異なります。\r\n(32, 32) --- (64, 48)"));
    ASSERT_EQ(Layer({S(0, "rb"), N(7, 16), N(8, 8), S(33, "")}), 0);
    DrawFrame();
    DrawFrame();
    EXPECT_EQ(capture.boxes().size(), 2u);
}

TEST_F(GpuScene, TheTexturePasteRefillsTilesFromALayerOfTheSameSize)
{
    LayerRecord* target = Textured("t", 20, 12, 0, 0, 2, 1, false);
    MakeLeaf("same", 20, 12, 0, 0, 3);
    MakeLeaf("other", 21, 12, 0, 0, 4);
    MakeLeaf("bare", 20, 12, 0, 0, 5);
    LayerRecord* same = Rec("W0/same");
    Paint(same, 2, true);
    auto* tile = static_cast<SdevTexture*>(target->textures[0]);
    const std::vector<uint8_t> kept(tile->level.bits, tile->level.bits + tile->level.pitch * 12);
    EXPECT_EQ(Cg_PasteTexture(Node("W0/other"), Node("W0/t")), -1); // another size
    EXPECT_EQ(Cg_PasteTexture(Node("W0/same"), Node("W0/bare")), -1); // no tiles to fill
    EXPECT_EQ(std::vector<uint8_t>(tile->level.bits, tile->level.bits + tile->level.pitch * 12), kept);
    ASSERT_EQ(Cg_PasteTexture(Node("W0/same"), Node("W0/t")), 0);
    EXPECT_EQ(target->textures[0], tile); // the same texture, refilled
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ(std::memcmp(tile->level.bits + y * tile->level.pitch, same->pixels + y * 20 * 4, 20 * 4), 0) << y;
}

TEST_F(GpuScene, TheCaptureMakesTheLayerDrawnAloneAnotherLayersPicture)
{
    qvtest::ReportCapture capture;
    const LayerRecord* src = Textured("s", 20, 12, 6, 4, 2, 1, false);
    MakeLeaf("target", 2, 2, 0, 0, 3);
    ASSERT_EQ(Gpu_CaptureLayer(Node("W0/s"), Node("W0/target")), 0);
    const LayerRecord* t = Rec("W0/target");
    ASSERT_EQ(t->width, W);
    ASSERT_EQ(t->height, H);
    EXPECT_TRUE(Matches(t, [&](int x, int y) {
        if (x < 6 || y < 4 || x >= 26 || y >= 16) return Colour{0, 0, 0, 0};
        return Texel(src, x - 6, y - 4);
    }));
    EXPECT_TRUE(capture.boxes().empty());
    // A window wider than any picture: the size is refused and the target left alone.
    windows_[0].logicalWidth = 8193;
    EXPECT_EQ(Gpu_CaptureLayer(Node("W0/s"), Node("W0/target")), -1);
    windows_[0].logicalWidth = W;
    ASSERT_GE(capture.boxes().size(), 1u); // the size's box, then the fatal report's dialog
    EXPECT_EQ(capture.boxes()[0].text, U8(u8"ＣＧサイズが大きすぎます。X=8193, Y=48"));
    EXPECT_EQ(capture.codes(), std::vector<int>{100010});
    EXPECT_EQ(t->width, W);
    g_stopFlag = 0;
}

} // namespace
