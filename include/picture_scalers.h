// The CPU picture scalers: nearest neighbour and bilinear ("smooth"), on the calling thread
// or split by rows over the worker pool. The frame output (render/, which defines them)
// scales each window's composed picture into the screen buffer with them; the layers'
// resize uses them as two of its samplers.
//
// Source pictures are layer buffers: rows of B, G, R, A bytes, srcWidth * 4 bytes each,
// with the spare row and 4 spare bytes every pixel buffer has. The smooth scalers read the
// right and lower neighbour of every sample even on the last column and row (with weight 0
// there), so a source without that spare must not be given to them.
//
// The scalers fill the row and column maps of include/scale_tables.h, which the pool's
// scaling jobs read: one scaling runs at a time, on the frame-step thread. Output pixels
// whose source lies outside the picture are cleared.
//
// A destination wider or taller than the maps hold (SCALE_MAP_CAPACITY) is cleared and
// nothing else is drawn; a destination with no area is left alone.
#pragma once
#include <cstdint>

// Nearest neighbour: the inclusive source rectangle (sx0, sy0)..(sx1, sy1), in whole pixels,
// onto the whole destination of dstWidth x dstHeight pixels (rows dstWidth * 4 bytes), with
// 16.16 fixed-point steps. The rows run as pool jobs.
void Out_ScaleNearest(uint8_t* dst, const uint8_t* src, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);

// Bilinear with 1/256-pixel positions: the source rectangle's corners and the destination
// size are in hundredths of a pixel (dstWidth100 = destination width * 100). With the
// frame output's arguments ((0, 0)..((w - 1) * 100, (h - 1) * 100)) the first and last
// output pixels land exactly on the first and last source pixels, and equal sizes copy.
// On the calling thread; the plain fall-back for processors without SSE.
void Out_ScaleSmooth(uint8_t* dst, const uint8_t* src, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                     int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100);

// The same on the worker pool. The jobs round the vertical blend per product instead of per
// horizontal sum, so a channel may differ from Out_ScaleSmooth's by 1 either way, never more.
void Out_ScaleSmoothParallel(uint8_t* dst, const uint8_t* src, int32_t sx0, int32_t sy0, int32_t sx1,
                             int32_t sy1, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100,
                             int32_t dstHeight100);

// Builds the contrast curves of include/scale_tables.h unless they exist, and sets the
// contrast factors. The supersampling resize calls it too.
void Out_BuildContrastCurves();
