// The software device on its own: pixel centres and the top-left rule (every pixel covered
// once by shapes that share edges), point and linear sampling at texel centres, 8-bit
// storage, the texture stage cascade, the blend factors, the pixel programs' edge values,
// the output filters' shared-row path against their per-pixel path on every SIMD level and
// worker count, rectangles against triangles, surface copies and conversions, failures, and
// the adapter's modes.
#include "include/pixel_settings.h"
#include "layers/pixel_kernels.h"
#include "layers/pool.h"
#include "platform/video.h"
#include "render/device.h"
#include "render/sdev.h"
#include "tests/render/scale_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using rendertest::Picture;

// Gives each test its own object and 32 x 24 device, and the helpers for drawing and reading back.
// A test sets the stage and blend states through DiffuseOnly or TextureOnly, clears, draws with
// Quad or Strip, and reads bytes with At. Device state lasts from one draw to the next, so a test
// that changes a state in a loop must set it again for each case.
class Sdev : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Px_InitKernels(); }

    void SetUp() override
    {
        object_ = Sdev_Create(SDEV_SDK_VERSION);
        // A fatal failure here makes googletest skip the test body, but TearDown still runs.
        ASSERT_NE(object_, nullptr);
        MakeDevice(32, 24);
    }

    // Everything is released from the inside out: effect, textures, device, object. The live
    // counts are read only after that, so a surface or texture that a test forgot to release fails
    // the test here.
    void TearDown() override
    {
        // The effect is a global and not a member, so it is also cleared here. Otherwise the next
        // test would start with a pointer to a released effect.
        Sdev_ReleaseEffect(g_lpEffect);
        g_lpEffect = nullptr;
        for (SdevTexture* t : textures_) Sdev_ReleaseTexture(t);
        Sdev_ReleaseDevice(device_);
        Sdev_ReleaseObject(object_);
        EXPECT_EQ(Sdev_LiveDevices(), 0);
        EXPECT_EQ(Sdev_LiveResources(), 0);
        // Planned failures, the two path switches, the pool and the kernel set all outlive the
        // fixture. They are put back so that no test depends on which one ran before it.
        Sdev_ClearFailures();
        g_sdevNoRectPath = g_sdevNoSeparablePrograms = false;
        App_StopWorkerPool();
        Px_UseKernels(g_pxSet, Px_BestImpl());
    }

    // May be called again inside a test for another target size. The former device goes first and
    // its render, stage and sampler states with it, so whatever a test needs beyond the vertex
    // format and cull mode has to be set anew.
    void MakeDevice(int w, int h)
    {
        Sdev_ReleaseDevice(device_);
        SdevPresentParams p{};
        p.backBufferWidth = w;
        p.backBufferHeight = h;
        p.backBufferFormat = SDEV_FMT_A8R8G8B8;
        p.deviceWindow = -1;
        ASSERT_EQ(Sdev_CreateDevice(object_, 0, -1, SDEV_CREATE_MIXED_VERTEXPROCESSING, &p, &device_), SDEV_OK);
        // The vertex format must describe GpuVertex as Strip passes it: positions already in
        // target pixels, a diffuse colour and eight texture coordinate sets.
        ASSERT_EQ(Sdev_SetFVF(device_, SDEV_FVF_XYZRHW | SDEV_FVF_DIFFUSE | 8u << SDEV_FVF_TEXCOUNT_SHIFT), SDEV_OK);
        // The tests' strips wind both ways: Quad's first triangle runs counter-clockwise on the
        // screen, the turned square's clockwise. With either cull mode one of them would vanish.
        Sdev_SetRenderState(device_, SDEV_RS_CULLMODE, SDEV_CULL_NONE);
        width_ = w;
        height_ = h;
    }

    // Colour from the diffuse alone, written over the target (or added with `add`).
    void DiffuseOnly(bool add)
    {
        Sdev_SetTextureStageState(device_, 0, SDEV_TSS_COLOROP, SDEV_TOP_SELECTARG1);
        Sdev_SetTextureStageState(device_, 0, SDEV_TSS_COLORARG1, SDEV_TA_DIFFUSE);
        Sdev_SetTextureStageState(device_, 0, SDEV_TSS_ALPHAOP, SDEV_TOP_SELECTARG1);
        Sdev_SetTextureStageState(device_, 0, SDEV_TSS_ALPHAARG1, SDEV_TA_DIFFUSE);
        // The two ONE factors below count only while blending is on. With `add`, a pixel drawn n
        // times over a cleared target holds n times the diffuse colour, up to 255.
        Sdev_SetRenderState(device_, SDEV_RS_ALPHABLENDENABLE, add ? 1 : 0);
        Sdev_SetRenderState(device_, SDEV_RS_SRCBLEND, SDEV_BLEND_ONE);
        Sdev_SetRenderState(device_, SDEV_RS_DESTBLEND, SDEV_BLEND_ONE);
    }

    // The same coordinate pair goes into all eight sets, so every stage or program input samples
    // one spot until a caller overwrites single sets. An rhw of 1 keeps the interpolation free of
    // perspective.
    static GpuVertex Vertex(float x, float y, uint32_t colour, float u = 0, float v = 0)
    {
        GpuVertex out{};
        out.x = x;
        out.y = y;
        out.rhw = 1;
        out.diffuse = colour;
        for (auto& t : out.tex) {
            t[0] = u;
            t[1] = v;
        }
        return out;
    }

    // A strip of two triangles over (l, t)..(r, b), texture coordinates u0..u1, v0..v1.
    int Quad(float l, float t, float r, float b, uint32_t colour, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
    {
        // Strip order is bottom left, bottom right, top left, top right, so the two triangles
        // share the diagonal from (r, b) to (l, t). v1 belongs to the bottom edge, which keeps the
        // texture upright.
        const GpuVertex q[4] = {Vertex(l, b, colour, u0, v1), Vertex(r, b, colour, u1, v1), Vertex(l, t, colour, u0, v0),
                                Vertex(r, t, colour, u1, v0)};
        return Strip(q, 2);
    }

    // Draws one strip in a scene of its own, since drawing outside a scene is refused. `v` must
    // hold triangles + 2 vertices. The draw's result is returned and not checked here, so a caller
    // that cares has to compare it.
    int Strip(const GpuVertex* v, uint32_t triangles)
    {
        EXPECT_EQ(Sdev_BeginScene(device_), SDEV_OK);
        const int r = Sdev_DrawPrimitiveUP(device_, SDEV_PT_TRIANGLESTRIP, triangles, v, sizeof(GpuVertex));
        EXPECT_EQ(Sdev_EndScene(device_), SDEV_OK);
        return r;
    }

    // No rectangles are given, so the whole target is cleared. Only the colour is flagged, which
    // leaves the depth and stencil arguments without effect.
    void Clear(uint32_t argb = 0) { Sdev_Clear(device_, 0, nullptr, SDEV_CLEAR_TARGET, argb, 1, 0); }

    // Byte `channel` of back-buffer pixel (x, y).
    uint8_t At(int x, int y, int channel = 0) const
    {
        SdevSurface* b = nullptr;
        Sdev_GetBackBuffer(device_, &b);
        // A colour 0xAARRGGBB lies in memory as B, G, R, A, so channel 0 is blue and channel 3
        // alpha. Rows are found by the pitch, because they may be padded beyond width * 4 bytes.
        return b->bits[int64_t(y) * b->pitch + x * 4 + channel];
    }

    // A texture from a picture (w x h, rows packed).
    SdevTexture* Texture(const uint8_t* pixels, int w, int h, SdevFormat format = SDEV_FMT_A8R8G8B8)
    {
        // The pixels travel through a system-memory surface and Sdev_UpdateSurface into the
        // default-pool texture. That surface is A8R8G8B8 whatever `format` is, so for another
        // format the update does the conversion. `pixels` is therefore always 4 bytes per pixel.
        SdevTexture* t = nullptr;
        EXPECT_EQ(Sdev_CreateTexture(device_, w, h, 1, SDEV_USAGE_RENDERTARGET, format, SDEV_POOL_DEFAULT, &t), SDEV_OK);
        SdevSurface* s = nullptr;
        EXPECT_EQ(Sdev_CreateOffscreenPlainSurface(device_, w, h, SDEV_FMT_A8R8G8B8, SDEV_POOL_SYSTEMMEM, &s), SDEV_OK);
        // Copied row by row, since the surface's pitch may be larger than the packed row of w * 4
        // bytes.
        for (int y = 0; y < h; ++y) std::memcpy(s->bits + int64_t(y) * s->pitch, pixels + size_t(y) * w * 4, size_t(w) * 4);
        EXPECT_EQ(Sdev_UpdateSurface(device_, s, &t->level), SDEV_OK);
        Sdev_ReleaseSurface(s);
        // The fixture owns the texture from here on and releases it in TearDown; a test must not
        // release it itself.
        textures_.push_back(t);
        return t;
    }

    // Stage 0 shows its texture as it is, written over the target.
    void TextureOnly(SdevTexture* t, SdevFilter filter, SdevAddress address = SDEV_TADDRESS_CLAMP)
    {
        Sdev_SetTexture(device_, 0, t);
        Sdev_SetTextureStageState(device_, 0, SDEV_TSS_COLOROP, SDEV_TOP_SELECTARG1);
        Sdev_SetTextureStageState(device_, 0, SDEV_TSS_COLORARG1, SDEV_TA_TEXTURE);
        Sdev_SetTextureStageState(device_, 0, SDEV_TSS_ALPHAOP, SDEV_TOP_SELECTARG1);
        Sdev_SetTextureStageState(device_, 0, SDEV_TSS_ALPHAARG1, SDEV_TA_TEXTURE);
        // Both filters are set alike, so the result does not depend on whether the quad enlarges
        // or reduces the texture.
        for (SdevSamplerState s : {SDEV_SAMP_MAGFILTER, SDEV_SAMP_MINFILTER}) Sdev_SetSamplerState(device_, 0, s, filter);
        Sdev_SetSamplerState(device_, 0, SDEV_SAMP_ADDRESSU, address);
        Sdev_SetSamplerState(device_, 0, SDEV_SAMP_ADDRESSV, address);
        Sdev_SetRenderState(device_, SDEV_RS_ALPHABLENDENABLE, 0);
    }

    SdevObject* object_ = nullptr;
    SdevDevice* device_ = nullptr;
    // Textures made by Texture, or added by a test that created its own. They are released before
    // the device.
    std::vector<SdevTexture*> textures_;
    // Size of the current back buffer, the bounds for loops over its pixels. MakeDevice sets it
    // only once the device stands.
    int width_ = 0, height_ = 0;
};

