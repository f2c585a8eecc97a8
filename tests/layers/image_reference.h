// An independent reference for the picture operations of the layer image command, for the
// tests: plain loops over the formulas as the engine's documentation gives them (and the
// choices the engine makes where that documentation leaves a case open), sharing no code
// with the engine. Slow on purpose: every window is summed again, every map entry computed
// from its formula, every rotated sample from the rotation itself.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace imgref {

enum KernelSet { PLAIN = 1, SSE = 2 };

// A picture as a layer holds it: rows of B, G, R, A, followed by a spare row and 4 bytes of
// zeros (the samplers read a neighbour past the last column or row with weight 0).
struct Pic {
    int w = 0, h = 0;
    bool alpha = false; // the layer's has-alpha flag
    std::vector<uint8_t> px;

    Pic() = default;
    Pic(int width, int height, bool hasAlpha = false)
        : w(width), h(height), alpha(hasAlpha), px(static_cast<size_t>(width) * (height + 1) * 4 + 4, 0)
    {
    }
    uint8_t* At(int64_t x, int64_t y) { return px.data() + (y * w + x) * 4; }
    const uint8_t* At(int64_t x, int64_t y) const { return px.data() + (y * w + x) * 4; }
    // The byte at a linear pixel offset from (x, y), as a buffer read past a row's end does.
    int Byte(int64_t x, int64_t y, int c) const { return px[static_cast<size_t>((y * w + x) * 4 + c)]; }
    size_t Bytes() const { return static_cast<size_t>(w) * h * 4; }
    bool operator==(const Pic& o) const
    {
        return w == o.w && h == o.h && std::equal(px.begin(), px.begin() + Bytes(), o.px.begin());
    }
};

// What a layer record holds, as a picture (the engine's record is only read).
template <class Record> Pic PictureOf(const Record* r)
{
    Pic p(r->width, r->height, r->hasAlpha != 0);
    if (r->pixels) std::memcpy(p.px.data(), r->pixels, p.Bytes());
    return p;
}

// Seeded pictures: colour noise with smooth stretches, and alpha taking 0, 255 and values
// between (or 255 everywhere).
inline Pic Seeded(int w, int h, uint32_t seed, bool withAlpha)
{
    std::mt19937 rng(seed);
    Pic p(w, h, withAlpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p.At(x, y);
            for (int c = 0; c < 3; ++c)
                q[c] = rng() % 4 == 0 ? static_cast<uint8_t>((x * 7 + y * 3 + c * 50) & 255)
                                      : static_cast<uint8_t>(rng());
            const uint32_t a = rng() % 6;
            q[3] = !withAlpha ? 255 : a == 0 ? 0 : a == 1 ? 255 : static_cast<uint8_t>(rng());
        }
    return p;
}

// What every picture load does: a pixel of alpha 0 becomes 0x00808080.
inline Pic Loaded(Pic p)
{
    for (size_t i = 0; i < p.Bytes(); i += 4)
        if (p.px[i + 3] == 0) p.px[i] = p.px[i + 1] = p.px[i + 2] = 0x80;
    return p;
}

// The picture as an export shows it: without the alpha flag, alpha 255.
inline std::vector<uint8_t> Exported(const Pic& p)
{
    std::vector<uint8_t> out(p.px.begin(), p.px.begin() + p.Bytes());
    if (!p.alpha)
        for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

inline int Clamp(int64_t v, int lo, int hi)
{
    return static_cast<int>(v < lo ? lo : v > hi ? hi : v);
}

struct Rect {
    int x1, y1, x2, y2;
    int W() const { return x2 - x1 + 1; }
    int H() const { return y2 - y1 + 1; }
};

inline Rect Whole(const Pic& p)
{
    return {0, 0, p.w - 1, p.h - 1};
}

// ---- Pixel effects: each gives the rectangle's result picture (alpha flag as the source's).

template <class F> Pic PerPixel(const Pic& s, Rect r, F f)
{
    Pic out(r.W(), r.H(), s.alpha);
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) {
            const uint8_t* p = s.At(x, y);
            uint8_t* q = out.At(x - r.x1, y - r.y1);
            std::memcpy(q, p, 4);
            f(q);
        }
    return out;
}

inline Pic Brightness(const Pic& s, Rect r, int v)
{
    return PerPixel(s, r, [v](uint8_t* q) {
        for (int c = 0; c < 3; ++c)
            q[c] =
                static_cast<uint8_t>(v < 128 ? std::max(0, q[c] + v - 128) : std::min(255, q[c] + v - 128));
    });
}

