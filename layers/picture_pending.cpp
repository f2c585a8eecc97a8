// Stand-ins for the picture loader until the picture files (imagefiles/) are merged; that
// work replaces this whole file: Img_LoadIntoLayer, Img_SetPlaceholder, Img_AllocPixels and
// g_transparentColor. No decoder is here, so a named picture is reported as missing (104060)
// rather than quietly left out; the placeholder and the buffer rule work as the loader's.
#include "foundation/err.h"
#include "foundation/memory.h"
#include "include/picture_load.h"
#include "include/transparent_color.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>

uint32_t g_transparentColor = 0x00808080;

int Img_LoadIntoLayer(LayerRecord*, const char* name)
{
    Err_Reportf(ERR_FILE_MISSING, 1, name ? name : "");
    return -1;
}

int Img_SetPlaceholder(LayerRecord* record, const char* name)
{
    uint8_t* pixels = Img_AllocPixels(record->pixels, 1, 1, name);
    if (!pixels) return -1;
    record->pixels = pixels;
    record->width = 1;
    record->height = 1;
    record->hasAlpha = 0;
    // The one pixel is fully transparent, so it takes the transparent colour.
    for (int i = 0; i < 4; ++i) pixels[i] = static_cast<uint8_t>(g_transparentColor >> (8 * i));
    return 0;
}

uint8_t* Img_AllocPixels(uint8_t* old, int32_t width, int32_t height, const char* name)
{
    if (width < 1 || width > LAYER_MAX_SIDE || height < 1 || height > LAYER_MAX_SIDE) {
        Msg_Box("", "ＣＧサイズが大きすぎます。X=%d, Y=%d", width, height);
        Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    const size_t row = static_cast<size_t>(width) * 4;
    const size_t bytes = row * static_cast<size_t>(height) + row + 4;
    auto* block = static_cast<uint8_t*>(Px_AllocZeroed(bytes));
    if (!block) {
        Log_Debug("メモリ確保エラーです。[%s](%d, %d)", name ? name : "", width, height);
        if (name)
            Err_Reportf(ERR_FILE_NO_MEMORY, 1, name);
        else
            Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    if (old) {
        std::memcpy(block, old, std::min(bytes, malloc_usable_size(old)));
        Px_Free(old);
    }
    return block;
}
