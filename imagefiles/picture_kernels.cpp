// The picture passes: the plain references and the packed bodies.
#include "imagefiles/picture_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Set only for x86 targets, where the SSE2 bodies are compiled in; elsewhere Img_KernelsPacked
// returns null and the plain set stays in use.
#define QV_KERNELS_X86 1
#endif

namespace {

// The mask picks bits 24..31, the A byte of a pixel loaded as a little-endian word: 0x00123456 is
// replaced, 0x01123456 stays. FixPacked hands its leftover pixels here too.
void FixPlain(uint32_t* pixels, size_t count, uint32_t colour)
{
    for (size_t i = 0; i < count; ++i)
        if ((pixels[i] & 0xFF000000u) == 0) pixels[i] = colour;
}

// Going byte by byte, a call with `out` equal to `bgra` rewrites the colour bytes with themselves
// and changes only the alpha.
void WithAlphaPlain(uint8_t* out, const uint8_t* bgra, const uint8_t* alpha, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) out[i * 4 + c] = bgra[i * 4 + c];
        out[i * 4 + 3] = alpha[i];
    }
}

#ifdef QV_KERNELS_X86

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
            // A lane turns all ones where the alpha is 0 and all zeros elsewhere, so it can serve
            // as a select mask below.
            clear[k] = _mm_cmpeq_epi32(_mm_and_si128(v[k], alphaMask), zero);
        }
        __m128i any = _mm_or_si128(_mm_or_si128(clear[0], clear[1]), _mm_or_si128(clear[2], clear[3]));
        if (_mm_movemask_epi8(any) == 0) continue;
        // Takes the fill where the mask is set and stores the old value back elsewhere, with no
        // branch per pixel.
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(p + k,
                             _mm_or_si128(_mm_and_si128(clear[k], fill), _mm_andnot_si128(clear[k], v[k])));
    }
    // At most 15 pixels remain: a count of 35 makes two groups and a tail of 3.
    FixPlain(pixels + i, count - i, colour);
}

// 16 alpha bytes spread to the top byte of 16 pixels: interleaving with zeros twice puts
// each byte in bits 24..31 of its pixel.
__attribute__((target("sse2"))) void WithAlphaPacked(uint8_t* out, const uint8_t* bgra, const uint8_t* alpha,
                                                     size_t count)
{
    // The old alpha has to be cleared before the OR: 0x80 left under a new 0x01 would give 0x81.
    const __m128i keep = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
        const __m128i low = _mm_unpacklo_epi8(zero, a), high = _mm_unpackhi_epi8(zero, a);
        const auto* in = reinterpret_cast<const __m128i*>(bgra + i * 4);
        auto* to = reinterpret_cast<__m128i*>(out + i * 4);
        const __m128i p0 = _mm_and_si128(_mm_loadu_si128(in), keep), p1 = _mm_and_si128(_mm_loadu_si128(in + 1), keep);
        const __m128i p2 = _mm_and_si128(_mm_loadu_si128(in + 2), keep), p3 = _mm_and_si128(_mm_loadu_si128(in + 3), keep);
        _mm_storeu_si128(to, _mm_or_si128(p0, _mm_unpacklo_epi16(zero, low)));
        _mm_storeu_si128(to + 1, _mm_or_si128(p1, _mm_unpackhi_epi16(zero, low)));
        _mm_storeu_si128(to + 2, _mm_or_si128(p2, _mm_unpacklo_epi16(zero, high)));
        _mm_storeu_si128(to + 3, _mm_or_si128(p3, _mm_unpackhi_epi16(zero, high)));
    }
    WithAlphaPlain(out + i * 4, bgra + i * 4, alpha + i, count - i);
}

const ImgKernels KERNELS_PACKED = {FixPacked, WithAlphaPacked};

#endif

} // namespace

const ImgKernels g_imgKernelsPlain = {FixPlain, WithAlphaPlain};

const ImgKernels* Img_KernelsPacked()
{
#ifdef QV_KERNELS_X86
    // May run from a static initialiser, before the library's own CPU probe.
    __builtin_cpu_init();
    // The packed bodies are built for SSE2 by their own target attribute, whatever the rest of the
    // program is built for, so this test must come before a call to them.
    if (__builtin_cpu_supports("sse2")) return &KERNELS_PACKED;
#endif
    return nullptr;
}

int Img_SelectKernels(int level)
{
    // Levels above 1 act like 1. Without SSE2 the plain set goes in and the result is 0.
    const ImgKernels* packed = level >= 1 ? Img_KernelsPacked() : nullptr;
    g_imgKernels = packed ? *packed : g_imgKernelsPlain;
    return packed ? 1 : 0;
}

// Both source tables hold only constant function addresses, so they are ready before this
// initialiser runs.
ImgKernels g_imgKernels = [] {
    const ImgKernels* packed = Img_KernelsPacked();
    return packed ? *packed : g_imgKernelsPlain;
}();