TEST_F(Sdev, PixelsAreSampledAtTheirIntegerPoints)
{
    DiffuseOnly(false);
    struct Case {
        float l, r;
        int first, end; // columns covered
    } cases[] = {
        {0, 4, 0, 4},         // the left edge's points are in, the right edge's out
        {-0.5f, 3.5f, 0, 4},  // the layer draw's half-pixel offset covers the same pixels
        {0.5f, 4.5f, 1, 5},
        {0.25f, 0.75f, 0, 0}, // no point inside
        {2, 2.00390625f, 2, 3},
        {30.5f, 40, 31, 32},  // cut by the target
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << ".." << c.r);
        Clear();
        ASSERT_EQ(Quad(c.l, 1, c.r, 2, 0xFFFFFFFF), SDEV_OK);
        // Every column of the row is checked, not only the covered ones, so a pixel too many on
        // either side shows as well. Where first equals end, the whole row must stay 0.
        for (int x = 0; x < width_; ++x) EXPECT_EQ(At(x, 1), (x >= c.first && x < c.end) ? 255 : 0) << x;
        EXPECT_EQ(At(c.first, 2), 0); // the bottom edge's points are out
    }
}

// Shapes are added to a cleared target in a quarter colour, so each byte counts how often its
// pixel was drawn: 0x40 for once, 0x80 for twice. Two shapes claiming the same edge pixel show up
// as 0x80, and a gap lowers the number of covered pixels.
TEST_F(Sdev, ShapesSharingEdgesCoverEachPixelOnce)
{
    DiffuseOnly(true);
    const uint32_t quarter = 0x40404040;
    // A negative expectCovered leaves the total unchecked, for shapes whose pixel count is not
    // worked out by hand.
    auto everyPixelOnce = [&](int expectCovered) {
        int covered = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const uint8_t v = At(x, y);
                EXPECT_TRUE(v == 0 || v == 0x40) << x << "," << y << " drawn " << v / 0x40 << " times";
                covered += v == 0x40;
            }
        if (expectCovered >= 0) {
            EXPECT_EQ(covered, expectCovered);
        }
    };
    // Two rectangles meeting at x = 10.5, and one below meeting them at y = 7.
    Clear();
    Quad(2.5f, 3, 10.5f, 7, quarter);
    Quad(10.5f, 3, 20.25f, 7, quarter);
    Quad(2.5f, 7, 20.25f, 9, quarter);
    // Columns 3 to 10 come from the first rectangle and 11 to 20 from the second, 18 together;
    // rows 3 to 6 from the upper two and 7 to 8 from the lower, 6 together. The shared edge at y =
    // 7 runs exactly through pixel points, which must go to the lower rectangle alone.
    everyPixelOnce(18 * 6);
    // A turned square of two triangles, then a strip of eight triangles fanning across the
    // target with edges at every slope, drawn as triangles throughout.
    for (bool triangles : {false, true}) {
        g_sdevNoRectPath = triangles;
        Clear();
        // Top, right, left, bottom: the two triangles meet in the horizontal line y = 12, which
        // passes through the points of row 12. By the top-left rule those pixels belong to the
        // lower triangle, whose top edge it is, and not to the upper one.
        const GpuVertex turned[4] = {Vertex(16, 2.3f, quarter), Vertex(25.7f, 12, quarter), Vertex(6.3f, 12, quarter),
                                     Vertex(16, 21.7f, quarter)};
        Strip(turned, 2);
        everyPixelOnce(-1);
        Clear();
        GpuVertex strip[10];
        // Even vertices run along the top, sinking from y = 1.2 to 7.6, and odd ones lie at 20.6.
        // The i % 3 term makes the spacing uneven, so the slopes differ. x runs from 1.5 to 29.4,
        // which keeps the strip inside the 32 x 24 target.
        for (int i = 0; i < 10; ++i)
            strip[i] = Vertex(1.5f + i * 3.1f + (i % 3) * 0.37f, i % 2 ? 20.6f : 1.2f + i * 0.8f, quarter);
        Strip(strip, 8);
        everyPixelOnce(-1);
    }
}

