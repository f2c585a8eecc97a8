// The glyph blend's vector bodies, written once over the vector operations of a kernel level
// (layers/px_ops_sse2.h, px_ops_avx2.h): V (VB bytes), QV_BODY (the bodies' attribute),
// Load, Store, Set32, Zero, Shr32<n>/Shl32<n>, Add32, Sub32, Mul16 (low 16 bits of 16-bit
// products), CmpEq32, And, Or, AndNot, DivTruncate (a / b in single precision, truncated;
// both as 32-bit integers), UnpackLo32/Hi32, Spread16 (the low 16 bits of each 32-bit lane
// into the four 16-bit lanes of that pixel as Lo8/Hi8 lay it out), Lo8/Hi8 (bytes to 16-bit
// lanes), SubS8 (unsigned saturating), MulHi16 (unsigned), Add16, Sub16, Pack16 (unsigned
// saturating, per 128 bits as Lo8/Hi8 split) and AllSet (every lane of a mask set).
//
// Included inside a namespace of its own after those operations; it includes nothing.

constexpr int32_t LANES = VB / 4; // pixels a vector

QV_BODY inline V LoadPixels(const uint32_t* p)
{
    return Load(reinterpret_cast<const uint8_t*>(p));
}
QV_BODY inline void StorePixels(uint32_t* p, V v)
{
    Store(reinterpret_cast<uint8_t*>(p), v);
}

// LANES pixels blended, in every case but the two the caller settles without arithmetic
// (full coverage or a transparent pixel below: the glyph's pixel; no coverage over an opaque
// pixel: the pixel below). The division by d = A' + 1 becomes a 16-bit fraction of s / d,
// F = ceil(65536 s / d), with which (|c - C| F) >> 16 is the truncated quotient for every
// |c - C| <= 255 (F d - 65536 s < d and 255 d < 65536). Outside those two cases s < d, so F
// fits 16 bits, and 65536 s + d - 1 < 2^24 is exact in single precision, whose quotient by d
// truncates to F (the nearest float stays within 2^-9 of the quotient, a remainder is at
// least 1 / 256 from the next integer).
QV_BODY inline V BlendVector(V below, V src)
{
    const V a = Shr32<24>(below), s = Add32(Shr32<24>(src), Set32(1));
    // A x s < 65536: the 16-bit product of the low halves is the 32-bit one.
    const V d = Sub32(Add32(a, s), Shr32<8>(Mul16(a, s)));
    const V f = DivTruncate(Add32(Shl32<16>(s), Sub32(d, Set32(1))), d);
    // c - C split by sign, so the quotients need no sign of their own.
    const V up = SubS8(src, below), down = SubS8(below, src);
    const V lo = Spread16(UnpackLo32(f, f)), hi = Spread16(UnpackHi32(f, f));
    const V colourLo = Sub16(Add16(Lo8(below), MulHi16(Lo8(up), lo)), MulHi16(Lo8(down), lo));
    const V colourHi = Sub16(Add16(Hi8(below), MulHi16(Hi8(up), hi)), MulHi16(Hi8(down), hi));
    return Or(And(Pack16(colourLo, colourHi), Set32(0x00FFFFFF)), Shl32<24>(Sub32(d, Set32(1))));
}

// Whole vectors along a layer row, most of them settled without arithmetic; how many pixels
// were done.
QV_BODY inline int32_t BlendBulk(uint32_t* dst, const uint32_t* src, int32_t count)
{
    const V zero = Zero(), full = Set32(255);
    int32_t j = 0;
    for (; j + LANES <= count; j += LANES) {
        const V s = LoadPixels(src + j), d = LoadPixels(dst + j);
        const V sa = Shr32<24>(s), da = Shr32<24>(d);
        const V take = Or(CmpEq32(sa, full), CmpEq32(da, zero));
        const V keep = And(CmpEq32(sa, zero), CmpEq32(da, full));
        V out = Or(And(take, s), AndNot(take, d));
        const V settled = Or(take, keep);
        if (!AllSet(settled)) out = Or(And(settled, out), AndNot(settled, BlendVector(d, s)));
        StorePixels(dst + j, out);
    }
    return j;
}

// 1-bit ink: pixels of alpha 255 written, the others left.
QV_BODY inline int32_t InkBulk(uint32_t* dst, const uint32_t* src, int32_t count)
{
    const V full = Set32(255);
    int32_t j = 0;
    for (; j + LANES <= count; j += LANES) {
        const V s = LoadPixels(src + j);
        const V ink = CmpEq32(Shr32<24>(s), full);
        StorePixels(dst + j, Or(And(ink, s), AndNot(ink, LoadPixels(dst + j))));
    }
    return j;
}