inline Pic ColorBalance(const Pic& s, Rect r, uint32_t v)
{
    return PerPixel(s, r, [v](uint8_t* q) {
        for (int c = 0; c < 3; ++c) {
            const int k = (v >> (8 * c)) & 255; // B from the low byte, R from the high one
            const int lo = k <= 128 ? 128 - k : 0, hi = k >= 128 ? k - 128 : 0;
            const int i = q[c];
            q[c] = static_cast<uint8_t>(i + (((255 - i) * hi) >> 7) - ((i * lo) >> 7));
        }
    });
}

inline Pic Negative(const Pic& s, Rect r)
{
    return PerPixel(s, r, [](uint8_t* q) {
        for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(255 - q[c]);
    });
}

inline Pic Sepia(const Pic& s, Rect r)
{
    return PerPixel(s, r, [](uint8_t* q) {
        const int64_t L = (117 * q[0] + 601 * q[1] + 306 * q[2]) * int64_t{1024};
        const int64_t b = (L - 46347025) / 1048576, g = (L - 287585) / 1048576, red = (L + 18748416) >> 20;
        q[0] = static_cast<uint8_t>(std::max<int64_t>(0, b));
        q[1] = static_cast<uint8_t>(std::max<int64_t>(0, g));
        q[2] = static_cast<uint8_t>(std::min<int64_t>(255, red));
    });
}

inline Pic Saturation(const Pic& s, Rect r, int v)
{
    return PerPixel(s, r, [v](uint8_t* q) {
        const int grey = (q[0] + q[1] + q[2]) / 3;
        if (v < 128) {
            const int k = 128 - v;
            for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(q[c] + (((grey - q[c]) * k) >> 7));
            return;
        }
        int k = v - 128;
        const int k0 = k;
        for (int c = 0; c < 3; ++c) {
            const int d = q[c] - grey;
            const int candidate = q[c] + ((k0 * d) >> 7);
            if (candidate > 255) k = std::min(k, ((255 - q[c]) * 128) / d);
            if (candidate < 0) k = std::min(k, (-128 * q[c]) / d);
        }
        for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(q[c] + ((k * (q[c] - grey)) >> 7));
    });
}

// Box blurs: every window summed from scratch, clipped to the rectangle.
inline Pic BlurAxis(const Pic& s, Rect r, int radius, bool horizontal, int c0, int c1)
{
    radius = std::max(radius, 1);
    Pic out = PerPixel(s, r, [](uint8_t*) {});
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x)
            for (int c = c0; c < c1; ++c) {
                const int lo = horizontal ? std::max(r.x1, x - radius) : std::max(r.y1, y - radius);
                const int hi = horizontal ? std::min(r.x2, x + radius) : std::min(r.y2, y + radius);
                int sum = 0;
                for (int k = lo; k <= hi; ++k) sum += horizontal ? s.At(k, y)[c] : s.At(x, k)[c];
                out.At(x - r.x1, y - r.y1)[c] = static_cast<uint8_t>(sum / (hi - lo + 1));
            }
    return out;
}

inline Pic BlurH(const Pic& s, Rect r, int radius)
{
    return BlurAxis(s, r, radius, true, 0, s.alpha ? 4 : 3);
}
inline Pic BlurV(const Pic& s, Rect r, int radius)
{
    return BlurAxis(s, r, radius, false, 0, s.alpha ? 4 : 3);
}
inline Pic Blur(const Pic& s, Rect r, int radius) // rows, then columns of the rows' result
{
    const Pic rows = BlurH(s, r, radius);
    return BlurV(rows, Whole(rows), radius);
}
inline Pic BlurAlpha(const Pic& s, Rect r, int radius)
{
    const Pic rows = BlurAxis(s, r, radius, true, 3, 4);
    Pic out = BlurAxis(rows, Whole(rows), radius, false, 3, 4);
    for (size_t i = 0; i < out.Bytes(); i += 4) out.px[i] = out.px[i + 1] = out.px[i + 2] = 0;
    return out;
}

inline Pic Mirror(const Pic& s, Rect r)
{
    Pic out(r.W(), r.H(), s.alpha);
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x)
            std::memcpy(out.At(x - r.x1, y - r.y1), s.At(r.x2 - (x - r.x1), y), 4);
    return out;
}

