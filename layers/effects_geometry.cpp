// The effects that move pixels: mirror, flip, waves, swirl, mosaic and noise. Each reads
// its source inside the rectangle only: on a part of a picture it mirrors, flips, waves or
// swirls that part as if it were the whole picture.
#include "layers/effects.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/rand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const uint8_t* SourceAt(const FxArea& a, int64_t x, int64_t y)
{
    return a.source + (static_cast<size_t>(y) * a.w + static_cast<size_t>(x)) * 4;
}

uint8_t* ResultAt(uint8_t* out, const FxArea& a, int64_t x, int64_t y)
{
    return out + (static_cast<size_t>(y) * a.W() + static_cast<size_t>(x)) * 4;
}

// Every result pixel from the source pixel `from` names: (x, y) of the picture to (sx, sy).
template <class F> void Gather(uint8_t* out, const FxArea& a, F from)
{
    for (int32_t y = a.y1; y <= a.y2; ++y)
        for (int32_t x = a.x1; x <= a.x2; ++x) {
            int64_t sx = x, sy = y;
            from(x, y, sx, sy);
            std::memcpy(ResultAt(out, a, x - a.x1, y - a.y1), SourceAt(a, sx, sy), 4);
        }
}

// A shift of the waves: trunc(v * f(angle)), held far inside 64 bits.
int64_t Shift(int64_t v, double f)
{
    return static_cast<int64_t>(std::clamp(static_cast<double>(v) * f, -1e12, 1e12));
}

// The swirl's distance from the centre of every pixel of the last swirl size.
uint16_t* g_swirlDistance = nullptr;
int32_t g_swirlWidth = 0, g_swirlHeight = 0;

bool SwirlDistances(int32_t W, int32_t H)
{
    if (g_swirlDistance && g_swirlWidth == W && g_swirlHeight == H) return true;
    Px_Free(g_swirlDistance);
    g_swirlWidth = g_swirlHeight = 0;
    g_swirlDistance = static_cast<uint16_t*>(Px_Alloc(static_cast<size_t>(W) * H * sizeof(uint16_t)));
    if (!g_swirlDistance) {
        Err_Report(ERR_NO_MEMORY, 1);
        return false;
    }
    const int32_t g = W / 2, h = H / 2;
    for (int32_t j = 0; j < H; ++j)
        for (int32_t k = 0; k < W; ++k)
            g_swirlDistance[static_cast<size_t>(j) * W + k] =
                static_cast<uint16_t>(std::hypot(std::abs(k - g), std::abs(j - h)));
    g_swirlWidth = W;
    g_swirlHeight = H;
    return true;
}

// The mosaic's cells along one side: first the band from `first` to the grid's anchor, then
// cells of `size` from the anchor on; calls f(start, end) per cell, end exclusive.
template <class F> void Cells(int32_t first, int32_t last, int64_t size, F f)
{
    const int64_t centre = (static_cast<int64_t>(last) + 1) / 2;
    const int64_t anchor = first + (((centre - first) % size) + size) % size;
    if (anchor > first) f(first, static_cast<int32_t>(std::min<int64_t>(anchor, last + 1)));
    for (int64_t at = anchor; at <= last; at += size)
        f(static_cast<int32_t>(at), static_cast<int32_t>(std::min<int64_t>(at + size, last + 1)));
}

// The colour triples of a 2 x 2 block of result pixels reordered by a random permutation.
void Shuffle(uint8_t* out, const FxArea& a, int32_t x, int32_t y)
{
    uint8_t* p[4] = {ResultAt(out, a, x, y), ResultAt(out, a, x + 1, y), ResultAt(out, a, x, y + 1),
                     ResultAt(out, a, x + 1, y + 1)};
    uint8_t was[4][3];
    for (int j = 0; j < 4; ++j) std::memcpy(was[j], p[j], 3);
    const uint8_t* order = g_noisePermutations[Rand_NextNoise() % 24];
    for (int j = 0; j < 4; ++j) std::memcpy(p[j], was[order[j] / 4], 3);
}

} // namespace

void Fx_Mirror(uint8_t* out, const FxArea& a)
{
    Gather(out, a, [&](int32_t x, int32_t, int64_t& sx, int64_t&) { sx = a.x1 + a.x2 - x; });
}

void Fx_FlipV(uint8_t* out, const FxArea& a)
{
    Gather(out, a, [&](int32_t, int32_t y, int64_t&, int64_t& sy) { sy = a.y1 + a.y2 - y; });
}

