// What every kernel level shares: the scalar formulas of both kernel sets, the row driver
// that splits a row into head, 8-byte groups and tail, and the table builder. A level is a
// policy that gives the driver vector bodies ("bulks") for some of a row's groups. Head,
// tail and whatever groups a bulk leaves run the scalar formulas below, so a level can only
// differ from the scalar reference inside its bulks, which the tests compare bit for bit.
// Internal to the kernel files.
#pragma once
#include "layers/pixel_kernels.h"

#include <cstdint>

namespace px {

inline uint8_t B8(int x)
{
    return static_cast<uint8_t>(x);
} // the byte store keeps the low byte
inline int Min(int a, int b)
{
    return a < b ? a : b;
}
inline int Max(int a, int b)
{
    return a > b ? a : b;
}
inline int Clamp(int x, int lo, int hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// How a kernel aligns its destination before the groups: not at all, by single bytes, or by
// single pixels.
enum Head { HEAD_NONE = 0, HEAD_BYTE = 1, HEAD_PIXEL = 4 };

// Bytes done by the single formula before the first group. Pixel steps from an address that
// is not a multiple of 4 never reach a multiple of 8: every whole pixel is then head.
inline int HeadBytes(const uint8_t* dst, int n, int head)
{
    const int mis = static_cast<int>(reinterpret_cast<uintptr_t>(dst) & 7);
    if (head == HEAD_NONE || mis == 0) return 0;
    if (head == HEAD_BYTE) return Min(n, 8 - mis);
    if ((mis & 3) == 0) return n >= 4 ? 4 : 0;
    return n & ~3;
}

// The bulk of a level without a vector body for a kernel: does no group.
struct NoBulk {
    template <class... A> constexpr NoBulk(const A&...) {}
    int operator()(int, int) const { return 0; }
    int operator()(int) const { return 0; }
};

// One row: head by k.one, groups first by the bulk (which returns how many leading groups it
// did) then by k.group, tail by k.one; a part-pixel left by a pixel kernel goes to k.rest.
// Unit is the single formula's step: 1 byte or 4 (one pixel).
template <int HeadKind, int Unit, class K, class Bulk>
inline void Row(const K& k, const uint8_t* dst, int32_t n, const Bulk& bulk)
{
    if (n <= 0) return;
    int i = HeadBytes(dst, n, HeadKind);
    for (int h = 0; h < i; h += Unit) k.one(h);
    const int groups = (n - i) >> 3;
    for (int g = bulk(i, groups); g < groups; ++g) k.group(i + 8 * g);
    i += groups * 8;
    for (; i + Unit <= n; i += Unit) k.one(i);
    if constexpr (Unit > 1)
        if (i < n) k.rest(i, n - i);
}

// ---- Formulas. Each kernel: one (single formula at byte offset i), group (8 bytes at i),
// and for pixel kernels rest (a part-pixel at the end).

// 4 cross-fade and 8 mix: out := a toward b by k (0..256). The fade is out = a = dst.
template <bool Sse> struct FadeF {
    uint8_t* out;
    const uint8_t* a;
    const uint8_t* b;
    int k;
    void one(int i) const { out[i] = B8(a[i] + (((b[i] - a[i]) * k) >> 8)); }
    void group(int i) const
    {
        for (int j = i; j < i + 8; ++j) {
            if (k != 128)
                one(j);
            else if (Sse)
                out[j] = B8((a[j] + b[j] + 1) >> 1);
            else
                out[j] = B8((a[j] >> 1) + (b[j] >> 1));
        }
    }
};

// 5 alpha blend (weight w = A) and 6 at an opacity (w = (A * o) >> 8).
template <bool Sse, bool Opacity> struct AlphaBlendF {
    uint8_t* d;
    const uint8_t* s;
    int o;
    int W(int i) const { return Opacity ? (s[i + 3] * o) >> 8 : s[i + 3]; }
    void one(int i) const // colour only, the destination alpha stays
    {
        const int w = W(i);
        for (int c = i; c < i + 3; ++c) {
            if (Opacity && !Sse)
                d[c] = B8(((d[c] * (256 - w)) >> 8) + ((s[c] * (w + 1)) >> 8));
            else
                d[c] = B8(d[c] + (((s[c] - d[c]) * (w + 1)) >> 8));
        }
    }
    void whole(int i) const // all four bytes
    {
        const int w = W(i);
        for (int c = i; c < i + 4; ++c) {
            if (Sse)
                d[c] = B8(Min(255, ((s[c] * (w + 1)) >> 8) + ((d[c] * (256 - w)) >> 8)));
            else
                d[c] = B8((s[c] * (w + 1) + d[c] * (256 - w)) >> 8);
        }
    }
    void group(int i) const
    {
        whole(i);
        whole(i + 4);
    }
    void rest(int, int) const {}
};

// One byte of the rule blend moved toward the source by a ramp weight; weights of 1 or
// less leave it, weights above 256 act as 256, so a damaged ramp cannot overflow.
inline void RampStep(uint8_t& d, int s, int w)
{
    if (w > 1) d = B8(d - (((d - s) * Min(w, 256)) >> 8));
}

// 7 rule blend, per pixel through the ramp at the mask's first byte: the plain set, and the
// SSE set at a hard edge.
struct RulePixelF {
    uint8_t* d;
    const uint8_t* s;
    const uint8_t* m;
    const int32_t* ramp;
    void one(int i) const
    {
        for (int c = i; c < i + 3; ++c) RampStep(d[c], s[c], ramp[m[i]]);
    }
    void group(int i) const
    {
        one(i);
        one(i + 4);
    }
    void rest(int, int) const {}
};

// 7 rule blend of the SSE set at a soft edge. Groups: a weight per byte from the mask byte
// of the same channel, r = clamp(m * h + c, 0, 255) + 1 with h = v >> 1 and
// c = p * h + p - 128 * v. Tail: each byte through the ramp at its own mask byte.
struct RuleByteF {
    uint8_t* d;
    const uint8_t* s;
    const uint8_t* m;
    const int32_t* ramp;
    int h, c;
    void one(int i) const { RampStep(d[i], s[i], ramp[m[i]]); }
    void group(int i) const
    {
        for (int j = i; j < i + 8; ++j) {
            const int r = Clamp(m[j] * h + c, 0, 255) + 1;
            d[j] = B8(Clamp(d[j] + ((s[j] * r) >> 8) - ((d[j] * r) >> 8), 0, 255));
        }
    }
};

// Kernels with one formula for every byte, head, group and tail alike.
struct AddOp {
    static int At(int s, int d) { return Min(s + d, 255); }
};
struct SubtractOp { // the source minus the destination
    static int At(int s, int d) { return Max(s - d, 0); }
};
struct LightenOp {
    static int At(int s, int d) { return Max(s, d); }
};
struct DarkenOp {
    static int At(int s, int d) { return Min(s, d); }
};
struct LinearBurnOp {
    static int At(int s, int d) { return Clamp(d + s - 255, 0, 255); }
};
struct LinearLightOp {
    static int At(int s, int d) { return Clamp(d + 2 * s - 256, 0, 255); }
};
template <class Op> struct BytesF {
    uint8_t* d;
    const uint8_t* s;
    void one(int i) const { d[i] = B8(Op::At(s[i], d[i])); }
    void group(int i) const
    {
        for (int j = i; j < i + 8; ++j) one(j);
    }
};

// 10 add at an opacity.
struct AddOpacityF {
    uint8_t* d;
    const uint8_t* s;
    int o;
    void one(int i) const { d[i] = B8(d[i] + (((Min(d[i] + s[i], 255) - d[i]) * o) >> 8)); }
    void group(int i) const
    {
        for (int j = i; j < i + 8; ++j) d[j] = B8(Min(255, d[j] + ((s[j] * o) >> 8)));
    }
};

// 11 add by the source alpha and 12 by alpha and opacity; colour only, one pixel at a time.
template <bool Sse, bool Opacity> struct AddAlphaF {
    uint8_t* d;
    const uint8_t* s;
    int o;
    void one(int i) const
    {
        const int a1 = Sse ? Min(s[i + 3] + 1, 255) : s[i + 3] + 1;
        const int w = Opacity ? (a1 * o) >> 8 : a1;
        for (int c = i; c < i + 3; ++c) d[c] = B8(d[c] + (((Min(d[c] + s[c], 255) - d[c]) * w) >> 8));
    }
    void group(int i) const
    {
        one(i);
        one(i + 4);
    }
    void rest(int, int) const {}
};

// 14 multiply (and the groups of 15 screen): every whole pixel by (d * (s + 1)) >> 8, a
// part-pixel at the end by the exact s * d / 255.
template <bool Screen> struct MulScreenF {
    uint8_t* d;
    const uint8_t* s;
    void one(int i) const
    {
        for (int c = i; c < i + 4; ++c) {
            const int p = (d[c] * (s[c] + 1)) >> 8;
            d[c] = B8(Screen ? d[c] + s[c] - p : p);
        }
    }
    void group(int i) const
    {
        one(i);
        one(i + 4);
    }
    void rest(int i, int bytes) const
    {
        for (int c = i; c < i + bytes; ++c) {
            const int p = s[c] * d[c] / 255;
            d[c] = B8(Screen ? s[c] + d[c] - p : p);
        }
    }
};

// 15 screen: groups d + s - ((d * (s + 1)) >> 8), the tail (the last n mod 8 bytes, an odd
// last pixel included) byte by byte by the exact s + d - s * d / 255.
struct ScreenF {
    uint8_t* d;
    const uint8_t* s;
    void one(int i) const { d[i] = B8(s[i] + d[i] - s[i] * d[i] / 255); }
    void group(int i) const { MulScreenF<true>{d, s}.group(i); }
};

// 16 screen at an opacity, byte by byte.
struct ScreenOpacityF {
    uint8_t* d;
    const uint8_t* s;
    int o;
    void one(int i) const
    {
        const int screen = s[i] + d[i] - s[i] * d[i] / 255;
        d[i] = B8(d[i] + (((screen - d[i]) * o) >> 8));
    }
    void group(int i) const
    {
        for (int j = i; j < i + 8; ++j) one(j);
    }
};

// 21: one output pixel from two source pixels of a row and the two below.
template <bool Sse> inline void AverageQuadPixel(uint8_t* out, const uint8_t* p, const uint8_t* q)
{
    for (int c = 0; c < 4; ++c) {
        if (Sse) {
            const int left = (p[c] + q[c] + 1) >> 1, right = (p[c + 4] + q[c + 4] + 1) >> 1;
            out[c] = B8((left + right + 1) >> 1);
        } else {
            out[c] = B8((p[c] + p[c + 4] + q[c] + q[c + 4]) >> 2);
        }
    }
}

// ---- The kernels that are the same in every set and at every level (px_scalar.cpp).
void Clear(uint8_t* dst, int32_t bytes);
void FillBytes(uint8_t* dst, int32_t bytes, int32_t value);
void FillDwords(uint8_t* dst, int32_t bytes, uint32_t value);
void Copy(uint8_t* dst, const uint8_t* src, int32_t bytes);
void Over(uint8_t* dst, const uint8_t* src, int32_t bytes);
void OverOpacity(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t bytes);
void OverScaled(uint8_t* dst, const uint8_t* src, int32_t factor, int32_t bytes);
void OverScaledOpacity(uint8_t* dst, const uint8_t* src, int32_t factor, int32_t opacity, int32_t bytes);

// ---- Kernel entries of a level. B is the level's policy: it names a bulk for each kernel
// (NoBulk where it has no vector body). Arguments outside their documented ranges are
// clamped first, identically at every level, so no level can overflow where another does
// not.

template <class B, bool Sse> void FadeRow(uint8_t* d, const uint8_t* s, int32_t a, int32_t n)
{
    a = Clamp(a, 0, 256);
    using Bulk = typename B::template Fade<Sse>;
    Row<Sse ? HEAD_BYTE : HEAD_NONE, 1>(FadeF<Sse>{d, d, s, a}, d, n, Bulk{d, d, s, a});
}

template <class B, bool Sse>
void MixRow(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t k, int32_t n)
{
    k = Clamp(k, 0, 256);
    using Bulk = typename B::template Fade<Sse>;
    Row<HEAD_NONE, 1>(FadeF<Sse>{out, a, b, k}, out, n, Bulk{out, a, b, k});
}

template <class B, bool Sse> void AlphaBlendRow(uint8_t* d, const uint8_t* s, int32_t n)
{
    using Bulk = typename B::template AlphaBlend<Sse, false>;
    Row<Sse ? HEAD_PIXEL : HEAD_NONE, 4>(AlphaBlendF<Sse, false>{d, s, 0}, d, n, Bulk{d, s, 0});
}

template <class B, bool Sse> void AlphaBlendOpacityRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    o = Clamp(o, 0, 256);
    using Bulk = typename B::template AlphaBlend<Sse, true>;
    Row<Sse ? HEAD_PIXEL : HEAD_NONE, 4>(AlphaBlendF<Sse, true>{d, s, o}, d, n, Bulk{d, s, o});
}

template <class B, bool Sse>
void RuleBlendRow(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t p, int32_t v, int32_t n)
{
    p = Clamp(p, 0, 256);
    v = Clamp(v, 0, 256);
    if (!Sse || v == 256) {
        using Bulk = typename B::RulePixel;
        Row<HEAD_NONE, 4>(RulePixelF{d, s, m, g_ruleRamp}, d, n, Bulk{d, s, m, g_ruleRamp});
        return;
    }
    const int h = v >> 1, c = p * h + p - 128 * v;
    using Bulk = typename B::RuleByte;
    Row<HEAD_NONE, 1>(RuleByteF{d, s, m, g_ruleRamp, h, c}, d, n, Bulk{d, s, m, h, c});
}

template <class B, class Op> void BytesRow(uint8_t* d, const uint8_t* s, int32_t n)
{
    using Bulk = typename B::template Bytes<Op>;
    Row<HEAD_NONE, 1>(BytesF<Op>{d, s}, d, n, Bulk{d, s});
}

template <class B> void AddOpacityRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    o = Clamp(o, 0, 256);
    using Bulk = typename B::AddOpacity;
    Row<HEAD_NONE, 1>(AddOpacityF{d, s, o}, d, n, Bulk{d, s, o});
}

