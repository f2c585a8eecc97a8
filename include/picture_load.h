// Loading pictures into layers: the entries the layer side calls, defined by the picture
// files (imagefiles/). A missing file is no error there: the layer gets a 1 x 1 transparent
// placeholder.
#pragma once
#include "include/file_locator.h"
#include "include/layer_record.h"

#include <cstdint>

// Finds the named picture (the extension may be left out) in the file sources and decodes
// it into the layer: width, height, hasAlpha and pixels. 0, or -1 after a report.
int Img_LoadIntoLayer(LayerRecord* record, const char* name);
// Gives the layer the 1 x 1 picture of one g_transparentColor pixel, hasAlpha 0. 0, or -1
// after a report when the buffer cannot be had.
int Img_SetPlaceholder(LayerRecord* record, const char* name);
// The buffer for a width x height picture (width * 4 * height + width * 4 + 4 bytes), made
// from `old` (kept up to the smaller size, then freed) or new. A side outside 1..8192 shows
// the size box and reports 100010; a failed allocation reports 104030 naming `name` (100010
// without a name). Null after such a report, `old` left as it was.
uint8_t* Img_AllocPixels(uint8_t* old, int32_t width, int32_t height, const char* name);
// g_frameClock := now, after a load: the time spent loading is not counted as frame lateness.
void Img_RestartFrameClock();
// The motion file decoder, which the motion players provide: the layer becomes a 2 x 2
// transparent picture (hasAlpha 1) and, while the motion wrapper is loaded, gets the file's
// player. Frees the located file's image. 0, or nonzero after its box or report.
int Load_PSB(FileLocator* loc, LayerRecord* record, const char* name);
