// The kernels' vector bodies, written once over a few vector operations that the including
// file defines for its width: V, VB (bytes per vector), QV_VEC (inline helpers), QV_BODY
// (the bodies' own attribute) and Load, Store, Zero, Set8/16/32, Lo8/Hi8 (bytes to 16-bit
// lanes), Pack16 (back, saturating), Add16, Sub16, Mul16 (low 16 bits), Min16/Max16
// (signed), Shr16<n> (logical), Avg8, AddS8/SubS8 (unsigned saturating), Min8/Max8, Sub8,
// And, Or, AndNot, Xor, Alpha16 (each pixel's alpha lane in all four lanes), WeightsLo/Hi
// (per-pixel weights laid out as Lo8/Hi8 lay out pixels), UnpackLo64/Hi64, Even32/Odd32 and
// FixOrder (undoes the lane order of a Pack16 of two results built per 128-bit lane).
//
// Included inside an anonymous namespace after those definitions; it includes nothing. A
// bulk does as many whole vectors of 8-byte groups as fit and returns how many groups that
// was. Every body computes the group formula of px_row.h exactly; the comments give the
// identity used where the arithmetic is rearranged to stay within 16 bits.

constexpr int GROUPS_PER_VEC = VB / 8;

// The common loop: k.Half(d, s) on both 16-bit halves of every vector, packed back with
// saturation into d.
template <class K> QV_BODY inline int PerHalf(const K& k, uint8_t* d, const uint8_t* s, int i, int groups)
{
    const int steps = groups / GROUPS_PER_VEC;
    for (int v = 0; v < steps; ++v, i += VB) {
        const V dv = Load(d + i), sv = Load(s + i);
        Store(d + i, Pack16(k.Half(Lo8(dv), Lo8(sv)), k.Half(Hi8(dv), Hi8(sv))));
    }
    return steps * GROUPS_PER_VEC;
}

// Fade and mix. a + (((b - a) * k) >> 8) == (a * (256 - k) + b * k) >> 8 (both floors; the
// sum stays below 65536). (a >> 1) + (b >> 1) == avg(a, b) - ((a | b) & 1).
template <bool Sse> struct FadeBulk {
    uint8_t* out;
    const uint8_t* a;
    const uint8_t* b;
    int k;
    QV_BODY int operator()(int i, int groups) const
    {
        const int steps = groups / GROUPS_PER_VEC;
        if (k == 128) {
            const V one = Set8(1);
            for (int v = 0; v < steps; ++v, i += VB) {
                const V x = Load(a + i), y = Load(b + i);
                if constexpr (Sse)
                    Store(out + i, Avg8(x, y));
                else
                    Store(out + i, Sub8(Avg8(x, y), And(Or(x, y), one)));
            }
        } else {
            const V wb = Set16(k), wa = Set16(256 - k);
            for (int v = 0; v < steps; ++v, i += VB) {
                const V x = Load(a + i), y = Load(b + i);
                const V lo = Shr16<8>(Add16(Mul16(Lo8(x), wa), Mul16(Lo8(y), wb)));
                const V hi = Shr16<8>(Add16(Mul16(Hi8(x), wa), Mul16(Hi8(y), wb)));
                Store(out + i, Pack16(lo, hi));
            }
        }
        return steps * GROUPS_PER_VEC;
    }
};

// Alpha blend by w = A (or (A * o) >> 8), all four bytes. Plain: s(w+1) + d(256-w) is at
// most 255 * 257. SSE: the two shifted products, the pack saturating at 255.
template <bool Sse, bool Opacity> struct AlphaBlendBulk {
    uint8_t* d;
    const uint8_t* s;
    int o;
    QV_BODY V Half(V dl, V sl) const
    {
        V w = Alpha16(sl);
        if constexpr (Opacity) w = Shr16<8>(Mul16(w, Set16(o)));
        const V ws = Add16(w, Set16(1)), wd = Sub16(Set16(256), w);
        if constexpr (Sse)
            return Add16(Shr16<8>(Mul16(sl, ws)), Shr16<8>(Mul16(dl, wd)));
        else
            return Shr16<8>(Add16(Mul16(sl, ws), Mul16(dl, wd)));
    }
    QV_BODY int operator()(int i, int groups) const { return PerHalf(*this, d, s, i, groups); }
};