inline Pic Flip(const Pic& s, Rect r)
{
    Pic out(r.W(), r.H(), s.alpha);
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x)
            std::memcpy(out.At(x - r.x1, y - r.y1), s.At(x, r.y2 - (y - r.y1)), 4);
    return out;
}

// Kind 1 rows, 2 columns, 3 both; v the amplitude, q the phase in degrees.
inline Pic Wave(const Pic& s, Rect r, int64_t v, int64_t q, int kind)
{
    const double degree = 0.017453292f;
    Pic out(r.W(), r.H(), s.alpha);
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) {
            const int64_t dx = kind != 2 ? static_cast<int64_t>(v * std::sin((y + q) * degree)) : 0;
            const int64_t dy = kind != 1 ? static_cast<int64_t>(v * std::cos((x + q) * degree)) : 0;
            int64_t col = x + dx;
            if (col < r.x1) col = r.x1;
            if (col > r.x2) col = std::max(r.x1, r.x2 - 1); // as the whole picture's x2 - 1
            const int64_t row = std::clamp<int64_t>(y + dy, r.y1, r.y2);
            std::memcpy(out.At(x - r.x1, y - r.y1), s.At(col, row), 4);
        }
    return out;
}

inline Pic Swirl(const Pic& s, Rect r, int64_t v)
{
    const int W = r.W(), H = r.H(), g = W / 2, h = H / 2;
    const int R = static_cast<int>((std::hypot(W, H) + 1) * 0.5 + 1);
    Pic out(W, H, s.alpha);
    for (int j = 0; j < H; ++j)
        for (int k = 0; k < W; ++k) {
            const int d = static_cast<int>(std::hypot(std::abs(k - g), std::abs(j - h)));
            const double theta = static_cast<double>(v) / 10 - d * static_cast<double>(v) / (10.0 * R);
            const int sn = static_cast<int>(std::sin(theta * 0.017453292519444445) * 256);
            const int cs = static_cast<int>(std::cos(theta * 0.017453292519444445) * 256);
            const int col = Clamp(g + (((h - j) * sn + (k - g) * cs) >> 8), 0, W - 1);
            const int row = Clamp(h + (((k - g) * sn + (j - h) * cs) >> 8), 0, H - 1);
            std::memcpy(out.At(k, j), s.At(r.x1 + col, r.y1 + row), 4);
        }
    return out;
}

// The mosaic's cell of a coordinate: its first and one past its last, on a grid anchored at
// the centre (the anchor differs from (last + 1) / 2 by a multiple of the cell size).
inline void MosaicCell(int first, int last, int e, int at, int* lo, int* hi)
{
    int anchor = first;
    while ((anchor - (last + 1) / 2) % e != 0) ++anchor;
    if (at < anchor) {
        *lo = first;
        *hi = std::min(anchor, last + 1);
        return;
    }
    *lo = anchor + (at - anchor) / e * e;
    *hi = std::min(*lo + e, last + 1);
}

inline Pic Mosaic(const Pic& s, Rect r, int v)
{
    const int e = std::max(v, 1);
    Pic out(r.W(), r.H(), s.alpha);
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) {
            int x0, x1, y0, y1;
            MosaicCell(r.x1, r.x2, e, x, &x0, &x1);
            MosaicCell(r.y1, r.y2, e, y, &y0, &y1);
            uint8_t* q = out.At(x - r.x1, y - r.y1);
            for (int c = 0; c < 3; ++c) {
                int64_t sum = 0;
                for (int yy = y0; yy < y1; ++yy)
                    for (int xx = x0; xx < x1; ++xx) sum += s.At(xx, yy)[c];
                q[c] = static_cast<uint8_t>(sum / ((x1 - x0) * (y1 - y0)));
            }
            q[3] = s.At(x, y)[3];
        }
    return out;
}

// Threshold and fill change the rectangle of the whole picture.
inline Pic Threshold(Pic p, Rect r, int v)
{
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) {
            uint8_t* q = p.At(x, y);
            const uint8_t c = q[0] + q[1] + q[2] >= 3 * v ? 255 : 0;
            q[0] = q[1] = q[2] = c;
        }
    return p;
}

