// The PNG decoder: libpng fed from the file image in memory, every picture expanded to
// 8-bit B, G, R, A rows that libpng writes straight into the pixel buffer. libpng reports
// its errors by a long jump back here; reads stop at the end of the image.
#include "foundation/err.h"
#include "foundation/file_source.h"
#include "imagefiles/decoders.h"
#include "imagefiles/png_errors.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace {

// The file image being decoded and how much of it libpng has taken; one decode at a time.
const uint8_t* g_pngImage = nullptr;
size_t g_pngImageSize = 0;
size_t g_pngReadOffset = 0;

// Screen gamma as the engine has always passed it: the single-precision 2.2.
constexpr double SCREEN_GAMMA = static_cast<double>(2.2f);

enum DecodeResult { DECODED, LIBRARY_ERROR, TOO_LARGE, NO_BUFFER };

void Img_PngReadCallback(png_structp png, png_bytep destination, size_t n)
{
    if (n > g_pngImageSize - g_pngReadOffset) png_error(png, "read past the end of the file");
    std::memcpy(destination, g_pngImage + g_pngReadOffset, n);
    g_pngReadOffset += n;
}

// Everything between the library's set-up and tear-down. The picture lives in `out`, in
// memory the long jump does not roll back, so a failure after the allocation still frees it.
DecodeResult ReadPicture(png_structp png, png_infop info, ImgPicture* out, const char* name)
{
    if (setjmp(png_jmpbuf(png))) return LIBRARY_ERROR;

    png_set_read_fn(png, nullptr, Img_PngReadCallback);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    if (width > PX_MAX_SIDE || height > PX_MAX_SIDE) {
        Err_Reportf(ERR_IMAGE_TOO_LARGE, 1, name);
        return TOO_LARGE;
    }

    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE || (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) || hasTrns)
        png_set_expand(png);
    if (depth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const bool alpha = colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    double fileGamma = 0;
    if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, SCREEN_GAMMA, fileGamma);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Every combination above ends in four bytes per pixel; anything else would not fit
    // the rows.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return LIBRARY_ERROR;

    out->width = static_cast<int32_t>(width);
    out->height = static_cast<int32_t>(height);
    // A transparency chunk makes the expanded alpha bytes real transparency, as in a picture
    // with an alpha channel: its transparent pixels must not turn into the opaque grey of
    // the transparent colour.
    out->hasAlpha = alpha || hasTrns ? 1 : 0;
    out->pixels = Img_AllocPixels(nullptr, out->width, out->height, name);
    if (!out->pixels) return NO_BUFFER;

    const size_t stride = static_cast<size_t>(width) * 4;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, out->pixels + y * stride, nullptr);
    return DECODED;
}

} // namespace

int Img_DecodePng(FileLocator* loc, ImgPicture* picture, const char* name)
{
    if (File_ReadFound(loc, name) != 0) return 1;
    g_pngImage = loc->data;
    g_pngImageSize = static_cast<size_t>(loc->size);
    g_pngReadOffset = 0;

    auto finish = [&](int result) {
        std::free(loc->data);
        loc->data = nullptr;
        g_pngImage = nullptr;
        g_pngImageSize = 0;
        return result;
    };
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Img_PngErrorJump, Img_PngIgnoreWarning);
    if (!png) {
        Err_Report(ERR_PNG_DECODE, 1);
        return finish(1);
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        Err_Report(ERR_PNG_DECODE, 1);
        return finish(1);
    }

    ImgPicture decoded;
    DecodeResult result = ReadPicture(png, info, &decoded, name);
    png_destroy_read_struct(&png, &info, nullptr);
    if (result != DECODED) {
        Img_FreePicture(&decoded);
        if (result == LIBRARY_ERROR) Err_Report(ERR_PNG_DECODE, 1);
        return finish(1);
    }
    Img_ReplacePicture(picture, &decoded);
    return finish(0);
}