// The texel is the whole part of u * 4, after the address mode has brought u into range. With
// wrap, 1.3 becomes 0.3, and 0.3 * 4 = 1.2 gives texel 1 (20); -0.1 becomes 0.9 and gives texel 3
// (40). With clamp, 1.0 would be texel 4 and is held at texel 3.
TEST_F(Sdev, PointSamplingTakesTheTexelUnderUTimesTheWidth)
{
    const uint8_t texels[4 * 4] = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255};
    SdevTexture* t = Texture(texels, 4, 1);
    struct Case {
        float u;
        SdevAddress address;
        uint8_t want;
    } cases[] = {
        {0, SDEV_TADDRESS_CLAMP, 10},     {0.2499f, SDEV_TADDRESS_CLAMP, 10}, {0.25f, SDEV_TADDRESS_CLAMP, 20},
        {0.99f, SDEV_TADDRESS_CLAMP, 40}, {1.0f, SDEV_TADDRESS_CLAMP, 40},    {-0.1f, SDEV_TADDRESS_CLAMP, 10},
        {1.3f, SDEV_TADDRESS_WRAP, 20},   {-0.1f, SDEV_TADDRESS_WRAP, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        TextureOnly(t, SDEV_TEXF_POINT, c.address);
        Clear();
        // All four corners carry the same coordinates, so the one pixel drawn samples exactly c.u,
        // wherever inside the quad its point lies.
        Quad(0, 0, 1, 1, 0xFFFFFFFF, c.u, 0.5f, c.u, 0.5f);
        EXPECT_EQ(At(0, 0), c.want);
    }
}

// The position between the two texels is u * 2 - 0.5, held to 0..1. For u = 0.375 that is 0.25,
// and 0.25 * 255 = 63.75 is stored as 64.
TEST_F(Sdev, LinearSamplingBlendsAroundTexelCentres)
{
    const uint8_t texels[2 * 4] = {0, 0, 0, 255, 255, 0, 0, 255};
    SdevTexture* t = Texture(texels, 2, 1);
    TextureOnly(t, SDEV_TEXF_LINEAR);
    // Texel centres at 0.25 and 0.75; outside them the edge texel holds; 127.5 rounds to even.
    const struct {
        float u;
        uint8_t want;
    } cases[] = {{0.25f, 0}, {0.75f, 255}, {0.5f, 128}, {0.375f, 64}, {0.0f, 0}, {1.0f, 255}};
    for (const auto& c : cases) {
        Clear();
        Quad(0, 0, 1, 1, 0xFFFFFFFF, c.u, 0.5f, c.u, 0.5f);
        EXPECT_EQ(At(0, 0), c.want) << c.u;
    }
}