// kind 1 colour, 2 alpha, 3 the whole value.
inline Pic Fill(Pic p, Rect r, uint32_t v, int kind)
{
    const bool partial = r.x1 > 0 || r.y1 > 0 || r.x2 < p.w - 1 || r.y2 < p.h - 1;
    const uint32_t word = kind == 1 ? (v & 0xFFFFFF) | 0xFF000000u : v;
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) {
            uint8_t* q = p.At(x, y);
            if (kind == 2)
                q[3] = static_cast<uint8_t>(v);
            else
                for (int c = 0; c < 4; ++c) q[c] = static_cast<uint8_t>(word >> (8 * c));
        }
    if (kind == 2) p.alpha = (v & 255) != 255 || partial;
    if (kind == 3) p.alpha = v <= 0xFEFFFFFFu || partial;
    return p;
}

// Noise: for each pass k, 2 x 2 blocks from (k, k) on, two apart, then as many a row from
// the far corner back; each block's colours reordered by a permutation row drawn from
// `draw` (alpha stays).
template <class Draw> Pic Noise(const Pic& s, int v, Draw draw)
{
    static const int orders[24][4] = {{3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0},
                                      {1, 2, 3, 0}, {3, 2, 0, 1}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 3, 2, 1},
                                      {2, 0, 3, 1}, {0, 2, 3, 1}, {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2},
                                      {0, 3, 1, 2}, {1, 0, 3, 2}, {0, 1, 3, 2}, {2, 1, 0, 3}, {1, 2, 0, 3},
                                      {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3}};
    Pic out = s;
    auto block = [&](int x, int y) {
        uint8_t* p[4] = {out.At(x, y), out.At(x + 1, y), out.At(x, y + 1), out.At(x + 1, y + 1)};
        uint8_t was[4][3];
        for (int j = 0; j < 4; ++j) std::memcpy(was[j], p[j], 3);
        const int* order = orders[draw() % 24];
        for (int j = 0; j < 4; ++j) std::memcpy(p[j], was[order[j]], 3);
    };
    for (int k = 0; k < v / 2; ++k) {
        int perRow = 0;
        for (int y = k; y < s.h - 1; y += 2) {
            perRow = 0;
            for (int x = k; x < s.w - 1; x += 2, ++perRow) block(x, y);
        }
        if (s.h - 1 <= k) // no forward row: count the blocks a row would have had
            for (int x = k; x < s.w - 1; x += 2) ++perRow;
        for (int y = s.h - 2; y >= k; y -= 2)
            for (int n = 0, x = s.w - 2 - k; n < perRow; ++n, x -= 2) block(x, y);
    }
    return out;
}

// ---- Combining pictures.

// The part of a w x h source placed at (x, y) that lies in a dw x dh destination.
struct Placement {
    int sx, sy, dx, dy, width, height;
};
inline Placement Place(int w, int h, int dw, int dh, int64_t x, int64_t y)
{
    const int64_t dx = std::max<int64_t>(x, 0), dy = std::max<int64_t>(y, 0);
    const int64_t width = std::min<int64_t>(x + w, dw) - dx, height = std::min<int64_t>(y + h, dh) - dy;
    if (width <= 0 || height <= 0) return {0, 0, 0, 0, 0, 0};
    return {static_cast<int>(dx - x), static_cast<int>(dy - y), static_cast<int>(dx),
            static_cast<int>(dy),     static_cast<int>(width),  static_cast<int>(height)};
}

inline int Between(int64_t v, int a, int b)
{
    return Clamp(v, std::min(a, b), std::max(a, b));
}

// The over compositions of one pixel: opacity o, the destination's alpha first scaled by f
// when `scaled`. A colour step never leaves the range between destination and source.
inline void OverPixel(uint8_t* d, const uint8_t* s, int o, bool scaled, int f)
{
    const int A = s[3];
    if (scaled) d[3] = static_cast<uint8_t>((d[3] * f) >> 8);
    const int Ad = d[3];
    if (!scaled || o == 256) {
        const int merged = (Ad + (o == 256 ? A - Ad * A / 255 : (((A - Ad * A / 255) * o) >> 8))) & 255;
        d[3] = static_cast<uint8_t>(merged);
        const int64_t w = merged ? A * 256 / merged : 0;
        for (int c = 0; c < 3; ++c) {
            const int64_t step = o == 256 ? ((s[c] - d[c]) * w) >> 8 : ((s[c] - d[c]) * w * o) >> 16;
            d[c] = static_cast<uint8_t>(o == 256 ? d[c] + step : Between(d[c] + step, d[c], s[c]));
        }
        return;
    }
    const int merged = (Ad + (((A - (((A + 1) * Ad) >> 8)) * o) >> 8)) & 255;
    d[3] = static_cast<uint8_t>(merged);
    for (int c = 0; c < 3; ++c) {
        const int64_t step = ((((s[c] - d[c]) * o) >> 8) * A) / (merged + 1);
        d[c] = static_cast<uint8_t>(Between(d[c] + step, d[c], s[c]));
    }
}

