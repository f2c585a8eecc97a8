// The 16-byte vector operations of the SSE2 level, for the vector bodies of the kernels and
// of the glyph blend (layers/px_simd_body.h, text/glyph_blend_body.h list them). Included
// inside the includer's namespace, after <emmintrin.h>; defines QV_VEC and QV_BODY, which the
// includer #undefs after its bodies.

#define QV_VEC static inline __attribute__((always_inline))
#define QV_BODY

using V = __m128i;
constexpr int VB = 16;

// Any alignment will do, but all 16 bytes at p must be readable.
QV_VEC V Load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
QV_VEC void Store(uint8_t* p, V v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
QV_VEC V Zero()
{
    return _mm_setzero_si128();
}
QV_VEC V Set8(int x)
{
    return _mm_set1_epi8(static_cast<char>(x));
}
QV_VEC V Set16(int x)
{
    return _mm_set1_epi16(static_cast<short>(x));
}
QV_VEC V Set32(int x)
{
    return _mm_set1_epi32(x);
}
// Widens bytes 0 to 7 to 16-bit lanes by interleaving zeros; Hi8 does the same for bytes 8 to 15,
// and Pack16 reverses both.
QV_VEC V Lo8(V a)
{
    return _mm_unpacklo_epi8(a, _mm_setzero_si128());
}
QV_VEC V Hi8(V a)
{
    return _mm_unpackhi_epi8(a, _mm_setzero_si128());
}
// Lanes are read as signed and saturated: 300 becomes 255, -5 becomes 0, and so does a lane of
// 0x8000 or more.
QV_VEC V Pack16(V lo, V hi)
{
    return _mm_packus_epi16(lo, hi);
}
QV_VEC V Add16(V a, V b)
{
    return _mm_add_epi16(a, b);
}
QV_VEC V Sub16(V a, V b)
{
    return _mm_sub_epi16(a, b);
}
// Keeps the low 16 bits: 255 * 256 = 65280 still fits, 255 * 258 = 65790 wraps to 254.
QV_VEC V Mul16(V a, V b)
{
    return _mm_mullo_epi16(a, b);
}
// Signed comparison, as in Max16: a lane of 0x8000 or more counts as negative.
QV_VEC V Min16(V a, V b)
{
    return _mm_min_epi16(a, b);
}
QV_VEC V Max16(V a, V b)
{
    return _mm_max_epi16(a, b);
}
// Shifts in zeros, so 65280 >> 8 gives 255, but a negative lane loses its sign.
template <int N> QV_VEC V Shr16(V a)
{
    return _mm_srli_epi16(a, N);
}
// Rounds halves up: 1 and 2 give 2.
QV_VEC V Avg8(V a, V b)
{
    return _mm_avg_epu8(a, b);
}
QV_VEC V AddS8(V a, V b)
{
    return _mm_adds_epu8(a, b);
}
// Stops at 0 (100 - 200 gives 0), where Sub8 wraps.
QV_VEC V SubS8(V a, V b)
{
    return _mm_subs_epu8(a, b);
}
QV_VEC V Min8(V a, V b)
{
    return _mm_min_epu8(a, b);
}
QV_VEC V Max8(V a, V b)
{
    return _mm_max_epu8(a, b);
}
QV_VEC V Sub8(V a, V b)
{
    return _mm_sub_epi8(a, b);
}
QV_VEC V And(V a, V b)
{
    return _mm_and_si128(a, b);
}
QV_VEC V Or(V a, V b)
{
    return _mm_or_si128(a, b);
}
// The first operand is the inverted one: ~a & b.
QV_VEC V AndNot(V a, V b)
{
    return _mm_andnot_si128(a, b);
}
QV_VEC V Xor(V a, V b)
{
    return _mm_xor_si128(a, b);
}
// Copies lane 3 of each four-lane pixel over the whole pixel; the input must already be widened.
QV_VEC V Alpha16(V a)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF);
}
// Lo8 holds pixels 0 and 1, Hi8 pixels 2 and 3; the alpha lane gets no weight.
QV_VEC V WeightsLo(const int* w)
{
    // The arguments run from the highest lane down, so w[0] fills lanes 0 to 2.
    return _mm_set_epi16(0, short(w[1]), short(w[1]), short(w[1]), 0, short(w[0]), short(w[0]), short(w[0]));
}
QV_VEC V WeightsHi(const int* w)
{
    return _mm_set_epi16(0, short(w[3]), short(w[3]), short(w[3]), 0, short(w[2]), short(w[2]), short(w[2]));
}
QV_VEC V UnpackLo64(V a, V b)
{
    return _mm_unpacklo_epi64(a, b);
}
QV_VEC V UnpackHi64(V a, V b)
{
    return _mm_unpackhi_epi64(a, b);
}
// From a = 0, 1, 2, 3 and b = 4, 5, 6, 7 this picks 0, 2, 4, 6, and Odd32 picks 1, 3, 5, 7. The
// casts only relabel the bits.
QV_VEC V Even32(V a, V b)
{
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
QV_VEC V Odd32(V a, V b)
{
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}
// A 16-byte vector is a single lane, so nothing needs reordering here.
QV_VEC V FixOrder(V a)
{
    return a;
}
template <int N> QV_VEC V Shr32(V a)
{
    return _mm_srli_epi32(a, N);
}
template <int N> QV_VEC V Shl32(V a)
{
    return _mm_slli_epi32(a, N);
}
QV_VEC V Add32(V a, V b)
{
    return _mm_add_epi32(a, b);
}
QV_VEC V Sub32(V a, V b)
{
    return _mm_sub_epi32(a, b);
}
QV_VEC V CmpEq32(V a, V b)
{
    return _mm_cmpeq_epi32(a, b);
}
// Unsigned (a * b) >> 16: 1000 * 256 gives 3.
QV_VEC V MulHi16(V a, V b)
{
    return _mm_mulhi_epu16(a, b);
}
QV_VEC V UnpackLo32(V a, V b)
{
    return _mm_unpacklo_epi32(a, b);
}
QV_VEC V UnpackHi32(V a, V b)
{
    return _mm_unpackhi_epi32(a, b);
}
// Copies lane 0 of each group of four over the group.
QV_VEC V Spread16(V a)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0), 0);
}
// Rounds toward zero, so -7 / 2 gives -3. Operands beyond 2^24 may be rounded on conversion to
// float.
QV_VEC V DivTruncate(V a, V b)
{
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a), _mm_cvtepi32_ps(b)));
}
// Tests the top bit of each byte, which is enough for the all-ones or all-zero lanes of CmpEq32.
QV_VEC bool AllSet(V mask)
{
    return _mm_movemask_epi8(mask) == 0xFFFF;
}
