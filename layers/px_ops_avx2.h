// The 32-byte vector operations of the AVX2 level, for the vector bodies of the kernels and
// of the glyph blend (layers/px_simd_body.h, text/glyph_blend_body.h list them): each an
// inline function of its own compiled for AVX2 (a target attribute, no file-wide switch), so
// nothing shared with the rest of the program can pick up AVX2 code. Included inside the
// includer's namespace, after <immintrin.h>; defines QV_VEC and QV_BODY, which the includer
// #undefs after its bodies.

#define QV_VEC static inline __attribute__((always_inline, target("avx2")))
#define QV_BODY __attribute__((target("avx2")))

using V = __m256i;
constexpr int VB = 32;

QV_VEC V Load(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
QV_VEC void Store(uint8_t* p, V v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
QV_VEC V Zero()
{
    return _mm256_setzero_si256();
}
QV_VEC V Set8(int x)
{
    return _mm256_set1_epi8(static_cast<char>(x));
}
QV_VEC V Set16(int x)
{
    return _mm256_set1_epi16(static_cast<short>(x));
}
QV_VEC V Set32(int x)
{
    return _mm256_set1_epi32(x);
}
QV_VEC V Lo8(V a)
{
    return _mm256_unpacklo_epi8(a, _mm256_setzero_si256());
}
QV_VEC V Hi8(V a)
{
    return _mm256_unpackhi_epi8(a, _mm256_setzero_si256());
}
QV_VEC V Pack16(V lo, V hi)
{
    return _mm256_packus_epi16(lo, hi);
}
QV_VEC V Add16(V a, V b)
{
    return _mm256_add_epi16(a, b);
}
QV_VEC V Sub16(V a, V b)
{
    return _mm256_sub_epi16(a, b);
}
QV_VEC V Mul16(V a, V b)
{
    return _mm256_mullo_epi16(a, b);
}
QV_VEC V Min16(V a, V b)
{
    return _mm256_min_epi16(a, b);
}
QV_VEC V Max16(V a, V b)
{
    return _mm256_max_epi16(a, b);
}
template <int N> QV_VEC V Shr16(V a)
{
    return _mm256_srli_epi16(a, N);
}
QV_VEC V Avg8(V a, V b)
{
    return _mm256_avg_epu8(a, b);
}
QV_VEC V AddS8(V a, V b)
{
    return _mm256_adds_epu8(a, b);
}
QV_VEC V SubS8(V a, V b)
{
    return _mm256_subs_epu8(a, b);
}
QV_VEC V Min8(V a, V b)
{
    return _mm256_min_epu8(a, b);
}
QV_VEC V Max8(V a, V b)
{
    return _mm256_max_epu8(a, b);
}
QV_VEC V Sub8(V a, V b)
{
    return _mm256_sub_epi8(a, b);
}
QV_VEC V And(V a, V b)
{
    return _mm256_and_si256(a, b);
}
QV_VEC V Or(V a, V b)
{
    return _mm256_or_si256(a, b);
}
QV_VEC V AndNot(V a, V b)
{
    return _mm256_andnot_si256(a, b);
}
QV_VEC V Xor(V a, V b)
{
    return _mm256_xor_si256(a, b);
}
QV_VEC V Alpha16(V a)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF);
}
// Unpacking works per 128-bit lane: Lo8 holds pixels 0, 1 | 4, 5 and Hi8 pixels 2, 3 | 6, 7.
QV_VEC V Weights(const int* w, int a, int b, int c, int d)
{
    return _mm256_set_epi16(0, short(w[d]), short(w[d]), short(w[d]), 0, short(w[c]), short(w[c]),
                            short(w[c]), 0, short(w[b]), short(w[b]), short(w[b]), 0, short(w[a]),
                            short(w[a]), short(w[a]));
}
QV_VEC V WeightsLo(const int* w)
{
    return Weights(w, 0, 1, 4, 5);
}
QV_VEC V WeightsHi(const int* w)
{
    return Weights(w, 2, 3, 6, 7);
}
QV_VEC V UnpackLo64(V a, V b)
{
    return _mm256_unpacklo_epi64(a, b);
}
QV_VEC V UnpackHi64(V a, V b)
{
    return _mm256_unpackhi_epi64(a, b);
}
QV_VEC V Even32(V a, V b)
{
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
QV_VEC V Odd32(V a, V b)
{
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}
// Results built per lane come out as 64-bit quarters 0, 2 | 1, 3.
QV_VEC V FixOrder(V a)
{
    return _mm256_permute4x64_epi64(a, _MM_SHUFFLE(3, 1, 2, 0));
}
template <int N> QV_VEC V Shr32(V a)
{
    return _mm256_srli_epi32(a, N);
}
template <int N> QV_VEC V Shl32(V a)
{
    return _mm256_slli_epi32(a, N);
}
QV_VEC V Add32(V a, V b)
{
    return _mm256_add_epi32(a, b);
}
QV_VEC V Sub32(V a, V b)
{
    return _mm256_sub_epi32(a, b);
}
QV_VEC V CmpEq32(V a, V b)
{
    return _mm256_cmpeq_epi32(a, b);
}
QV_VEC V MulHi16(V a, V b)
{
    return _mm256_mulhi_epu16(a, b);
}
QV_VEC V UnpackLo32(V a, V b)
{
    return _mm256_unpacklo_epi32(a, b);
}
QV_VEC V UnpackHi32(V a, V b)
{
    return _mm256_unpackhi_epi32(a, b);
}
QV_VEC V Spread16(V a)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0), 0);
}
QV_VEC V DivTruncate(V a, V b)
{
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), _mm256_cvtepi32_ps(b)));
}
QV_VEC bool AllSet(V mask)
{
    return _mm256_movemask_epi8(mask) == -1;
}