// The first drawn over the second at (x, y); nothing at opacity 0 unless `scaled`.
inline void BlitOver(const Pic& a, int opacity, Pic& d, int dOpacity, int64_t x, int64_t y, bool scaled)
{
    if (!scaled && opacity == 0) return;
    d.alpha = true;
    const Placement p = Place(a.w, a.h, d.w, d.h, x, y);
    for (int r = 0; r < p.height; ++r)
        for (int i = 0; i < p.width; ++i)
            OverPixel(d.At(p.dx + i, p.dy + r), a.At(p.sx + i, p.sy + r), opacity, scaled, dOpacity);
}

// The mix kernel over one row of n bytes: pairs of pixels by the pair formula (which rounds
// k = 128 by kernel set), the rest by the single one.
inline void MixRow(uint8_t* out, const uint8_t* a, const uint8_t* b, int k, int n, KernelSet set)
{
    for (int i = 0; i < n; ++i) {
        const bool pair = i < n / 8 * 8;
        if (pair && k == 128)
            out[i] = static_cast<uint8_t>(set == SSE ? (a[i] + b[i] + 1) >> 1 : (a[i] >> 1) + (b[i] >> 1));
        else
            out[i] = static_cast<uint8_t>(a[i] + (((b[i] - a[i]) * k) >> 8));
    }
}

inline void Mix(const Pic& a, const Pic& b, Pic& d, int64_t x, int64_t y, int64_t ratio, KernelSet set)
{
    const int k = ratio >= 255 ? 256 : static_cast<int>(std::max<int64_t>(ratio + 1, 0));
    d.alpha = true;
    const Placement p = Place(a.w, a.h, d.w, d.h, x, y);
    if (p.sx + p.width > b.w || p.sy + p.height > b.h) return;
    for (int r = 0; r < p.height; ++r)
        MixRow(d.At(p.dx, p.dy + r), a.At(p.sx, p.sy + r), b.At(p.sx, p.sy + r), k, p.width * 4, set);
}

// The rule ramp: hard edge at v = 256, else d(i) + 1 held at 256.
inline std::vector<int64_t> Ramp(int p, int v)
{
    std::vector<int64_t> ramp(256);
    for (int i = 0; i < 256; ++i) {
        if (v == 256) {
            ramp[i] = i < 256 - p ? 0 : 256;
            continue;
        }
        const int64_t d = int64_t{p} * (v >> 1) + p + ((int64_t{i} * v) >> 1) - 128 * int64_t{v};
        ramp[i] = d < 256 ? d + 1 : 256;
    }
    return ramp;
}

inline void Rule(const Pic& first, const Pic& second, const Pic& rule, Pic& d, int64_t x, int64_t y,
                 int64_t value, int vagueness)
{
    const int v = Clamp(value, 0, 255);
    d.alpha = true;
    const Placement p = Place(first.w, first.h, d.w, d.h, x, y);
    if (p.width == 0) return;
    const bool secondCovers = p.sx + p.width <= second.w && p.sy + p.height <= second.h;
    const bool ruleCovers = p.sx + p.width <= rule.w && p.sy + p.height <= rule.h;
    if (v != 0 && (!secondCovers || (v != 255 && !ruleCovers))) return;
    const std::vector<int64_t> ramp = Ramp(256 - v, vagueness);
    for (int r = 0; r < p.height; ++r)
        for (int i = 0; i < p.width; ++i) {
            const uint8_t* f = first.At(p.sx + i, p.sy + r);
            uint8_t* out = d.At(p.dx + i, p.dy + r);
            if (v == 0) {
                std::memcpy(out, f, 4);
                continue;
            }
            const uint8_t* s = second.At(p.sx + i, p.sy + r);
            const int64_t w = v == 255 ? 0 : ramp[rule.At(p.sx + i, p.sy + r)[0]];
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<uint8_t>(w > 1 ? s[c] - (((s[c] - f[c]) * w) >> 8) : s[c]);
        }
}

