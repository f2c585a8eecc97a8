// JPEG output rows to B, G, R, A: the plain reference and the packed bodies.
#include "imagefiles/jpeg_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Defined only on x86 builds; elsewhere the packed bodies drop out and Img_JpegRowsPacked returns
// null.
#define QV_ROWS_X86 1
#endif

namespace {

// Also finishes the last pixels of RgbPacked, so a width of 0 must write nothing.
void RgbPlain(uint8_t* dst, const uint8_t* src, int32_t width)
{
    for (int32_t x = 0; x < width; ++x, src += 3, dst += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = 255;
    }
}

void GreyPlain(uint8_t* dst, const uint8_t* src, int32_t width)
{
    for (int32_t x = 0; x < width; ++x, dst += 4) {
        dst[0] = dst[1] = dst[2] = src[x];
        dst[3] = 255;
    }
}

#ifdef QV_ROWS_X86

// Four pixels from 16 loaded bytes of which 12 are used.
__attribute__((target("ssse3"))) inline __m128i FourPixels(const uint8_t* src, __m128i order, __m128i alpha)
{
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    // The shuffle leaves zero in each fourth byte, which the OR then turns into 255.
    return _mm_or_si128(_mm_shuffle_epi8(v, order), alpha);
}

__attribute__((target("ssse3"))) void RgbPacked(uint8_t* dst, const uint8_t* src, int32_t width)
{
    // Each group of four swaps one triple's ends, and -1 writes a zero: bytes 10, 20, 30 become
    // 30, 20, 10, 0.
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t x = 0;
    // A width of 23 takes one pass here, one pass of the four-pixel loop and three pixels in
    // RgbPlain.
    for (; x + 16 <= width; x += 16, src += 48, dst += 64) {
        __m128i a = FourPixels(src, order, alpha);
        __m128i b = FourPixels(src + 12, order, alpha);
        __m128i c = FourPixels(src + 24, order, alpha);
        __m128i d = FourPixels(src + 36, order, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), d);
    }
    // The last load may pass the row's end: at width 4 it reads 16 bytes where the pixels fill 12.
    for (; x + 4 <= width; x += 4, src += 12, dst += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), FourPixels(src, order, alpha));
    RgbPlain(dst, src, width - x);
}

__attribute__((target("sse2"))) void GreyPacked(uint8_t* dst, const uint8_t* src, int32_t width)
{
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t x = 0;
    for (; x + 16 <= width; x += 16, dst += 64) {
        __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        // Two rounds of doubling make four copies of each grey byte, and the OR overwrites the
        // fourth: 7 becomes 7, 7, 7, 255.
        __m128i lo = _mm_unpacklo_epi8(g, g);
        __m128i hi = _mm_unpackhi_epi8(g, g);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_unpacklo_epi16(lo, lo), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16),
                         _mm_or_si128(_mm_unpackhi_epi16(lo, lo), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32),
                         _mm_or_si128(_mm_unpacklo_epi16(hi, hi), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48),
                         _mm_or_si128(_mm_unpackhi_epi16(hi, hi), alpha));
    }
    // Unlike dst, src was not advanced in the loop, so the tail of up to 15 pixels starts at src +
    // x.
    GreyPlain(dst, src + x, width - x);
}

const ImgJpegRowKernels ROWS_PACKED = {RgbPacked, GreyPacked};

#endif

} // namespace

const ImgJpegRowKernels g_jpegRowsPlain = {RgbPlain, GreyPlain};

const ImgJpegRowKernels* Img_JpegRowsPacked()
{
#ifdef QV_ROWS_X86
    // May run from a static initialiser, before the library's own CPU probe.
    __builtin_cpu_init();
    // One SSSE3 test covers both bodies, although GreyPacked needs only SSE2.
    if (__builtin_cpu_supports("ssse3")) return &ROWS_PACKED;
#endif
    return nullptr;
}

int Img_SelectJpegRowKernels(int level)
{
    // Levels above 1 act as 1, and negative ones as 0.
    const ImgJpegRowKernels* packed = level >= 1 ? Img_JpegRowsPacked() : nullptr;
    g_jpegRowKernels = packed ? *packed : g_jpegRowsPlain;
    return packed ? 1 : 0;
}

// Runs during static initialisation; until then both pointers are null, and a set selected earlier
// would be overwritten.
ImgJpegRowKernels g_jpegRowKernels = [] {
    const ImgJpegRowKernels* packed = Img_JpegRowsPacked();
    return packed ? *packed : g_jpegRowsPlain;
}();
