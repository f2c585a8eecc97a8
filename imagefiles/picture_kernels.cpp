// Picture-loading pixel loops: the plain reference and the packed bodies.
#include "imagefiles/picture_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_KERNELS_X86 1
#endif

namespace {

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

void FixPlain(uint32_t* pixels, size_t count, uint32_t colour)
{
    for (size_t i = 0; i < count; ++i)
        if ((pixels[i] & 0xFF000000u) == 0) pixels[i] = colour;
}

#ifdef QV_KERNELS_X86

// Four pixels from 16 loaded bytes of which 12 are used.
__attribute__((target("ssse3"))) inline __m128i FourPixels(const uint8_t* src, __m128i order, __m128i alpha)
{
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    return _mm_or_si128(_mm_shuffle_epi8(v, order), alpha);
}

__attribute__((target("ssse3"))) void RgbPacked(uint8_t* dst, const uint8_t* src, int32_t width)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t x = 0;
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
    GreyPlain(dst, src + x, width - x);
}

// Groups of 16 pixels with no transparent pixel are only read, so an opaque picture costs
// one read pass.
__attribute__((target("sse2"))) void FixPacked(uint32_t* pixels, size_t count, uint32_t colour)
{
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i fill = _mm_set1_epi32(static_cast<int>(colour));
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(pixels + i);
        __m128i v[4], clear[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = _mm_loadu_si128(p + k);
            clear[k] = _mm_cmpeq_epi32(_mm_and_si128(v[k], alphaMask), zero);
        }
        __m128i any = _mm_or_si128(_mm_or_si128(clear[0], clear[1]), _mm_or_si128(clear[2], clear[3]));
        if (_mm_movemask_epi8(any) == 0) continue;
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(p + k,
                             _mm_or_si128(_mm_and_si128(clear[k], fill), _mm_andnot_si128(clear[k], v[k])));
    }
    FixPlain(pixels + i, count - i, colour);
}

const ImgKernels KERNELS_PACKED = {RgbPacked, GreyPacked, FixPacked};

#endif

} // namespace

const ImgKernels g_imgKernelsPlain = {RgbPlain, GreyPlain, FixPlain};

const ImgKernels* Img_KernelsPacked()
{
#ifdef QV_KERNELS_X86
    // May run from a static initialiser, before the library's own CPU probe.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) return &KERNELS_PACKED;
#endif
    return nullptr;
}

int Img_SelectKernels(int level)
{
    const ImgKernels* packed = level >= 1 ? Img_KernelsPacked() : nullptr;
    g_imgKernels = packed ? *packed : g_imgKernelsPlain;
    return packed ? 1 : 0;
}

ImgKernels g_imgKernels = [] {
    const ImgKernels* packed = Img_KernelsPacked();
    return packed ? *packed : g_imgKernelsPlain;
}();