template <class B, bool Sse> void AddAlphaRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n)
{
    using Bulk = typename B::template AddAlpha<Sse, false>;
    Row<HEAD_NONE, 4>(AddAlphaF<Sse, false>{d, s, 0}, d, n, Bulk{d, s, 0});
}

template <class B, bool Sse> void AddAlphaOpacityRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    o = Clamp(o, 0, 255);
    using Bulk = typename B::template AddAlpha<Sse, true>;
    Row<HEAD_NONE, 4>(AddAlphaF<Sse, true>{d, s, o}, d, n, Bulk{d, s, o});
}

template <class B> void MultiplyRow(uint8_t* d, const uint8_t* s, int32_t n)
{
    using Bulk = typename B::template MulScreen<false>;
    Row<HEAD_NONE, 4>(MulScreenF<false>{d, s}, d, n, Bulk{d, s});
}

template <class B> void ScreenRow(uint8_t* d, const uint8_t* s, int32_t n)
{
    using Bulk = typename B::template MulScreen<true>;
    Row<HEAD_NONE, 1>(ScreenF{d, s}, d, n, Bulk{d, s});
}

template <class B> void ScreenOpacityRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n)
{
    o = Clamp(o, 0, 256);
    using Bulk = typename B::ScreenOpacity;
    Row<HEAD_NONE, 1>(ScreenOpacityF{d, s, o}, d, n, Bulk{d, s, o});
}