TEST_F(Sdev, TheStageCascade)
{
    const uint8_t texel[4] = {200, 100, 50, 128}; // B, G, R, A
    // With a single texel, every coordinate gives the same colour, so Quad's default 0..1 range
    // will do.
    SdevTexture* t = Texture(texel, 1, 1);
    struct Stage {
        uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    };
    // `want` is in memory order B, G, R, A, while `diffuse` and `factor` are written 0xAARRGGBB.
    // In "texture times diffuse" the green is 100 * 0x80 / 255 = 50.2, and the blue is 0 because
    // the diffuse colour has none.
    struct Case {
        const char* what;
        Stage s0, s1;
        bool texture0, texture1;
        uint32_t diffuse, factor;
        uint8_t want[4];
    };
    // Short names keep each case on a line or two. C is the result of the stage before.
    constexpr uint32_t D = SDEV_TA_DIFFUSE, C = SDEV_TA_CURRENT, T = SDEV_TA_TEXTURE, F = SDEV_TA_TFACTOR;
    constexpr uint32_t OFF = SDEV_TOP_DISABLE, SEL = SDEV_TOP_SELECTARG1, MOD = SDEV_TOP_MODULATE,
                       BCA = SDEV_TOP_BLENDCURRENTALPHA;
    // clang-format off
    const Case cases[] = {
        {"stage 0 off: the diffuse colour", {OFF, T, C, OFF, T, C}, {OFF, T, C, OFF, T, C}, true, false,
         0x80406080, 0, {0x80, 0x60, 0x40, 0x80}},
        {"texture times diffuse", {MOD, T, D, MOD, T, D}, {OFF, T, C, OFF, T, C}, true, false,
         0x80FF8000, 0, {0, 50, 50, 64}},
        {"texture, alpha times the factor", {SEL, T, C, MOD, T, F}, {OFF, T, C, OFF, T, C}, true, false,
         0xFFFFFFFF, 0x40000000, {200, 100, 50, 32}},
        {"a stage reading a missing texture ends the cascade", {SEL, T, C, MOD, T, F}, {SEL, T, C, OFF, T, C},
         true, false, 0xFFFFFFFF, 0xFF000000, {200, 100, 50, 128}},
        {"a disabled alpha keeps the current alpha", {SEL, T, C, SEL, T, C}, {SEL, F, C, OFF, T, C}, true, false,
         0xFFFFFFFF, 0x11223344, {0x44, 0x33, 0x22, 128}},
        {"blend by the current alpha toward the factor", {SEL, T, C, SEL, T, C}, {BCA, C, F, SEL, C, C}, true,
         false, 0xFFFFFFFF, 0xFFFFFFFF, {228, 177, 152, 128}},
        {"stage 1 with its own texture", {SEL, D, C, SEL, D, C}, {MOD, C, T, SEL, C, C}, false, true,
         0xFF808080, 0, {100, 50, 25, 255}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Stage* s[2] = {&c.s0, &c.s1};
        // All six states of both stages are written for every case, because the device would
        // otherwise keep values from the case before.
        for (uint32_t i = 0; i < 2; ++i) {
            Sdev_SetTextureStageState(device_, i, SDEV_TSS_COLOROP, s[i]->colorOp);
            Sdev_SetTextureStageState(device_, i, SDEV_TSS_COLORARG1, s[i]->colorArg1);
            Sdev_SetTextureStageState(device_, i, SDEV_TSS_COLORARG2, s[i]->colorArg2);
            Sdev_SetTextureStageState(device_, i, SDEV_TSS_ALPHAOP, s[i]->alphaOp);
            Sdev_SetTextureStageState(device_, i, SDEV_TSS_ALPHAARG1, s[i]->alphaArg1);
            Sdev_SetTextureStageState(device_, i, SDEV_TSS_ALPHAARG2, s[i]->alphaArg2);
        }
        // An absent texture is unbound explicitly: the cascade ends at a stage that reads a
        // missing texture, and one left from an earlier case would keep it going. A stage without
        // a texture that reads only the diffuse colour does not end it, as the last case shows.
        Sdev_SetTexture(device_, 0, c.texture0 ? t : nullptr);
        Sdev_SetTexture(device_, 1, c.texture1 ? t : nullptr);
        Sdev_SetRenderState(device_, SDEV_RS_TEXTUREFACTOR, c.factor);
        Sdev_SetRenderState(device_, SDEV_RS_ALPHABLENDENABLE, 0);
        Clear();
        Quad(0, 0, 1, 1, c.diffuse);
        // One step of difference is allowed for rounding. For the blend toward the factor, green
        // is 100 * 128/255 + 255 * 127/255 = 177.2.
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(At(0, 0, ch), c.want[ch], 1) << ch;
    }
}

// Each channel's result is worked out in doubles from the blend equation and must match the stored
// byte exactly. In the first case blue is 32 * 96/255 + 144 * 159/255 = 101.8, stored as 102.
TEST_F(Sdev, BlendFactorsAndOperationsOnEveryChannel)
{
    DiffuseOnly(false);
    const uint32_t src = 0x60C04020, dst = 0xA0306090; // A, R, G, B
    // Takes channel ch as a fraction of 255, with 0 for blue up to 3 for alpha, the same numbering
    // as At.
    auto unit = [](uint32_t argb, int ch) { return ((argb >> (8 * ch)) & 255) / 255.0; };
    struct Case {
        uint32_t s, d, op;
    };
    const Case cases[] = {
        {SDEV_BLEND_SRCALPHA, SDEV_BLEND_INVSRCALPHA, SDEV_BLENDOP_ADD},
        {SDEV_BLEND_SRCALPHA, SDEV_BLEND_ONE, SDEV_BLENDOP_ADD},
        {SDEV_BLEND_SRCALPHA, SDEV_BLEND_ONE, SDEV_BLENDOP_REVSUBTRACT},
        {SDEV_BLEND_ZERO, SDEV_BLEND_SRCCOLOR, SDEV_BLENDOP_ADD},
        {SDEV_BLEND_INVDESTCOLOR, SDEV_BLEND_ONE, SDEV_BLENDOP_ADD},
        {SDEV_BLEND_ONE, SDEV_BLEND_ONE, SDEV_BLENDOP_MAX},
        {SDEV_BLEND_ONE, SDEV_BLEND_ONE, SDEV_BLENDOP_MIN},
        {SDEV_BLEND_INVDESTCOLOR, SDEV_BLEND_INVSRCCOLOR, SDEV_BLENDOP_ADD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " " << c.d << " " << c.op);
        // DiffuseOnly left blending off, and here it is switched on. Factors and operation are set
        // together for each case, since an operation such as MIN would carry over into the next
        // one.
        Sdev_SetRenderState(device_, SDEV_RS_ALPHABLENDENABLE, 1);
        Sdev_SetRenderState(device_, SDEV_RS_SRCBLEND, c.s);
        Sdev_SetRenderState(device_, SDEV_RS_DESTBLEND, c.d);
        Sdev_SetRenderState(device_, SDEV_RS_BLENDOP, c.op);
        Clear(dst);
        Quad(0, 0, 1, 1, src);
        for (int ch = 0; ch < 4; ++ch) {
            const double s = unit(src, ch), d = unit(dst, ch), sa = unit(src, 3);
            // Colour factors use the channel's own value, in the alpha channel too, while the
            // alpha factors use the source's alpha for all four. The default branch stands for
            // INVDESTCOLOR, the one factor in the table without its own case; a new factor in the
            // table needs a branch here.
            auto factor = [&](uint32_t f) {
                switch (f) {
                case SDEV_BLEND_ZERO: return 0.0;
                case SDEV_BLEND_ONE: return 1.0;
                case SDEV_BLEND_SRCCOLOR: return s;
                case SDEV_BLEND_INVSRCCOLOR: return 1 - s;
                case SDEV_BLEND_SRCALPHA: return sa;
                case SDEV_BLEND_INVSRCALPHA: return 1 - sa;
                default: return 1 - d; // inverse destination colour
                }
            };
            // MAX and MIN compare the bare colours and ignore the factors.
            double want = c.op == SDEV_BLENDOP_MAX ? std::max(s, d)
                          : c.op == SDEV_BLENDOP_MIN ? std::min(s, d)
                          : c.op == SDEV_BLENDOP_REVSUBTRACT ? d * factor(c.d) - s * factor(c.s)
                                                             : s * factor(c.s) + d * factor(c.d);
            // The clamp matters for the reversed subtraction: red is 48 - 192 * 96/255, which is
            // below zero, so 0 is expected.
            EXPECT_EQ(At(0, 0, ch), std::lround(std::clamp(want, 0.0, 1.0) * 255)) << ch;
        }
    }
}

// The same quad is drawn once with g_sdevNoRectPath off and once with it on, and the whole back
// buffers are compared. Its edges lie between pixel points, so both ways have to find the same
// covered pixels and interpolate to the same texture positions.
TEST_F(Sdev, RectanglesAndTrianglesGiveTheSamePicture)
{
    const Picture p = Picture::Random(16, 12, 3);
    SdevTexture* t = Texture(p.data(), 16, 12);
    for (SdevFilter filter : {SDEV_TEXF_POINT, SDEV_TEXF_LINEAR}) {
        std::vector<uint8_t> pictures[2];
        for (int triangles = 0; triangles < 2; ++triangles) {
            g_sdevNoRectPath = triangles == 1;
            TextureOnly(t, filter);
            Clear();
            Quad(1.5f, 2.25f, 27.75f, 21.5f, 0xFFFFFFFF, 0.01f, 0.02f, 0.98f, 0.97f);
            SdevSurface* b = nullptr;
            Sdev_GetBackBuffer(device_, &b);
            // Copied out, because the second drawing goes into the same back buffer.
            pictures[triangles].assign(b->bits, b->bits + size_t(b->pitch) * b->height);
        }
        int most = 0;
        for (size_t i = 0; i < pictures[0].size(); ++i)
            most = std::max(most, std::abs(int(pictures[0][i]) - int(pictures[1][i])));
        // Point sampling has to agree byte for byte. Linear sampling may differ by one step, since
        // a tiny difference in the coordinates already shifts its weights.
        EXPECT_LE(most, filter == SDEV_TEXF_POINT ? 0 : 1);
    }
}

// ---- The programs.

class SdevPrograms : public Sdev {
protected:
    void SetUp() override
    {
        // The order matters: the base makes the device, and D3d_CreateEffect takes no device as an
        // argument, so the global must point to it first. The effect ends up in g_lpEffect, which
        // the base's TearDown releases.
        Sdev::SetUp();
        g_d3d.device = device_;
        ASSERT_EQ(D3d_CreateEffect(), 0);
        Sdev_SetRenderState(device_, SDEV_RS_ALPHABLENDENABLE, 1);
    }
    void TearDown() override
    {
        // Cleared before the base releases the device, so that the global never points to a
        // released one.
        g_d3d.device = nullptr;
        Sdev::TearDown();
    }

    // Parameters are set between Begin and the draw, that is inside an open pass, so
    // Sdev_EffectCommitChanges must follow the last of them for the draw to use them. Each Begin
    // needs its End after the draw.
    void Begin(uint32_t pass)
    {
        ASSERT_EQ(Sdev_EffectBegin(g_lpEffect, nullptr, 0), SDEV_OK);
        ASSERT_EQ(Sdev_EffectBeginPass(g_lpEffect, pass), SDEV_OK);
    }
    void End()
    {
        EXPECT_EQ(Sdev_EffectEndPass(g_lpEffect), SDEV_OK);
        EXPECT_EQ(Sdev_EffectEnd(g_lpEffect), SDEV_OK);
    }
    void Float(const char* name, float v) { ASSERT_EQ(Sdev_EffectSetFloat(g_lpEffect, name, v), SDEV_OK); }
    void Float2(const char* name, float a, float b)
    {
        const float v[2] = {a, b};
        ASSERT_EQ(Sdev_EffectSetValue(g_lpEffect, name, v, sizeof v), SDEV_OK);
    }

    // The output-filter quad as the frame output makes it, for a tw x th texture on the
    // target's (x0, y0)..(x1, y1): four or eight neighbouring coordinate pairs per vertex.
    void FilterQuad(bool sharp, int tw, int th, float x0, float y0, float x1, float y1)
    {
        const float du = 1.0f / tw, dv = 1.0f / th, a = -0.00001f, b = 0.99999f;
        auto vertex = [&](float x, float y, float u, float v) {
            GpuVertex g = Vertex(x, y, 0xFFFFFFFF);
            if (sharp) {
                // The texel at (u, v), its right neighbour, the one below and the one diagonally
                // below. Sets 4 to 7 keep the zeros from Vertex.
                const float pairs[4][2] = {{u, v}, {u + du, v}, {u, v + dv}, {u + du, v + dv}};
                for (int i = 0; i < 4; ++i) g.tex[i][0] = pairs[i][0], g.tex[i][1] = pairs[i][1];
            } else {
                for (int i = 0; i < 8; ++i) {
                    // Sets 0 to 3 are the column one texel to the left, sets 4 to 7 the column at
                    // u. Within each column the rows are v - dv, v, v + dv and v + 2dv, so set 5
                    // is the texel at (u, v) itself.
                    g.tex[i][0] = i < 4 ? u - du : u;
                    g.tex[i][1] = v + (i % 4 - 1) * dv;
                }
            }
            return g;
        };
        const GpuVertex q[4] = {vertex(x0, y1, a, b), vertex(x1, y1, b, b), vertex(x0, y0, a, a), vertex(x1, y0, b, a)};
        Strip(q, 2);
    }
};

TEST_F(SdevPrograms, CrossFadeAndRuleAtTheirEdgeValues)
{
    const uint8_t layer[4] = {200, 100, 50, 255}, partner[4] = {10, 20, 30, 255}, white[4] = {255, 255, 255, 255};
    SdevTexture *a = Texture(layer, 1, 1), *b = Texture(partner, 1, 1), *rule = Texture(white, 1, 1);
    // Blending stays on, but ONE and ZERO write the program's result unchanged, so its alpha can
    // be read back from the target.
    Sdev_SetRenderState(device_, SDEV_RS_SRCBLEND, SDEV_BLEND_ONE);
    Sdev_SetRenderState(device_, SDEV_RS_DESTBLEND, SDEV_BLEND_ZERO);
    // Pass 0: fade 0 is the layer, fade 1 the partner; the alpha is then scaled.
    for (float fade : {0.0f, 1.0f}) {
        Begin(0);
        Sdev_EffectSetTexture(g_lpEffect, "KV_Texture1", a);
        Sdev_EffectSetTexture(g_lpEffect, "KV_Texture2", b);
        Float("KV_FadeVal", fade);
        Float("KV_AlphaVal", 0.5f);
        Sdev_EffectCommitChanges(g_lpEffect);
        Clear();
        Quad(0, 0, 1, 1, 0xFFFFFFFF, 0.5f, 0.5f, 0.5f, 0.5f);
        End();
        const uint8_t* want = fade == 0 ? layer : partner;
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(At(0, 0, ch), want[ch]);
        // 255 * 0.5 = 127.5, stored as 128.
        EXPECT_EQ(At(0, 0, 3), 128);
    }
    // Pass 1: a white rule pixel at threshold 256 and softness 256 shows the layer whole;
    // threshold 0 hides it.
    for (int threshold : {256, 0}) {
        Begin(1);
        Sdev_EffectSetTexture(g_lpEffect, "KV_Texture1", a);
        Sdev_EffectSetTexture(g_lpEffect, "KV_Texture2", rule);
        // Threshold 256 gives 256 * 129 / 65536 = 0.50390625, and threshold 0 gives 0.
        Float("KV_FadeVal", float(threshold * (256.0 / 256 + 128) / 65536));
        Float("KV_FadeVal2", 256);
        Float("KV_AlphaVal", 1);
        Sdev_EffectCommitChanges(g_lpEffect);
        Clear();
        Quad(0, 0, 1, 1, 0xFFFFFFFF, 0.5f, 0.5f, 0.5f, 0.5f);
        End();
        EXPECT_EQ(At(0, 0, 3), threshold ? 255 : 0);
    }
}

TEST_F(SdevPrograms, OutputFiltersAtTheirEdgeValues)
{
    // Two texels, 0 and 255 in blue, point sampled at positions inside texel 0.
    const uint8_t texels[8] = {0, 0, 0, 255, 255, 0, 0, 255};
    SdevTexture* t = Texture(texels, 2, 1);
    // The sharp filter's weight of the right texel: 0 at 0.1, a half at 0.5, 1 at 0.9.
    const struct {
        float f;
        uint8_t want;
    } sharp[] = {{0.1f, 0}, {0.5f, 128}, {0.9f, 255}};
    for (const auto& c : sharp) {
        Begin(2);
        Sdev_EffectSetTexture(g_lpEffect, "KV_Texture3", t);
        Float2("KV_TexSize", 2, 1);
        Sdev_EffectCommitChanges(g_lpEffect);
        Clear();
        // f is the position within texel 0, and each of the two texels is half the texture wide: f
        // = 0.5 is u = 0.25.
        const float u = c.f / 2;
        GpuVertex g[4];
        const float xy[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
        for (int i = 0; i < 4; ++i) {
            g[i] = Vertex(xy[i][0], xy[i][1], 0xFFFFFFFF, u, 0.5f);
            // Sets 1 and 3 are the right-hand neighbours, one texel (0.5) further on. At f = 0.9
            // that is 0.95, still inside texel 1. The lower neighbours need no offset, as the
            // texture has a single row.
            g[i].tex[1][0] = g[i].tex[3][0] = u + 0.5f;
        }
        Strip(g, 2);
        End();
        EXPECT_EQ(At(0, 0, 0), c.want) << c.f;
    }
    // The cubic filter at f = 0 is the texel at (u, v) alone.
    const Picture p = Picture::Random(8, 8, 5);
    SdevTexture* q = Texture(p.data(), 8, 8);
    Begin(3);
    Sdev_EffectSetTexture(g_lpEffect, "KV_Texture3", q);
    Float2("KV_TexSize", 8, 8);
    Float2("KV_TexDiffU", 2.0f / 8, 0);
    Sdev_EffectCommitChanges(g_lpEffect);
    Clear();
    GpuVertex g[4];
    const float xy[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    // 3/8 and 4/8 are the left and top edges of texel (3, 4), so both fractions are 0. The
    // expected bytes are therefore that texel's, at (4 * 8 + 3) * 4.
    const float u = 3.0f / 8, v = 4.0f / 8;
    for (int i = 0; i < 4; ++i) {
        g[i] = Vertex(xy[i][0], xy[i][1], 0xFFFFFFFF);
        for (int k = 0; k < 8; ++k) {
            g[i].tex[k][0] = k < 4 ? u - 1.0f / 8 : u;
            g[i].tex[k][1] = v + (k % 4 - 1) / 8.0f;
        }
    }
    Strip(g, 2);
    End();
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(At(0, 0, ch), p.data()[(4 * 8 + 3) * 4 + ch]) << ch;
}

TEST_F(SdevPrograms, SharedRowsGiveThePerPixelBytesOnEveryLevelAndWorkerCount)
{
    // A larger target: a new device, and the effect made again on it.
    D3d_ReleaseEffect();
    // This happens before any texture is made, so textures_ holds nothing that belongs to the
    // released device.
    MakeDevice(190, 150);
    g_d3d.device = device_;
    ASSERT_EQ(D3d_CreateEffect(), 0);
    // The state set in SetUp belonged to the former device.
    Sdev_SetRenderState(device_, SDEV_RS_ALPHABLENDENABLE, 1);
    const Picture p = Picture::Random(100, 80, 7);
    std::vector<uint8_t> texels(size_t(128) * 128 * 4, 0);
    // The 100 x 80 picture fills the top left corner of a 128 x 128 texture: rows of 400 bytes are
    // laid into rows of 512, and the rest stays 0.
    for (int y = 0; y < 80; ++y) std::memcpy(&texels[size_t(y) * 128 * 4], p.data() + size_t(y) * 400, 400);
    SdevTexture* t = Texture(texels.data(), 128, 128);
    // The quad spans the whole texture, so its size is scaled up until the picture part fits.
    // Enlarged, it is 190 * 128 / 100 = 243.2 pixels wide: 100 texels fall on the target's 190
    // columns and the rest is cut off.
    struct Shape {
        const char* what;
        float x0, y0, x1, y1;
    } shapes[] = {{"enlarged", 0, 0, 190 * 128 / 100.0f, 150 * 128 / 80.0f},
                  {"reduced", 3.5f, 2, 3.5f + 128 * 0.6f, 2 + 128 * 0.7f},
                  {"the same size", 0, 0, 128, 128}};
    for (bool sharp : {true, false})
        for (const Shape& s : shapes) {
            SCOPED_TRACE(testing::Message() << s.what << (sharp ? ", sharp" : ", cubic"));
            std::vector<uint8_t> reference;
            // The per-pixel programs first, then the shared rows on each level and pool.
            for (int run = 0; run < 1 + 3 * PX_IMPL_COUNT; ++run) {
                const bool perPixel = run == 0;
                // After run 0, each level takes three runs, with -1, 1 and 3 workers, where -1
                // means no pool. Run 6 has (6 - 1) / 3 = 1 and (6 - 1) % 3 * 2 - 1 = 3: level 1
                // with three workers.
                const int level = perPixel ? 0 : (run - 1) / 3, workers = perPixel ? 0 : (run - 1) % 3 * 2 - 1;
                // A level that cannot be selected on this processor is left out.
                if (!perPixel && Px_UseKernels(g_pxSet, PxImpl(level)) != 0) continue;
                // The old pool is stopped before the count changes, so that the new one starts
                // with the new number of workers.
                App_StopWorkerPool();
                if (workers > 0) {
                    g_workerCount = uint8_t(workers);
                    ASSERT_EQ(App_StartWorkerPool(), 0);
                }
                g_sdevNoSeparablePrograms = perPixel;
                Begin(sharp ? 2 : 3);
                Sdev_EffectSetTexture(g_lpEffect, "KV_Texture3", t);
                Float2("KV_TexSize", 128, 128);
                Float2("KV_TexDiffU", 2.0f / 128, 0);
                Sdev_EffectCommitChanges(g_lpEffect);
                // A colour other than 0 around the quad: the reduced shape leaves part of the
                // target uncovered, and those pixels are compared too.
                Clear(0xFF102030);
                FilterQuad(sharp, 128, 128, s.x0, s.y0, s.x1, s.y1);
                End();
                SdevSurface* b = nullptr;
                Sdev_GetBackBuffer(device_, &b);
                std::vector<uint8_t> now(b->bits, b->bits + size_t(b->pitch) * b->height);
                if (perPixel)
                    reference = now;
                else
                    ASSERT_EQ(now, reference) << "level " << level << ", " << workers << " workers";
            }
        }
}

// ---- Surfaces, failures, modes.

TEST_F(Sdev, SurfaceCopiesConvertAndCheckTheirSizes)
{
    SdevSurface *small = nullptr, *big = nullptr;
    ASSERT_EQ(Sdev_CreateOffscreenPlainSurface(device_, 3, 2, SDEV_FMT_A8R8G8B8, SDEV_POOL_SYSTEMMEM, &small), SDEV_OK);
    ASSERT_EQ(Sdev_CreateOffscreenPlainSurface(device_, 40, 2, SDEV_FMT_A8R8G8B8, SDEV_POOL_SYSTEMMEM, &big), SDEV_OK);
    EXPECT_EQ(small->pitch % 64, 0); // rows are padded
    const uint8_t px[4] = {0x10, 0x88, 0xF7, 0x08};
    std::memcpy(small->bits, px, 4);
    SdevTexture* t16 = nullptr;
    ASSERT_EQ(Sdev_CreateTexture(device_, 4, 4, 1, SDEV_USAGE_RENDERTARGET, SDEV_FMT_A4R4G4B4, SDEV_POOL_DEFAULT, &t16),
              SDEV_OK);
    textures_.push_back(t16);
    // 32 to 16 bits rounds each channel to the nearest of 16 steps.
    ASSERT_EQ(Sdev_UpdateSurface(device_, small, &t16->level), SDEV_OK);
    // The 16-bit pixel is stored low byte first. One step of a 4-bit channel is 17 of 255, so 247
    // / 17 = 14.5 goes up to 15 and 8 / 17 = 0.47 down to 0.
    const uint16_t word = uint16_t(t16->level.bits[0] | t16->level.bits[1] << 8);
    EXPECT_EQ(word, (0 << 12) | (15 << 8) | (8 << 4) | 1); // A 8/255 -> 0, R 247 -> 15, G 136 -> 8, B 16 -> 1
    EXPECT_EQ(Sdev_UpdateSurface(device_, big, &t16->level), SDEV_ERR_INVALIDCALL); // wider than the texture
    // The read-back needs the same size.
    SdevSurface* back = nullptr;
    Sdev_GetBackBuffer(device_, &back);
    EXPECT_EQ(Sdev_GetRenderTargetData(device_, back, small), SDEV_ERR_INVALIDCALL);
    // A surface is locked once at a time, and a planned failure fails once.
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    EXPECT_EQ(Sdev_LockRect(small, &bits, &pitch, 0), SDEV_OK);
    EXPECT_EQ(Sdev_LockRect(small, &bits, &pitch, 0), SDEV_ERR_INVALIDCALL);
    EXPECT_EQ(Sdev_UnlockRect(small), SDEV_OK);
    // The number counts the calls let through before the failing one: with 1 the next lock works,
    // the one after it fails, and the third works again. The unlock in between makes sure the
    // refusal comes from the plan and not from a surface still locked.
    Sdev_FailCall(SDEV_CALL_LOCK, 1);
    EXPECT_EQ(Sdev_LockRect(small, &bits, &pitch, 0), SDEV_OK);
    Sdev_UnlockRect(small);
    EXPECT_EQ(Sdev_LockRect(small, &bits, &pitch, 0), SDEV_ERR_INVALIDCALL);
    EXPECT_EQ(Sdev_LockRect(small, &bits, &pitch, 0), SDEV_OK);
    Sdev_UnlockRect(small);
    // The fixture keeps only textures, so surfaces have to be released here for the live count to
    // reach 0.
    Sdev_ReleaseSurface(small);
    Sdev_ReleaseSurface(big);
}

// The same flat surface is converted to 4 bits per channel with and without error diffusion. Plain
// rounding moves every pixel to one step, while diffusion must keep the mean near 100, for
// instance with 15 of 17 pixels at 102 and 2 at 85.
TEST_F(Sdev, ErrorDiffusionKeepsTheAverageOfAFlatColour)
{
    const int w = 32, h = 16;
    SdevSurface* from = nullptr;
    ASSERT_EQ(Sdev_CreateOffscreenPlainSurface(device_, w, h, SDEV_FMT_A8R8G8B8, SDEV_POOL_SYSTEMMEM, &from), SDEV_OK);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memset(from->bits + int64_t(y) * from->pitch + x * 4, 100, 4);
    SdevTexture* plain = nullptr;
    SdevTexture* dithered = nullptr;
    for (SdevTexture** t : {&plain, &dithered}) {
        ASSERT_EQ(Sdev_CreateTexture(device_, w, h, 1, 0, SDEV_FMT_A4R4G4B4, SDEV_POOL_DEFAULT, t), SDEV_OK);
        textures_.push_back(*t);
    }
    ASSERT_EQ(Sdev_LoadSurfaceFromSurface(&plain->level, from, SDEV_FILTER_BOX), SDEV_OK);
    ASSERT_EQ(Sdev_LoadSurfaceFromSurface(&dithered->level, from, SDEV_FILTER_BOX | SDEV_FILTER_DITHER_DIFFUSION),
              SDEV_OK);
    // Reads the low four bits of each 2-byte pixel, which are blue, and multiplies by 17 to bring
    // 0..15 back to 0..255.
    auto average = [&](const SdevSurface& s) {
        double sum = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) sum += (s.bits[int64_t(y) * s.pitch + x * 2] & 15) * 17;
        return sum / (w * h);
    };
    EXPECT_DOUBLE_EQ(average(plain->level), 102); // 100 rounds to step 6 (102)
    EXPECT_NEAR(average(dithered->level), 100, 0.5);
    Sdev_ReleaseSurface(from);
}

TEST_F(Sdev, RefusedCallsAndPlannedFailures)
{
    SdevTexture* t = nullptr;
    EXPECT_EQ(Sdev_CreateTexture(device_, 4, 4, 2, 0, SDEV_FMT_A8R8G8B8, SDEV_POOL_DEFAULT, &t), SDEV_ERR_INVALIDCALL);
    EXPECT_EQ(Sdev_CreateTexture(device_, 8193, 4, 1, 0, SDEV_FMT_A8R8G8B8, SDEV_POOL_DEFAULT, &t), SDEV_ERR_INVALIDCALL);
    EXPECT_EQ(Sdev_CreateTexture(device_, 4, 4, 1, 0, SDEV_FMT_R5G6B5, SDEV_POOL_DEFAULT, &t), SDEV_ERR_INVALIDCALL);
    EXPECT_EQ(Sdev_SetRenderState(device_, SDEV_RS_DITHERENABLE, 1), SDEV_ERR_INVALIDCALL);
    EXPECT_EQ(Sdev_SetTextureStageState(device_, 0, SDEV_TSS_COLOROP, 7), SDEV_ERR_INVALIDCALL); // add: not offered
    EXPECT_EQ(Sdev_SetPixelShader(device_, &t), SDEV_ERR_INVALIDCALL);
    // Drawing needs a scene.
    const GpuVertex v[4] = {};
    // The arguments are those Strip uses; the refusal comes from the missing Sdev_BeginScene.
    EXPECT_EQ(Sdev_DrawPrimitiveUP(device_, SDEV_PT_TRIANGLESTRIP, 2, v, sizeof v[0]), SDEV_ERR_INVALIDCALL);
    // With 0 the very next creation fails, and the one after it works again.
    Sdev_FailCall(SDEV_CALL_CREATE_TEXTURE, 0);
    EXPECT_EQ(Sdev_CreateTexture(device_, 4, 4, 1, 0, SDEV_FMT_A8R8G8B8, SDEV_POOL_DEFAULT, &t), SDEV_ERR_OUTOFMEMORY);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(Sdev_CreateTexture(device_, 4, 4, 1, 0, SDEV_FMT_A8R8G8B8, SDEV_POOL_DEFAULT, &t), SDEV_OK);
    textures_.push_back(t);
    // A device is lost only when a test says so.
    EXPECT_EQ(Sdev_TestCooperativeLevel(device_), SDEV_OK);
    // The test ends with the device lost, so TearDown also checks that a lost device is released
    // completely.
    Sdev_SimulateLoss(device_, SDEV_ERR_DEVICENOTRESET);
    EXPECT_EQ(Sdev_TestCooperativeLevel(device_), SDEV_ERR_DEVICENOTRESET);
}

TEST_F(Sdev, TheAdapterOffersTheDesktopsModes)
{
    ASSERT_EQ(Plat_VideoStart(), 0);
    const uint32_t n = Sdev_AdapterModeCount(object_, 0, SDEV_FMT_X8R8G8B8);
    ASSERT_GE(n, 1u);
    bool desktop = false;
    // Starts at zero, so the first mode passes the order check. Modes are sorted by width and then
    // height, and equal sizes may follow each other.
    SdevDisplayMode last{0, 0, 0, SDEV_FMT_UNKNOWN};
    for (uint32_t i = 0; i < n; ++i) {
        SdevDisplayMode m{};
        ASSERT_EQ(Sdev_EnumAdapterModes(object_, 0, SDEV_FMT_X8R8G8B8, i, &m), SDEV_OK);
        EXPECT_EQ(m.format, SDEV_FMT_X8R8G8B8);
        EXPECT_TRUE(m.width > last.width || (m.width == last.width && m.height >= last.height)); // in order
        desktop |= m.width == 1024 && m.height == 768; // the dummy driver's desktop
        last = m;
    }
    EXPECT_TRUE(desktop);
    // Only the display format without alpha lists modes; the same question with an alpha format
    // gives none.
    EXPECT_EQ(Sdev_AdapterModeCount(object_, 0, SDEV_FMT_A8R8G8B8), 0u);
    SdevDisplayMode m{};
    // Indices run from 0 to n - 1, so n is the first one refused.
    EXPECT_EQ(Sdev_EnumAdapterModes(object_, 0, SDEV_FMT_X8R8G8B8, n, &m), SDEV_ERR_INVALIDCALL);
    Plat_VideoStop();
}

} // namespace