void Fx_Wave(uint8_t* out, const FxArea& a, int64_t v, int64_t q, int32_t kind)
{
    // The degree factor is a single-precision constant.
    const double degree = static_cast<double>(0.017453292f);
    const bool rows = kind == 1 || kind == 3, columns = kind == 2 || kind == 3;
    for (int32_t y = a.y1; y <= a.y2; ++y) {
        const int64_t sx =
            rows ? Shift(v, std::sin((static_cast<double>(y) + static_cast<double>(q)) * degree)) : 0;
        for (int32_t x = a.x1; x <= a.x2; ++x) {
            const int64_t sy =
                columns ? Shift(v, std::cos((static_cast<double>(x) + static_cast<double>(q)) * degree)) : 0;
            int64_t col = x + sx;
            // Past the right edge the wave reads one column in from it, as on the whole picture.
            if (col > a.x2) col = std::max(a.x1, a.x2 - 1);
            if (col < a.x1) col = a.x1;
            const int64_t row = std::clamp<int64_t>(y + sy, a.y1, a.y2);
            std::memcpy(ResultAt(out, a, x - a.x1, y - a.y1), SourceAt(a, col, row), 4);
        }
    }
}

bool Fx_Swirl(uint8_t* out, const FxArea& a, int64_t v)
{
    const int32_t W = a.W(), H = a.H(), g = W / 2, h = H / 2;
    if (!SwirlDistances(W, H)) return false;
    const auto R = static_cast<int32_t>((std::hypot(W, H) + 1) * 0.5 + 1);
    auto* tables = static_cast<int32_t*>(Px_Alloc(static_cast<size_t>(R) * 2 * sizeof(int32_t)));
    if (!tables) {
        Err_Report(ERR_NO_MEMORY, 1);
        return false;
    }
    int32_t* cosines = tables;
    int32_t* sines = tables + R;
    const double tenths = static_cast<double>(v);
    for (int32_t i = 0; i < R; ++i) {
        const double angle = (tenths / 10 - i * tenths / (10.0 * R)) * 0.017453292519444445;
        cosines[i] = static_cast<int32_t>(std::cos(angle) * 256);
        sines[i] = static_cast<int32_t>(std::sin(angle) * 256);
    }
    for (int32_t j = 0; j < H; ++j)
        for (int32_t k = 0; k < W; ++k) {
            const int32_t d = g_swirlDistance[static_cast<size_t>(j) * W + k];
            const int32_t s = sines[d], c = cosines[d];
            const int32_t col = std::clamp(g + (((h - j) * s + (k - g) * c) >> 8), 0, W - 1);
            const int32_t row = std::clamp(h + (((k - g) * s + (j - h) * c) >> 8), 0, H - 1);
            std::memcpy(ResultAt(out, a, k, j), SourceAt(a, a.x1 + col, a.y1 + row), 4);
        }
    Px_Free(tables);
    return true;
}

void Fx_Mosaic(uint8_t* out, const FxArea& a, int64_t v)
{
    const int64_t size = std::clamp<int64_t>(v, 1, int64_t{1} << 20);
    Cells(a.y1, a.y2, size, [&](int32_t top, int32_t bottom) {
        Cells(a.x1, a.x2, size, [&](int32_t left, int32_t right) {
            int64_t sum[3] = {0, 0, 0};
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t x = left; x < right; ++x)
                    for (int c = 0; c < 3; ++c) sum[c] += SourceAt(a, x, y)[c];
            const int64_t count = static_cast<int64_t>(bottom - top) * (right - left);
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t x = left; x < right; ++x) {
                    uint8_t* d = ResultAt(out, a, x - a.x1, y - a.y1);
                    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(sum[c] / count);
                    d[3] = SourceAt(a, x, y)[3];
                }
        });
    });
}

void Fx_Noise(uint8_t* out, const FxArea& a, int64_t v)
{
    const int32_t W = a.W(), H = a.H();
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(ResultAt(out, a, 0, y), SourceAt(a, a.x1, a.y1 + y), static_cast<size_t>(W) * 4);
    const int64_t passes = std::clamp<int64_t>(v / 2, 0, 1 << 20);
    for (int32_t k = 0; k < passes; ++k) {
        // Blocks of the forward sweep start at (k, k), two apart, while a block fits; the
        // backward sweep starts at the far corner and does as many blocks a row.
        int32_t across = 0;
        for (int32_t x = k; x < W - 1; x += 2) ++across;
        for (int32_t y = k; y < H - 1; y += 2)
            for (int32_t x = k, n = 0; n < across; x += 2, ++n) Shuffle(out, a, x, y);
        for (int32_t y = H - 2; y >= k; y -= 2)
            for (int32_t x = W - 2 - k, n = 0; n < across; x -= 2, ++n) Shuffle(out, a, x, y);
    }
}
