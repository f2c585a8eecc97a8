// The box blurs: each result byte is the truncated average of the bytes in a window of
// radius r around it, the window cut where the rectangle ends (no edge is repeated). Running
// sums keep every pixel's cost the same whatever the radius: along a row, the byte entering
// the window is added and the byte leaving it taken away; down the columns, one sum per
// column is carried from row to row.
#include "layers/effects.h"

#include "foundation/err.h"
#include "foundation/memory.h"

#include <algorithm>
#include <cstring>

namespace {

// The bytes of a pixel a pass averages: B, G, R (0..3), all four (0..4) or alpha (3..4).
struct Channels {
    int first, end;
};

int32_t Radius(int64_t r)
{
    return static_cast<int32_t>(std::clamp<int64_t>(r, 1, 1 << 20));
}

// The window of output i of a line of n: max(0, i - r)..min(n - 1, i + r).
int32_t WindowCount(int32_t i, int32_t n, int32_t r)
{
    return std::min(n - 1, i + r) - std::max(0, i - r) + 1;
}

// Along the rows: `in` and `out` hold rows of n pixels, inStride and outStride bytes apart.
void PassH(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int32_t n, int32_t rows,
           int32_t r, Channels ch)
{
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* s = in + y * inStride;
        uint8_t* d = out + y * outStride;
        for (int c = ch.first; c < ch.end; ++c) {
            int32_t sum = 0;
            for (int32_t i = 0; i <= std::min(n - 1, r); ++i) sum += s[4 * i + c];
            for (int32_t i = 0; i < n; ++i) {
                d[4 * i + c] = static_cast<uint8_t>(sum / WindowCount(i, n, r));
                if (i + r + 1 < n) sum += s[4 * (i + r + 1) + c];
                if (i - r >= 0) sum -= s[4 * (i - r) + c];
            }
        }
    }
}

// Down the columns, one running sum per byte of a row.
bool PassV(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int32_t n, int32_t rows,
           int32_t r, Channels ch)
{
    auto* sums = static_cast<int32_t*>(Px_AllocZeroed(static_cast<size_t>(n) * 4 * sizeof(int32_t)));
    if (!sums) {
        Err_Report(ERR_NO_MEMORY, 1);
        return false;
    }
    const int32_t bytes = n * 4;
    auto add = [&](int32_t row, int32_t sign) {
        const uint8_t* s = in + row * inStride;
        for (int32_t i = 0; i < bytes; i += 4)
            for (int c = ch.first; c < ch.end; ++c) sums[i + c] += sign * s[i + c];
    };
    for (int32_t y = 0; y <= std::min(rows - 1, r); ++y) add(y, 1);
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t count = WindowCount(y, rows, r);
        uint8_t* d = out + y * outStride;
        for (int32_t i = 0; i < bytes; i += 4)
            for (int c = ch.first; c < ch.end; ++c) d[i + c] = static_cast<uint8_t>(sums[i + c] / count);
        if (y + r + 1 < rows) add(y + r + 1, 1);
        if (y - r >= 0) add(y - r, -1);
    }
    Px_Free(sums);
    return true;
}

const uint8_t* Origin(const FxArea& a)
{
    return a.source + (static_cast<size_t>(a.y1) * a.w + a.x1) * 4;
}

size_t Stride(const FxArea& a)
{
    return static_cast<size_t>(a.w) * 4;
}

// Each result pixel's alpha byte from its source pixel.
void KeepAlpha(uint8_t* out, const FxArea& a)
{
    for (int32_t y = 0; y < a.H(); ++y)
        for (int32_t x = 0; x < a.W(); ++x)
            out[(static_cast<size_t>(y) * a.W() + x) * 4 + 3] = Origin(a)[y * Stride(a) + x * 4 + 3];
}

// Rows then columns through a scratch picture of the rectangle's size.
bool TwoPasses(uint8_t* out, const FxArea& a, int32_t r, Channels ch)
{
    const size_t stride = static_cast<size_t>(a.W()) * 4;
    auto* scratch = static_cast<uint8_t*>(Px_AllocZeroed(stride * a.H()));
    if (!scratch) {
        Err_Report(ERR_NO_MEMORY, 1);
        return false;
    }
    PassH(Origin(a), Stride(a), scratch, stride, a.W(), a.H(), r, ch);
    const bool done = PassV(scratch, stride, out, stride, a.W(), a.H(), r, ch);
    Px_Free(scratch);
    return done;
}

Channels ColourChannels(bool hasAlpha)
{
    return {0, hasAlpha ? 4 : 3};
}

} // namespace

void Fx_BlurH(uint8_t* out, const FxArea& a, int64_t radius, bool hasAlpha)
{
    PassH(Origin(a), Stride(a), out, static_cast<size_t>(a.W()) * 4, a.W(), a.H(), Radius(radius),
          ColourChannels(hasAlpha));
    if (!hasAlpha) KeepAlpha(out, a);
}

bool Fx_BlurV(uint8_t* out, const FxArea& a, int64_t radius, bool hasAlpha)
{
    if (!PassV(Origin(a), Stride(a), out, static_cast<size_t>(a.W()) * 4, a.W(), a.H(), Radius(radius),
               ColourChannels(hasAlpha)))
        return false;
    if (!hasAlpha) KeepAlpha(out, a);
    return true;
}

bool Fx_BlurHV(uint8_t* out, const FxArea& a, int64_t radius, bool hasAlpha)
{
    if (!TwoPasses(out, a, Radius(radius), ColourChannels(hasAlpha))) return false;
    if (!hasAlpha) KeepAlpha(out, a);
    return true;
}

bool Fx_Blur(uint8_t* out, const FxArea& a, int64_t radius, bool hasAlpha)
{
    // The 2-D box blur is the rows pass followed by the columns pass, each average
    // truncated: the same bytes as the blur of rows then columns.
    return Fx_BlurHV(out, a, radius, hasAlpha);
}

bool Fx_BlurAlphaHV(uint8_t* out, const FxArea& a, int64_t radius)
{
    std::memset(out, 0, static_cast<size_t>(a.W()) * a.H() * 4); // B, G and R are 0
    return TwoPasses(out, a, Radius(radius), {3, 4});
}

bool Fx_BlurAlpha(uint8_t* out, const FxArea& a, int64_t radius)
{
    return Fx_BlurAlphaHV(out, a, radius);
}
