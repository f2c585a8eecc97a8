// The row and column maps of the picture scalers. The frame output and the resize operation
// fill them, then the scaling jobs of the worker pool read them; one scaling runs at a time
// (there is one poster), so they are plain globals.
#pragma once
#include <cstdint>

// Entries per map: the widest output the scalers produce, and the doubled sample grid of the
// supersampling resize.
inline constexpr int SCALE_MAP_CAPACITY = 16448;

// One entry per output row. Nearest: the source row relative to the rectangle's top.
// Smooth: the source position relative to the rectangle's top in 1/256 pixel.
extern int32_t g_scaleRowMap[SCALE_MAP_CAPACITY];
// One entry per output column (per sample column for the supersampling resize). Nearest:
// the source column; bilinear job: the source byte offset; supersampling job:
// (source column << 8) | weight.
extern int32_t g_scaleColMap[SCALE_MAP_CAPACITY];
// Bilinear job: the column weight 0..255 in four 16-bit lanes per column (lane 0 is read).
extern uint16_t g_scaleColWeights[SCALE_MAP_CAPACITY][4];

// The contrast curve of the smooth scalers and the supersampling resize: entry i is
// (i - 128) * 1.25 + 128, truncated and held to 0..255, the same in both tables. Built once,
// by whichever of them runs first with g_scaleContrast on; g_contrastLutsBuilt says it is.
extern uint8_t g_contrastColLut[256];
extern uint8_t g_contrastRowLut[256];
extern uint8_t g_contrastLutsBuilt;
// Both 1.25 once a scaler ran with the curve.
extern float g_contrastFactor[2];
// The smooth scalers bend their column weights through the curve: 1 from the start, and
// nothing changes it.
extern uint8_t g_scaleContrast;
