// Reference scalers for the render tests, written pixel by pixel from the formulas rather
// than from maps and ranges: every output pixel computes its own source position and
// weights, and a pixel whose source lies outside the picture is 0. They hold for rectangles
// that run forward (x1 >= x0, y1 >= y0), where the scalers' ranges and a per-pixel test
// agree.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace rendertest {

// A picture as the engine allocates one: w x h pixels with a spare row and 4 spare bytes,
// exactly that long (so a read past it is caught by the address sanitizer).
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> bytes;
    Picture() = default;
    Picture(int width, int height) : w(width), h(height), bytes(size_t(width) * 4 * (height + 1) + 4) {}
    static Picture Random(int width, int height, uint32_t seed)
    {
        Picture p(width, height);
        std::mt19937 rng(seed);
        for (auto& b : p.bytes) b = static_cast<uint8_t>(rng());
        return p;
    }
    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
    // The picture's own w * h * 4 bytes.
    std::vector<uint8_t> Pixels() const { return {bytes.begin(), bytes.begin() + size_t(w) * h * 4}; }
};

inline int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The contrast curve (i - 128) * 1.25 + 128 truncated, in whole numbers: (5i - 128) / 4.
inline int Curve(int i)
{
    const int v = 5 * i - 128;
    return v < 0 ? 0 : std::min(255, v / 4);
}

// Position of output pixel i along one axis, in 1/256 source pixel past the start's whole
// pixel.
inline int64_t SmoothPosition(int32_t s0, int32_t s1, int32_t dst100, int64_t i)
{
    const int64_t whole = s0 / 100, fraction = ((s0 - whole * 100) * 256) / 100, extent = int64_t(s1) - s0;
    const int64_t divisor = dst100 - 100 == 0 ? 100 : dst100 - 100;
    if (dst100 >= extent) return fraction + (256 * i * extent) / divisor;
    return ((fraction + 256 * i) * extent) / divisor;
}

// Bilinear as the single-thread scaler (parallel false) or as the pool's jobs (true).
inline std::vector<uint8_t> SmoothReference(const Picture& src, int32_t sx0, int32_t sy0, int32_t sx1,
                                            int32_t sy1, int32_t dw100, int32_t dh100, bool parallel,
                                            bool contrast)
{
    const int W = dw100 / 100, H = dh100 / 100;
    std::vector<uint8_t> out(size_t(W) * H * 4, 0);
    const int64_t stride = int64_t(src.w) * 4;
    for (int y = 0; y < H; ++y) {
        const int64_t py = SmoothPosition(sy0, sy1, dh100, y);
        const int64_t sy = sy0 / 100 + FloorDiv(py, 256);
        const int fy = int(py - 256 * FloorDiv(py, 256));
        if (sy < 0 || sy >= src.h) continue;
        for (int x = 0; x < W; ++x) {
            const int64_t px = SmoothPosition(sx0, sx1, dw100, x);
            const int64_t sx = sx0 / 100 + FloorDiv(px, 256);
            int fx = int(px - 256 * FloorDiv(px, 256));
            if (contrast) fx = Curve(fx);
            if (sx < 0 || sx >= src.w) continue;
            const uint8_t* a = src.data() + sy * stride + sx * 4;
            const uint8_t* b = a + stride;
            for (int c = 0; c < 4; ++c) {
                const int top = a[c] * (256 - fx) + a[c + 4] * fx;
                const int bottom = b[c] * (256 - fx) + b[c + 4] * fx;
                const int v = parallel ? std::min(255, (top * (256 - fy)) / 65536 + (bottom * fy) / 65536)
                                       : ((top / 256) * (256 - fy) + (bottom / 256) * fy) / 256;
                out[(size_t(y) * W + x) * 4 + c] = static_cast<uint8_t>(v);
            }
        }
    }
    return out;
}

// Nearest neighbour in 16.16 steps.
inline std::vector<uint8_t> NearestReference(const Picture& src, int32_t sx0, int32_t sy0, int32_t sx1,
                                             int32_t sy1, int32_t W, int32_t H)
{
    std::vector<uint8_t> out(size_t(W) * H * 4, 0);
    const int64_t stepX = ((int64_t(sx1) - sx0 + 1) * 65536) / W,
                  stepY = ((int64_t(sy1) - sy0 + 1) * 65536) / H;
    for (int y = 0; y < H; ++y) {
        const int64_t sy = sy0 + (y * stepY) / 65536;
        if (sy < 0 || sy >= src.h) continue;
        for (int x = 0; x < W; ++x) {
            const int64_t sx = sx0 + (x * stepX) / 65536;
            if (sx < 0 || sx >= src.w) continue;
            std::memcpy(&out[(size_t(y) * W + x) * 4], src.data() + (sy * src.w + sx) * 4, 4);
        }
    }
    return out;
}

} // namespace rendertest