inline void Mask(const Pic& a, Pic& d, int64_t x, int64_t y, bool keepEqual)
{
    d.alpha = true;
    const Placement p = Place(a.w, a.h, d.w, d.h, x, y);
    for (int r = 0; r < p.height; ++r)
        for (int i = 0; i < p.width; ++i) {
            uint8_t* out = d.At(p.dx + i, p.dy + r);
            const uint8_t* f = a.At(p.sx + i, p.sy + r);
            const bool equal = std::memcmp(out, f, 4) == 0;
            if (equal == keepEqual)
                std::memcpy(out, f, 4);
            else
                std::memset(out, 0, 4);
        }
}

// Trim flags: 1 right, 2 left, 4 bottom, 8 top.
inline Pic Trim(const Pic& s, int flags)
{
    int left = s.w, right = -1, top = s.h, bottom = -1;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.At(x, y)[3]) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return s;
    if (!(flags & 8)) top = 0;
    if (!(flags & 4)) bottom = s.h - 1;
    if (!(flags & 2)) left = 0;
    if (!(flags & 1)) right = s.w - 1;
    Pic out(right - left + 1, bottom - top + 1, s.alpha);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) std::memcpy(out.At(x - left, y - top), s.At(x, y), 4);
    return out;
}

inline Pic Canvas(const Pic& s, int left, int right, int top, int bottom)
{
    Pic out(left + right + s.w, top + bottom + s.h,
            left > 0 || right > 0 || top > 0 || bottom > 0 || s.alpha);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const int sx = x - left, sy = y - top;
            const uint8_t grey[4] = {0x80, 0x80, 0x80, 0};
            std::memcpy(out.At(x, y), sx >= 0 && sy >= 0 && sx < s.w && sy < s.h ? s.At(sx, sy) : grey, 4);
        }
    return out;
}

// ---- Resizing. Rectangles in hundredths where the samplers take them so.

// Nearest, with the frame scaler's 16.16 steps; pixels whose source lies outside are 0.
inline Pic Nearest(const Pic& s, int sx0, int sy0, int sx1, int sy1, int W, int H)
{
    Pic out(W, H, s.alpha);
    const auto colStep = static_cast<uint32_t>((static_cast<int64_t>(sx1) - sx0 + 1) * 65536 / W);
    const auto rowStep = static_cast<uint32_t>((static_cast<int64_t>(sy1) - sy0 + 1) * 65536 / H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int64_t sx = sx0 + ((static_cast<uint32_t>(x) * colStep) >> 16);
            const int64_t sy = sy0 + ((static_cast<uint32_t>(y) * rowStep) >> 16);
            if (sx >= 0 && sy >= 0 && sx < s.w && sy < s.h) std::memcpy(out.At(x, y), s.At(sx, sy), 4);
        }
    return out;
}

// One axis of the smooth samplers: position of output i in 1/256 pixel past the start's whole
// pixel; the start's fraction joins after the division when enlarging, before when reducing.
struct SmoothAxis {
    int64_t whole, fraction, extent, divisor;
    bool enlarging;
    int64_t At(int64_t i) const
    {
        return enlarging ? fraction + (256 * i * extent) / divisor
                         : ((fraction + 256 * i) * extent) / divisor;
    }
};
inline SmoothAxis Smooth(int s0, int s1, int size100, int64_t divisor)
{
    SmoothAxis a{s0 / 100, 0, int64_t{s1} - s0, divisor, false};
    a.fraction = ((s0 - 100 * a.whole) * 256) / 100;
    a.enlarging = size100 >= a.extent;
    return a;
}
inline int Contrast(int weight)
{
    return Clamp(static_cast<int64_t>((weight - 128) * 1.25 + 128), 0, 255);
}