// Rule blend per pixel. d - (((d - s) * w) >> 8) == (d(256-w) + s w + 255) >> 8 for
// 0 <= w <= 256; a weight of 0 there leaves the byte, so pixels with w <= 1 and the alpha
// lanes simply get weight 0.
struct RulePixelBulk {
    uint8_t* d;
    const uint8_t* s;
    const uint8_t* m;
    const int32_t* ramp;
    QV_BODY static V Half(V dl, V sl, V w)
    {
        return Shr16<8>(Add16(Add16(Mul16(dl, Sub16(Set16(256), w)), Mul16(sl, w)), Set16(255)));
    }
    QV_BODY int operator()(int i, int groups) const
    {
        const int steps = groups / GROUPS_PER_VEC;
        for (int v = 0; v < steps; ++v, i += VB) {
            int w[VB / 4];
            for (int p = 0; p < VB / 4; ++p) {
                const int x = ramp[m[i + 4 * p]];
                w[p] = x <= 1 ? 0 : (x > 256 ? 256 : x);
            }
            const V dv = Load(d + i), sv = Load(s + i);
            Store(d + i, Pack16(Half(Lo8(dv), Lo8(sv), WeightsLo(w)), Half(Hi8(dv), Hi8(sv), WeightsHi(w))));
        }
        return steps * GROUPS_PER_VEC;
    }
};

// Rule blend per byte (SSE set, soft edge). With position and vagueness within 0..256,
// m * h + c lies within -32640..32641, so the weight fits signed 16-bit lanes; the result
// d + s r / 256 - d r / 256 within -255..510, clamped by the pack.
struct RuleByteBulk {
    uint8_t* d;
    const uint8_t* s;
    const uint8_t* m;
    int h, c;
    QV_BODY V Half(V dl, V sl, V ml) const
    {
        const V x = Add16(Mul16(ml, Set16(h)), Set16(c));
        const V r = Add16(Min16(Max16(x, Zero()), Set16(255)), Set16(1));
        return Sub16(Add16(dl, Shr16<8>(Mul16(sl, r))), Shr16<8>(Mul16(dl, r)));
    }
    QV_BODY int operator()(int i, int groups) const
    {
        const int steps = groups / GROUPS_PER_VEC;
        for (int v = 0; v < steps; ++v, i += VB) {
            const V dv = Load(d + i), sv = Load(s + i), mv = Load(m + i);
            Store(d + i, Pack16(Half(Lo8(dv), Lo8(sv), Lo8(mv)), Half(Hi8(dv), Hi8(sv), Hi8(mv))));
        }
        return steps * GROUPS_PER_VEC;
    }
};

// The one-formula byte kernels.
QV_VEC V BytesAt(px::AddOp, V d, V s)
{
    return AddS8(d, s);
}
QV_VEC V BytesAt(px::SubtractOp, V d, V s)
{
    return SubS8(s, d);
}
QV_VEC V BytesAt(px::LightenOp, V d, V s)
{
    return Max8(d, s);
}
QV_VEC V BytesAt(px::DarkenOp, V d, V s)
{
    return Min8(d, s);
}
// d + s - 255 == d - (255 - s), saturating at 0 and never above 255.
QV_VEC V BytesAt(px::LinearBurnOp, V d, V s)
{
    return SubS8(d, Xor(s, Set8(-1)));
}
// d + 2s - 256 lies within -256..509; the pack clamps it.
QV_VEC V LinearLightHalf(V dl, V sl)
{
    return Sub16(Add16(dl, Add16(sl, sl)), Set16(256));
}
QV_VEC V BytesAt(px::LinearLightOp, V d, V s)
{
    return Pack16(LinearLightHalf(Lo8(d), Lo8(s)), LinearLightHalf(Hi8(d), Hi8(s)));
}

template <class Op> struct BytesBulk {
    uint8_t* d;
    const uint8_t* s;
    QV_BODY int operator()(int i, int groups) const
    {
        const int steps = groups / GROUPS_PER_VEC;
        for (int v = 0; v < steps; ++v, i += VB) Store(d + i, BytesAt(Op{}, Load(d + i), Load(s + i)));
        return steps * GROUPS_PER_VEC;
    }
};

// Add at an opacity: s * o is at most 65280.
struct AddOpacityBulk {
    uint8_t* d;
    const uint8_t* s;
    int o;
    QV_BODY V Half(V dl, V sl) const { return Add16(dl, Shr16<8>(Mul16(sl, Set16(o)))); }
    QV_BODY int operator()(int i, int groups) const { return PerHalf(*this, d, s, i, groups); }
};

