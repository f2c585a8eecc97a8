// Row conversions from libjpeg's output rows to B, G, R, A pixels with alpha 255: a plain
// set and a packed set (SSSE3 shuffles), chosen at run time. Both give the same bytes.
// The packed RGB body reads up to 4 bytes past the row's last pixel: source rows carry 16
// spare bytes.
#pragma once
#include <cstdint>

inline constexpr int IMG_ROW_SPARE_BYTES = 16;

using ImgRowConvert = void (*)(uint8_t* dst, const uint8_t* src, int32_t width);

struct ImgJpegRowKernels {
    ImgRowConvert rgb;  // R, G, B triples
    ImgRowConvert grey; // one byte per pixel
};

// The set in use.
extern ImgJpegRowKernels g_jpegRowKernels;
extern const ImgJpegRowKernels g_jpegRowsPlain;

// The packed set, or null when the processor lacks it.
const ImgJpegRowKernels* Img_JpegRowsPacked();

// Level 0 installs the plain set, 1 the packed set when the processor has it; returns the
// level installed. The packed set is installed at start when available.
int Img_SelectJpegRowKernels(int level);