// Bilinear: SSE (the parallel jobs) or plain (the single-thread scaler); the column weights
// bent by the contrast curve.
inline Pic Bilinear(const Pic& s, int x1, int y1, int x2, int y2, int W100, int H100, KernelSet set)
{
    const int W = W100 / 100, H = H100 / 100;
    const SmoothAxis ax = Smooth(x1, x2, W100, W100 == 100 ? 100 : W100 - 100);
    const SmoothAxis ay = Smooth(y1, y2, H100, H100 == 100 ? 100 : H100 - 100);
    Pic out(W, H, s.alpha);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int64_t e = ax.At(x), t = ay.At(y);
            const int64_t sx = ax.whole + (e >> 8), sy = ay.whole + (t >> 8);
            if (sx < 0 || sy < 0 || sx >= s.w || sy >= s.h) continue;
            const int fx = Contrast(static_cast<int>(e & 255)), fy = static_cast<int>(t & 255);
            for (int c = 0; c < 4; ++c) {
                const int top = s.Byte(sx, sy, c) * (256 - fx) + s.Byte(sx + 1, sy, c) * fx;
                const int bottom = s.Byte(sx, sy + 1, c) * (256 - fx) + s.Byte(sx + 1, sy + 1, c) * fx;
                out.At(x, y)[c] = static_cast<uint8_t>(
                    set == SSE ? std::min(255, ((top * (256 - fy)) >> 16) + ((bottom * fy) >> 16))
                               : ((top >> 8) * (256 - fy) + (bottom >> 8) * fy) >> 8);
            }
        }
    return out;
}

// Bicubic (a = -1) in whole pixels; taps outside the picture take no part.
inline int CubicWeight(int distance256)
{
    const double t = distance256 / 256.0;
    return static_cast<int>(256 * (t <= 1 ? 1 - 2 * t * t + t * t * t : 4 - 8 * t + 5 * t * t - t * t * t));
}
inline Pic Bicubic(const Pic& s, int x1, int y1, int x2, int y2, int W, int H)
{
    Pic out(W, H, s.alpha);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int64_t re = ((int64_t{y} * 65536 / H) * (y2 - y1 + 1)) >> 8;
            const int64_t ce = ((int64_t{x} * 65536 / W) * (x2 - x1 + 1)) >> 8;
            const int64_t by = y1 + (re >> 8), bx = x1 + (ce >> 8);
            if (by < 0 || bx < 0 || by >= s.h || bx >= s.w) continue;
            const int fy = static_cast<int>(re & 255), fx = static_cast<int>(ce & 255);
            int64_t sum[4] = {}, weights = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    const int64_t sy = by - 1 + i, sx = bx - 1 + j;
                    if (sy < 0 || sx < 0 || sy >= s.h || sx >= s.w) continue;
                    const int w = CubicWeight(std::abs((i - 1) * 256 - fy)) *
                                  CubicWeight(std::abs((j - 1) * 256 - fx)) / 256;
                    for (int c = 0; c < 4; ++c) sum[c] += int64_t{w} * s.At(sx, sy)[c];
                    weights += w;
                }
            if (weights == 0) weights = 1;
            for (int c = 0; c < 4; ++c)
                out.At(x, y)[c] = static_cast<uint8_t>(Clamp(sum[c] / weights, 0, 255));
        }
    return out;
}

// Supersampled: bilinear samples (each step shifted by 8) on a doubled grid, 2 x 2 averaged
// rounding up, both maps' weights bent by the contrast curve.
inline Pic Supersample(const Pic& s, int x1, int y1, int x2, int y2, int W100, int H100)
{
    const int W = W100 / 100, H = H100 / 100;
    const SmoothAxis ax = Smooth(x1, x2, W100, W100 == 100 ? 100 : W100 - 100);
    const SmoothAxis ay = Smooth(y1, y2, H100, H100 == 100 ? 100 : H100 - 100);
    SmoothAxis gx = ax, gy = ay;
    gx.divisor = 2 * W100 - 100 == 0 ? 100 : 2 * W100 - 100;
    gy.divisor = 2 * H100 - 100 == 0 ? 100 : 2 * H100 - 100;
    auto sample = [&](int64_t e, int64_t t, int c) {
        const int64_t sx = ax.whole + (e >> 8), sy = ay.whole + (t >> 8);
        const int fx = Contrast(static_cast<int>(e & 255)), fy = static_cast<int>(t & 255);
        const int top = (s.Byte(sx, sy, c) * (256 - fx) + s.Byte(sx + 1, sy, c) * fx) >> 8;
        const int bottom = (s.Byte(sx, sy + 1, c) * (256 - fx) + s.Byte(sx + 1, sy + 1, c) * fx) >> 8;
        return (top * (256 - fy) + bottom * fy) >> 8;
    };
    auto avg = [](int a, int b) { return (a + b + 1) >> 1; };
    Pic out(W, H, s.alpha);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int64_t sx = ax.whole + (ax.At(x) >> 8), sy = ay.whole + (ay.At(y) >> 8);
            if (sx < 0 || sy < 0 || sx >= s.w || sy >= s.h) continue;
            for (int c = 0; c < 4; ++c) {
                const int a0 = sample(gx.At(2 * x), gy.At(2 * y), c),
                          a1 = sample(gx.At(2 * x + 1), gy.At(2 * y), c);
                const int b0 = sample(gx.At(2 * x), gy.At(2 * y + 1), c),
                          b1 = sample(gx.At(2 * x + 1), gy.At(2 * y + 1), c);
                out.At(x, y)[c] = static_cast<uint8_t>(avg(avg(a0, b0), avg(a1, b1)));
            }
        }
    return out;
}

