// The blend modes' lookup tables and the product tables they are partly built from. Each
// table is built the first time anything needs it (std::call_once, so the compose workers may
// be the first), or all at once by Blend_InitTables: the start-up builds none of them.
#include "layers/blend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

uint8_t g_lutAddSat[511];
uint8_t g_lutSubSat[511];
uint8_t g_lutMultiply[65536], g_lutDivide[65536], g_lutScreen[65536], g_lutLighten[65536];
uint8_t g_lutDarken[65536], g_lutDifference[65536], g_lutExclusion[65536], g_lutOverlay[65536];
uint8_t g_lutDodge[65536], g_lutBurn[65536], g_lutLinearBurn[65536], g_lutHardLight[65536];
uint8_t g_lutSoftLight[65536], g_lutVividLight[65536], g_lutLinearLight[65536], g_lutPinLight[65536];
uint16_t g_lutAlphaDiv[65536];
int16_t g_lutProductSigned[257 * 512];
int16_t g_lutOpacityStep[257 * 512];

uint8_t* const g_lutByMode[BLEND_MODE_COUNT] = {
    nullptr,        nullptr,         nullptr,          g_lutMultiply,   g_lutDivide,
    g_lutScreen,    g_lutLighten,    g_lutDarken,      g_lutDifference, g_lutExclusion,
    g_lutOverlay,   g_lutDodge,      g_lutBurn,        g_lutLinearBurn, g_lutHardLight,
    g_lutSoftLight, g_lutVividLight, g_lutLinearLight, g_lutPinLight,
};

namespace {

std::once_flag g_productsOnce;
std::once_flag g_alphaDivOnce;
std::once_flag g_modeOnce[BLEND_MODE_COUNT];

int Clamp255(int x)
{
    return std::clamp(x, 0, 255);
}

// x * k / 255 through the product table (x 0..256, k -255..256).
int P(int x, int k)
{
    return g_lutProductSigned[x * 512 + k + 255];
}

// Overlay and hard light are one curve, u the byte that picks the half and x the other; the
// upper half uses 512 - 2u and - 257, so u = 255 over x = 0 gives 253, not 255.
int LightCurve(int u, int x)
{
    if (u < 128) return P(x, 2 * u);
    if (u == 128) return x;
    return (P(x, 512 - 2 * u) + 2 * u - 257) & 255;
}

// A floating-point curve kept as the engine has always drawn it: the constant 16384.0 and
// the square root of 256 - d, the products truncated toward zero before the shifts.
int SoftLight(int s, int d)
{
    const double root = std::sqrt(256.0 - d);
    int v;
    int shift = 15;
    if (s < 128) {
        v = static_cast<int>(16384.0 - root);
    } else if (d <= 32) {
        v = static_cast<int>(16384.0 - root * (768 - 8 * d));
    } else {
        v = static_cast<int>(16384.0 - root);
        shift = 16;
    }
    return Clamp255(d + (((s - 128) * v) >> shift));
}

int VividLight(int s, int d)
{
    if (s == 0) return 0;
    if (s < 128) return std::max(0, 255 * (2 * s + d - 255) / (2 * s));
    if (s < 255) return std::min(255, 255 * d / (510 - 2 * s));
    return 255;
}

// T(s, d) of modes 3 to 18; inlined with a constant mode by each mode's builder.
inline int ModeValue(int mode, int s, int d)
{
    switch (mode) {
    case BLEND_MULTIPLY: return s * d / 255;
    case BLEND_DIVIDE: return d == 0 ? std::min(255, s * 255) : std::min(255, s * 255 / d);
    case BLEND_SCREEN: return s + d - P(d, s);
    case BLEND_LIGHTEN: return std::max(s, d);
    case BLEND_DARKEN: return std::min(s, d);
    case BLEND_DIFFERENCE: return std::abs(s - d);
    case BLEND_EXCLUSION: return s + d - 2 * (s * d / 255);
    case BLEND_OVERLAY: return LightCurve(d, s);
    case BLEND_DODGE: return std::min(255, d * 256 / (256 - s));
    case BLEND_BURN: return std::max(0, 255 - (255 - d) * 256 / (s + 1));
    case BLEND_LINEAR_BURN: return Clamp255(s + d - 255);
    case BLEND_HARD_LIGHT: return LightCurve(s, d);
    case BLEND_SOFT_LIGHT: return SoftLight(s, d);
    case BLEND_VIVID_LIGHT: return VividLight(s, d);
    case BLEND_LINEAR_LIGHT: return Clamp255(d + 2 * s - 256);
    case BLEND_PIN_LIGHT: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    default: return s;
    }
}

void BuildProducts()
{
    for (int a = 0; a <= 256; ++a)
        for (int j = 0; j < 512; ++j) {
            g_lutProductSigned[a * 512 + j] = static_cast<int16_t>(a * (j - 255) / 255);
            g_lutOpacityStep[a * 512 + j] = static_cast<int16_t>(a * (j - 255) / 256);
        }
}

template <int M> void BuildMode()
{
    Blend_InitProductTables(); // screen, overlay and hard light read P
    uint8_t* table = g_lutByMode[M];
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d) table[s * 256 + d] = static_cast<uint8_t>(ModeValue(M, s, d));
}

using Builder = void (*)();
template <int... M> constexpr auto Builders(std::integer_sequence<int, M...>)
{
    return std::array<Builder, sizeof...(M)>{(M >= BLEND_MULTIPLY ? BuildMode<M> : nullptr)...};
}
constexpr auto BUILDERS = Builders(std::make_integer_sequence<int, BLEND_MODE_COUNT>{});

void BuildAlphaDivisions()
{
    for (int a = 1; a < 256; ++a)
        for (int b = 0; b < 256; ++b) g_lutAlphaDiv[a * 256 + b] = static_cast<uint16_t>(b * 256 / a);
}

} // namespace

void Blend_InitProductTables()
{
    std::call_once(g_productsOnce, BuildProducts);
}

void Blend_InitTablesOnDemand()
{
    Blend_FillDispatchTables();
    for (int k = 0; k < 511; ++k) {
        g_lutAddSat[k] = static_cast<uint8_t>(std::min(k, 255));
        g_lutSubSat[k] = static_cast<uint8_t>(std::max(k - 255, 0));
    }
}

void Blend_InitTables()
{
    Blend_InitTablesOnDemand();
    Blend_InitProductTables();
    std::call_once(g_alphaDivOnce, BuildAlphaDivisions);
    for (int mode = BLEND_MULTIPLY; mode < BLEND_MODE_COUNT; ++mode) Blend_ModeTable(mode);
}

const uint8_t* Blend_ModeTable(int mode)
{
    if (mode < BLEND_MULTIPLY || mode >= BLEND_MODE_COUNT) return nullptr;
    std::call_once(g_modeOnce[mode], BUILDERS[static_cast<size_t>(mode)]);
    return g_lutByMode[mode];
}
