// What the software device's files share: the device record with its state, the vertex
// layout, the program binding an effect pass puts on the device, texel conversion and the
// planned failures. Not for users of the device (render/sdev.h).
#pragma once
#include "render/sdev.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace sdev {

// Where a vertex keeps each attribute (byte offsets, -1: absent).
struct VertexLayout {
    int32_t position = -1;
    int32_t diffuse = -1;
    int32_t tex[SDEV_TEXCOORD_SETS] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool valid = false;
};

struct StageState {
    uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
};

struct SamplerState {
    uint32_t addressU, addressV, magFilter, minFilter, mipFilter;
};

// What an effect pass puts on the device: the program, the textures and filters of its
// samplers, and its float inputs (as last committed).
struct ProgramBinding {
    SdevProgram program;
    const SdevTexture* texture[2];
    SdevFilter minFilter[2], magFilter[2];
    SdevAddress address[2];
    float input[SDEV_IN_COUNT][2];
};

} // namespace sdev

struct SdevVertexDecl {
    sdev::VertexLayout layout;
};

struct SdevObject {
    int unused;
};

constexpr SdevMatrix IdentityMatrix()
{
    return SdevMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

struct SdevDevice {
    int32_t window = -1; // the platform window slot presents go to
    SdevSurface backBuffer;
    SdevSurface* target = nullptr;
    bool inScene = false;
    int lostResult = SDEV_OK;
    // Render states (the interface's defaults at creation).
    uint32_t cullMode = SDEV_CULL_CCW;
    uint32_t zEnable = 0, zWriteEnable = 1, zFunc = 4, lighting = 1, ditherEnable = 0;
    uint32_t alphaBlendEnable = 0;
    uint32_t srcBlend = SDEV_BLEND_ONE, destBlend = SDEV_BLEND_ZERO, blendOp = SDEV_BLENDOP_ADD;
    uint32_t textureFactor = 0xFFFFFFFFu;
    sdev::StageState stage[SDEV_STAGES];
    SdevTexture* texture[SDEV_STAGES] = {};
    sdev::SamplerState sampler[SDEV_SAMPLERS];
    sdev::VertexLayout layout; // from the FVF or the declaration set last
    SdevMatrix transforms[3] = {IdentityMatrix(), IdentityMatrix(), IdentityMatrix()}; // world, view, projection
    // Non-null while an effect pass is open: the program replaces the texture stages.
    const sdev::ProgramBinding* program = nullptr;
};

namespace sdev {

// Texel values as the pixel work reads them: n / 255 and n / 15, rounded once to floats.
template <int N> constexpr std::array<float, N + 1> UnormTable()
{
    std::array<float, N + 1> t{};
    for (int i = 0; i <= N; ++i) t[i] = static_cast<float>(i) / static_cast<float>(N);
    return t;
}
inline constexpr std::array<float, 256> kUnorm8 = UnormTable<255>();
inline constexpr std::array<float, 16> kUnorm4 = UnormTable<15>();

// Bytes per pixel of a surface format the device keeps (0 for others).
inline int BytesPerPixel(SdevFormat f)
{
    return f == SDEV_FMT_A8R8G8B8 || f == SDEV_FMT_X8R8G8B8 ? 4 : f == SDEV_FMT_A4R4G4B4 ? 2 : 0;
}

// Float to a stored channel: clamped to 0..1, scaled to `steps` and rounded to nearest
// (ties to even), as the SIMD bodies' conversions round.
inline int StoreChannel(float v, float steps)
{
    v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; // NaN goes to 0
    return static_cast<int>(std::nearbyint(v * steps));
}

// Reads texel (x, y) (inside the surface) as floats B, G, R, A.
inline void FetchTexel(const SdevSurface& s, int32_t x, int32_t y, float out[4])
{
    const uint8_t* row = s.bits + static_cast<int64_t>(y) * s.pitch;
    if (s.format == SDEV_FMT_A4R4G4B4) {
        const uint16_t w = static_cast<uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8));
        out[0] = kUnorm4[w & 15];
        out[1] = kUnorm4[(w >> 4) & 15];
        out[2] = kUnorm4[(w >> 8) & 15];
        out[3] = kUnorm4[w >> 12];
    } else {
        const uint8_t* p = row + x * 4;
        out[0] = kUnorm8[p[0]];
        out[1] = kUnorm8[p[1]];
        out[2] = kUnorm8[p[2]];
        out[3] = s.format == SDEV_FMT_X8R8G8B8 ? 1.0f : kUnorm8[p[3]];
    }
}

// Writes floats B, G, R, A into pixel (x, y).
inline void StoreTexel(const SdevSurface& s, int32_t x, int32_t y, const float c[4])
{
    uint8_t* row = s.bits + static_cast<int64_t>(y) * s.pitch;
    if (s.format == SDEV_FMT_A4R4G4B4) {
        const int w = StoreChannel(c[0], 15.0f) | StoreChannel(c[1], 15.0f) << 4 | StoreChannel(c[2], 15.0f) << 8 |
                      StoreChannel(c[3], 15.0f) << 12;
        row[x * 2] = static_cast<uint8_t>(w);
        row[x * 2 + 1] = static_cast<uint8_t>(w >> 8);
    } else {
        uint8_t* p = row + x * 4;
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(StoreChannel(c[i], 255.0f));
    }
}

// A 32-bit ARGB colour as floats B, G, R, A.
inline void ArgbToFloats(uint32_t argb, float out[4])
{
    out[0] = kUnorm8[argb & 255];
    out[1] = kUnorm8[(argb >> 8) & 255];
    out[2] = kUnorm8[(argb >> 16) & 255];
    out[3] = kUnorm8[argb >> 24];
}

// Planned failures (render/sdev.h, Sdev_FailCall): true when this call is to fail.
bool Failing(SdevCall call);

// Texture and surface counting for the leak checks of the tests.
void CountResource(int delta);

// Draws triangles of a strip (vertices already read); the rasteriser in sdev_draw.cpp.
int DrawStrip(SdevDevice* device, const uint8_t* vertices, uint32_t stride, uint32_t primitives);

} // namespace sdev