template <class B, bool Sse>
void AverageQuadRow(uint8_t* out, const uint8_t* src, int32_t stride, int32_t count)
{
    if (count <= 0) return;
    const uint8_t* below = src + static_cast<intptr_t>(stride) * 4;
    using Bulk = typename B::template AverageQuad<Sse>;
    for (int i = Bulk{out, src, below}(count); i < count; ++i)
        AverageQuadPixel<Sse>(out + 4 * i, src + 8 * i, below + 8 * i);
}

template <class B, bool Sse> constexpr PxKernels BuildSet()
{
    PxKernels t{};
    t.clear = Clear;
    t.fillBytes = FillBytes;
    t.fillDwords = FillDwords;
    t.copy = Copy;
    t.fade = FadeRow<B, Sse>;
    t.alphaBlend = AlphaBlendRow<B, Sse>;
    t.alphaBlendOpacity = AlphaBlendOpacityRow<B, Sse>;
    t.ruleBlend = RuleBlendRow<B, Sse>;
    t.mix = MixRow<B, Sse>;
    t.addSat = BytesRow<B, AddOp>;
    t.addOpacity = AddOpacityRow<B>;
    t.addAlpha = AddAlphaRow<B, Sse>;
    t.addAlphaOpacity = AddAlphaOpacityRow<B, Sse>;
    t.subtractSat = BytesRow<B, SubtractOp>;
    t.multiply = MultiplyRow<B>;
    t.screen = ScreenRow<B>;
    t.screenOpacity = ScreenOpacityRow<B>;
    t.lighten = BytesRow<B, LightenOp>;
    t.darken = BytesRow<B, DarkenOp>;
    t.linearBurn = BytesRow<B, LinearBurnOp>;
    t.linearLight = BytesRow<B, LinearLightOp>;
    t.averageQuad = AverageQuadRow<B, Sse>;
    t.over = Over;
    t.overOpacity = OverOpacity;
    t.overScaled = OverScaled;
    t.overScaledOpacity = OverScaledOpacity;
    return t;
}

// The tables of each level: index 0 the plain set, 1 the SSE set. Null for a level this
// build has no code for; callers check the processor first (Px_ImplAvailable).
const PxKernels* ScalarTables();
const PxKernels* Sse2Tables();
const PxKernels* Avx2Tables();

} // namespace px
