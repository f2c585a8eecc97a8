// The pixel passes of picture loading: giving fully transparent pixels the transparent
// colour, and writing a frame's alpha bytes from its grey alpha stream. A plain set and a
// packed set (SSE2), chosen at run time; both give the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>

struct ImgKernels {
    // Every pixel of `count` whose alpha byte is 0 becomes `colour`; others are not written.
    void (*fixTransparent)(uint32_t* pixels, size_t count, uint32_t colour);
    // `count` B, G, R, A pixels of `bgra` into `out` with their alpha bytes taken from
    // `alpha` (`out` may be `bgra` itself).
    void (*withAlpha)(uint8_t* out, const uint8_t* bgra, const uint8_t* alpha, size_t count);
};

// The set in use.
extern ImgKernels g_imgKernels;
extern const ImgKernels g_imgKernelsPlain;

// The packed set, or null when the processor lacks it.
const ImgKernels* Img_KernelsPacked();

// Level 0 installs the plain set, 1 the packed set when the processor has it; returns the
// level installed. The packed set is installed at start when available.
int Img_SelectKernels(int level);
