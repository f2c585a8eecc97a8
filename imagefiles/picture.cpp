// The pixel buffer rule, the transparent-colour pass and the decoder dispatch by type code.
// Committing a picture to a layer, the placeholder and the frame-clock restart belong to
// the layer side; everything here works on ImgPicture records.
#include "imagefiles/picture.h"

#include "foundation/err.h"
#include "foundation/file_source.h"
#include "foundation/memory.h"
#include "foundation/picture_buffer.h"
#include "imagefiles/decoders.h"
#include "imagefiles/picture_kernels.h"
#include "include/transparent_color.h"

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

uint8_t* Img_AllocPixels(uint8_t* old, int32_t width, int32_t height, const char* name)
{
    return Px_AllocPicture(old, width, height, name, PX_PICTURE_FILLED_BY_CALLER);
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