// Add by alpha: (min(d + s, 255) - d) * w is at most 255 * 256 and never negative; the
// destination alpha byte is put back after the pack.
template <bool Sse, bool Opacity> struct AddAlphaBulk {
    uint8_t* d;
    const uint8_t* s;
    int o;
    QV_BODY V Half(V dl, V sl, V tl) const
    {
        V w = Add16(Alpha16(sl), Set16(1));
        if constexpr (Sse) w = Min16(w, Set16(255));
        if constexpr (Opacity) w = Shr16<8>(Mul16(w, Set16(o)));
        return Add16(dl, Shr16<8>(Mul16(Sub16(tl, dl), w)));
    }
    QV_BODY int operator()(int i, int groups) const
    {
        const int steps = groups / GROUPS_PER_VEC;
        const V colour = Set32(0x00FFFFFF);
        for (int v = 0; v < steps; ++v, i += VB) {
            const V dv = Load(d + i), sv = Load(s + i), tv = AddS8(dv, sv);
            const V r = Pack16(Half(Lo8(dv), Lo8(sv), Lo8(tv)), Half(Hi8(dv), Hi8(sv), Hi8(tv)));
            Store(d + i, Or(And(colour, r), AndNot(colour, dv)));
        }
        return steps * GROUPS_PER_VEC;
    }
};

// Multiply and screen of whole pixels: d * (s + 1) is at most 65280.
template <bool Screen> struct MulScreenBulk {
    uint8_t* d;
    const uint8_t* s;
    QV_BODY static V Half(V dl, V sl)
    {
        const V p = Shr16<8>(Mul16(dl, Add16(sl, Set16(1))));
        if constexpr (Screen)
            return Sub16(Add16(dl, sl), p);
        else
            return p;
    }
    QV_BODY int operator()(int i, int groups) const { return PerHalf(*this, d, s, i, groups); }
};

// Screen at an opacity. x / 255 == (x + 1 + (x >> 8)) >> 8 for 0 <= x <= 65025 (checked for
// every x by the tests); screen - d is never negative, so its product with o is at most
// 65280.
struct ScreenOpacityBulk {
    uint8_t* d;
    const uint8_t* s;
    int o;
    QV_BODY V Half(V dl, V sl) const
    {
        const V x = Mul16(sl, dl);
        const V q = Shr16<8>(Add16(Add16(x, Set16(1)), Shr16<8>(x)));
        const V screen = Sub16(Add16(sl, dl), q);
        return Add16(dl, Shr16<8>(Mul16(Sub16(screen, dl), Set16(o))));
    }
    QV_BODY int operator()(int i, int groups) const { return PerHalf(*this, d, s, i, groups); }
};

// 2 x 2 average: VB / 4 output pixels from 2 * VB bytes of each of the two rows.
template <bool Sse> struct AverageQuadBulk {
    uint8_t* out;
    const uint8_t* p;
    const uint8_t* q;
    // Sum of each pair of horizontally neighbouring pixels of two rows, quartered: one result
    // pixel per source pair, laid out per 128-bit lane.
    QV_BODY static V Plain(V top, V bottom)
    {
        const V lo = Add16(Lo8(top), Lo8(bottom)), hi = Add16(Hi8(top), Hi8(bottom));
        return Shr16<2>(Add16(UnpackLo64(lo, hi), UnpackHi64(lo, hi)));
    }
    QV_BODY int operator()(int count) const
    {
        const int per = VB / 4, steps = count / per;
        for (int v = 0; v < steps; ++v) {
            const int src = v * per * 8, dst = v * per * 4;
            V r;
            if constexpr (Sse) {
                const V a0 = Avg8(Load(p + src), Load(q + src));
                const V a1 = Avg8(Load(p + src + VB), Load(q + src + VB));
                r = Avg8(Even32(a0, a1), Odd32(a0, a1));
            } else {
                r = Pack16(Plain(Load(p + src), Load(q + src)),
                           Plain(Load(p + src + VB), Load(q + src + VB)));
            }
            Store(out + dst, FixOrder(r));
        }
        return steps * per;
    }
};

struct SimdPolicy {
    template <bool Sse> using Fade = FadeBulk<Sse>;
    template <bool Sse, bool Opacity> using AlphaBlend = AlphaBlendBulk<Sse, Opacity>;
    using RulePixel = RulePixelBulk;
    using RuleByte = RuleByteBulk;
    template <class Op> using Bytes = BytesBulk<Op>;
    using AddOpacity = AddOpacityBulk;
    template <bool Sse, bool Opacity> using AddAlpha = AddAlphaBulk<Sse, Opacity>;
    template <bool Screen> using MulScreen = MulScreenBulk<Screen>;
    using ScreenOpacity = ScreenOpacityBulk;
    template <bool Sse> using AverageQuad = AverageQuadBulk<Sse>;
};

constexpr PxKernels kSimdTables[2] = {px::BuildSet<SimdPolicy, false>(), px::BuildSet<SimdPolicy, true>()};
