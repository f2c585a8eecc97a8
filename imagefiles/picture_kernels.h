// The pixel loops of picture loading: libjpeg's output rows to B, G, R, A with alpha 255,
// and the pass that gives fully transparent pixels the transparent colour. A plain set and
// a packed set (SSE2 and SSSE3), chosen at run time; both give the same bytes. The packed
// RGB row reads up to 4 bytes past the row's last pixel: source rows carry 16 spare bytes.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int IMG_ROW_SPARE_BYTES = 16;

using ImgRowConvert = void (*)(uint8_t* dst, const uint8_t* src, int32_t width);

struct ImgKernels {
    ImgRowConvert rgbRow;  // R, G, B triples
    ImgRowConvert greyRow; // one byte per pixel
    // Every pixel of `count` whose alpha byte is 0 becomes `colour`; others are not written.
    void (*fixTransparent)(uint32_t* pixels, size_t count, uint32_t colour);
};

// The set in use.
extern ImgKernels g_imgKernels;
extern const ImgKernels g_imgKernelsPlain;

// The packed set, or null when the processor lacks it.
const ImgKernels* Img_KernelsPacked();

// Level 0 installs the plain set, 1 the packed set when the processor has it; returns the
// level installed. The packed set is installed at start when available.
int Img_SelectKernels(int level);