// Lanczos-2 of one axis: output i centred at i / s source pixels; reducing (s < 1) widens
// the window to 2 / s with weights L((t - k) s) s, otherwise L(t - k); weights in 1/65536,
// only taps inside the picture, each output divided by the sum of the weights it used.
inline double LanczosL(double x)
{
    const double pi = 3.1415927410125732;
    auto sinc = [pi](double v) { return v == 0 ? 1.0 : std::sin(pi * v) / (pi * v); };
    x = std::fabs(x);
    return x >= 2 ? 0 : sinc(x) * sinc(x * 0.5);
}
inline std::vector<std::vector<std::pair<int, int64_t>>> LanczosTaps(int S, int D)
{
    const double s = S == 1 ? static_cast<double>(D) : D == 1 ? 1.0 : static_cast<double>(D - 1) / (S - 1);
    const bool reducing = s < 1;
    const double r = reducing ? 2 / s : 2;
    std::vector<std::vector<std::pair<int, int64_t>>> taps(D);
    for (int i = 0; i < D; ++i) {
        const double t = i / s;
        const double first = std::floor(t - r), last = std::ceil(t + r);
        for (int j = 0; first + j <= last; ++j) {
            const double k = first + j, at = t - first - j;
            if (k < 0 || k >= S) continue;
            const double w = reducing ? LanczosL(at * s) * s : LanczosL(at);
            taps[i].push_back({static_cast<int>(k), static_cast<int64_t>(w * 65536)});
        }
    }
    return taps;
}
inline Pic Lanczos(const Pic& s, int W, int H)
{
    const auto across = LanczosTaps(s.w, W), down = LanczosTaps(s.h, H);
    auto filter = [](const std::vector<std::pair<int, int64_t>>& taps, auto byte) {
        int64_t sum = 0, weights = 0;
        for (auto [k, w] : taps) sum += w * byte(k), weights += w;
        return static_cast<uint8_t>(Clamp(sum / (weights > 0 ? weights : 1), 0, 255));
    };
    Pic between(W, s.h, s.alpha), out(W, H, s.alpha);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c)
                between.At(x, y)[c] = filter(across[x], [&](int k) { return s.At(k, y)[c]; });
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c)
                out.At(x, y)[c] = filter(down[y], [&](int k) { return between.At(x, k)[c]; });
    return out;
}

// Rotation about (w / 2, h / 2) in 16.16 fixed point; samples outside the picture are 0.
inline Pic Rotate(const Pic& s, int64_t angle)
{
    const int a = static_cast<int>(((angle % 360) + 360) % 360);
    Pic out(s.w, s.h, a % 180 != 0 || s.alpha);
    if (a == 0) return Pic(s);
    const int64_t n = int64_t{s.w} * s.h;
    if (a == 180) {
        for (int64_t i = 0; i < n; ++i) std::memcpy(out.px.data() + i * 4, s.px.data() + (n - 1 - i) * 4, 4);
        return out;
    }
    const double theta = a * 3.1415926535 / 180;
    const auto kc = static_cast<int64_t>(std::cos(theta) * 65536),
               ks = static_cast<int64_t>(std::sin(theta) * 65536);
    const int64_t cx = s.w / 2, cy = s.h / 2;
    for (int64_t y = 0; y < s.h; ++y)
        for (int64_t x = 0; x < s.w; ++x) {
            const int64_t X = 65536 * cx + kc * (x - cx) - ks * (y - cy);
            const int64_t Y = 65536 * cy + ks * (x - cx) + kc * (y - cy);
            if (X < 0 || Y < 0 || X / 65536 >= s.w || Y / 65536 >= s.h) continue;
            std::memcpy(out.At(x, y), s.At(X / 65536, Y / 65536), 4);
        }
    return out;
}

} // namespace imgref
