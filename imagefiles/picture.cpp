// The pixel buffer rule, the transparent-colour pass and the decoder dispatch by type code.
// Committing a picture to a layer, the placeholder and the frame-clock restart belong to
// the layer side; everything here works on ImgPicture records.
#include "imagefiles/picture.h"

#include "foundation/err.h"
#include "foundation/file_source.h"
#include "foundation/memory.h"
#include "imagefiles/decoders.h"
#include "imagefiles/picture_kernels.h"
#include "include/transparent_color.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>

uint32_t g_transparentColor = 0x00808080;

ImgDecoder g_imgDecoders[FTYPE_PSB + 1] = {
    nullptr,        // FTYPE_NONE
    Img_DecodeBmp,  // FTYPE_BMP
    Img_DecodePng,  // FTYPE_PNG
    Img_DecodeJpeg, // FTYPE_JPG
    Img_DecodeGif,  // FTYPE_GIF
    nullptr,        // FTYPE_WAV
    nullptr,        // FTYPE_OGG
    Img_RefusePsd,  // FTYPE_PSD: refused with its own report
    Img_DecodeKcg,  // FTYPE_KCG
    nullptr,        // FTYPE_PSB: motion files are loaded by the motion players
};

size_t Img_PixelBytes(int32_t width, int32_t height)
{
    size_t row = static_cast<size_t>(width) * 4;
    return row * static_cast<size_t>(height) + row + 4;
}

uint8_t* Img_AllocPixels(uint8_t* old, int32_t width, int32_t height, const char* name)
{
    // Both sides are checked: a negative or oversized height would make the size wrap, and
    // every reader of the buffer trusts width × height.
    if (width < 1 || width > IMG_MAX_SIDE || height < 1 || height > IMG_MAX_SIDE) {
        Msg_Box("", "ＣＧサイズが大きすぎます。X=%d, Y=%d", width, height);
        Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    const size_t bytes = Img_PixelBytes(width, height);
    auto* block = static_cast<uint8_t*>(Px_Alloc(bytes));
    if (!block) {
        Log_Debug("メモリ確保エラーです。[%s](%d, %d)", name ? name : "", width, height);
        if (name)
            Err_Reportf(ERR_FILE_NO_MEMORY, 1, name);
        else
            Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    // The picture's own bytes are left for the caller to fill (a decoder writes every
    // pixel; clearing first would cost a pass over the whole buffer). What follows them,
    // the spare row and bytes, is always clear, so reads of a neighbour past the last row
    // are defined.
    size_t kept = 0;
    if (old) {
        // Blocks are aligned, so there is no realloc; the content moves over as a realloc
        // would keep it.
        kept = std::min(bytes, malloc_usable_size(old));
        std::memcpy(block, old, kept);
        Px_Free(old);
    }
    const size_t pictureBytes = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
    const size_t clearFrom = std::max(kept, pictureBytes);
    std::memset(block + clearFrom, 0, bytes - clearFrom);
    return block;
}

void Img_FreePicture(ImgPicture* picture)
{
    Px_Free(picture->pixels);
    *picture = ImgPicture{};
}

void Img_ReplacePicture(ImgPicture* target, ImgPicture* decoded)
{
    if (target == decoded) return;
    Px_Free(target->pixels);
    *target = *decoded;
    *decoded = ImgPicture{};
}

void Img_FixTransparentPixels(uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0) return;
    // Rows have no padding, so the picture is one run of pixels.
    g_imgKernels.fixTransparent(reinterpret_cast<uint32_t*>(pixels),
                                static_cast<size_t>(width) * static_cast<size_t>(height), g_transparentColor);
}

int Img_ReadImageFile(FileLocator* loc, const char* name)
{
    return File_ReadFound(loc, name);
}

int Img_DecodePicture(FileLocator* loc, ImgPicture* picture, const char* name, const char* commandName)
{
    ImgDecoder decoder = loc->type <= FTYPE_PSB ? g_imgDecoders[loc->type] : nullptr;
    if (!decoder) {
        Err_Reportf(ERR_FILE_KIND, 1, commandName ? commandName : "", name);
        return -1;
    }
    ImgPicture decoded;
    if (decoder(loc, &decoded, name) != 0) {
        if (loc->type == FTYPE_JPG) Err_Report(ERR_JPEG_DECODE, 1);
        if (loc->type == FTYPE_GIF) Err_Report(ERR_GIF_DECODE, 1);
        return -1;
    }
    // A JPEG's alpha bytes are all 255: the pass would change nothing.
    if (loc->type != FTYPE_JPG) Img_FixTransparentColor(&decoded);
    Img_ReplacePicture(picture, &decoded);
    return 0;
}
