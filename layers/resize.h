// Resizing a rectangle of a layer's picture with one of five samplers, and rotating a whole
// picture about its centre. The result replaces the first layer's picture or, in copy mode,
// goes into the second layer. Nearest and bilinear resizing are the frame scalers
// (include/picture_scalers.h); the supersampled resize runs on the worker pool; bicubic and
// Lanczos resampling and rotation run on the calling thread.
//
// A result that would be written into the buffer it is read from (copy mode into a layer
// sharing the first's record) is made in a fresh buffer. A first layer without pixels, an
// unknown kind, or a rectangle with nothing inside changes nothing.
#pragma once
#include "include/tree_node.h"

#include <cstdint>

enum ResizeKind : int32_t {
    RESIZE_NEAREST = 10,     // whole pixels
    RESIZE_BILINEAR = 21,    // hundredths
    RESIZE_BICUBIC = 31,     // whole pixels
    RESIZE_SUPERSAMPLE = 41, // hundredths
    RESIZE_LANCZOS = 51,     // the whole source picture
};

enum RotateKind : int32_t { ROTATE_CHECKED = 11, ROTATE_SPANS = 12 };

// Resizes the rectangle (x1, y1)..(x2, y2), in hundredths of a pixel, of the first layer's
// picture to the target size in hundredths (each side 1..8192 whole pixels: the command
// checks). In copy mode a second layer already of the target size is written in place, and
// one that keeps its buffer and is larger on both sides is written in place and shrinks.
// 0, or -1 when the buffer rule refused the new picture.
int Cg_Resize(TreeNode* first, TreeNode* second, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
              int64_t width100, int64_t height100, uint8_t copy, int32_t kind);

// Bicubic (a = -1) with 1/256-pixel positions from the inclusive source rectangle in pixels;
// taps outside the picture are left out of both the sum and the divisor.
void Cg_ResizeBicubic(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);
// The bilinear samples of a doubled grid averaged 2 x 2 (worker job 41); rectangle and
// target size in hundredths.
void Cg_ResizeSupersample(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100);
// Lanczos (two lobes) of the whole source, one axis after the other through an intermediate
// picture; each output byte is its weighted sum divided by the sum of the weights used.
// false when the intermediate picture could not be had (reported; nothing written).
bool Cg_ResizeLanczos(uint8_t* dst, const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                      int32_t dstHeight);

// The Lanczos weights of one axis (axis 1 horizontal, 0 vertical) into g_lanczosWeights:
// entry [i + j * (D + 1)] is tap j of output i, taps from floor(t - r) on with t the
// output's centre in the source. Reducing (scale s = (D - 1) / (S - 1) below 1): radius
// 2 / s and weights L((t - k) s) s; otherwise radius 2 and weights L(t - k). A target of one
// pixel takes the source's first pixel as its centre. Weights in 1/65536.
void Cg_BuildResampleWeights(uint8_t axis, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                             int32_t dstHeight);
// sin(pi x) / (pi x), 1 at 0, with pi the single-precision value.
double Cg_Sinc(double x);
// Cg_Sinc(|x|) * Cg_Sinc(|x| / 2) inside |x| < 2, else 0.
double Cg_LanczosWindow(double x);

// The weight table and its geometry (one axis at a time; the table is freed after every
// Lanczos resize).
extern int32_t* g_lanczosWeights;
extern double g_lanczosScale, g_lanczosRadius, g_lanczosInvScale;
extern int32_t g_lanczosTaps;

// The bicubic kernel: entry k = trunc(256 f(k / 256)), f(t) = 1 - 2t^2 + t^3 on 0..1 and
// 4 - 8t + 5t^2 - t^3 on 1..2; and the distance of tap m (at -1, 0, 1, 2) from a sample
// at fraction l: |(m - 1) * 256 - l|. Built on first use.
extern int32_t g_bicubicKernel[513];
extern int32_t g_bicubicDistance[4][256];
void Cg_BuildBicubicTables();

// Rotates the first layer's picture by `angle` degrees (negative angles turn the other way)
// about its centre, keeping its size; pixels whose sample falls outside the picture are 0.
// The result carries alpha unless the angle is a multiple of 180. In copy mode a second
// layer of the same pixel count is written in place (keeping its shape). 0, or -1 when the
// buffer rule refused the new picture.
int Cg_Rotate(TreeNode* first, TreeNode* second, int64_t angle, uint8_t copy, int32_t kind);
// One picture of width x height rotated into a destination of the same size; angle 0..359.
// Kind 11 checks each sample against the picture; kind 12 trusts its spans.
void Cg_RotateChecked(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t angle);
void Cg_RotateSpans(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t angle);
