// The PNG writer: libpng writes 8-bit RGBA rows taken from the picture in B, G, R, A order.
// A picture without alpha is written through a row copy with alpha 255, so the picture's
// own bytes never change. A libpng failure fails the export.
#include "foundation/err.h"
#include "imagefiles/out_file.h"
#include "imagefiles/png_errors.h"
#include "imagefiles/writers.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace {

// libpng's output goes to the file writer; a refused piece fails the export (the writer
// remembers that it was the file that failed).
void WritePiece(png_structp png, png_bytep bytes, png_size_t length)
{
    if (!static_cast<PlatFileWriter*>(png_get_io_ptr(png))->Write(bytes, length)) png_error(png, "Write Error");
}

// The writer decides when bytes reach the disk.
void FlushNothing(png_structp) {}

// Everything inside libpng's recovery point; only plain data lives here.
int WriteImage(png_structp png, png_infop info, PlatFileWriter* file, const ImgPicture* picture, int level,
               uint8_t* opaqueRow)
{
    if (setjmp(png_jmpbuf(png))) return -2;

    png_set_write_fn(png, file, WritePiece, FlushNothing);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture->width),
                 static_cast<png_uint_32>(picture->height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_gAMA(png, info, 1.0 / 2.2);
    png_write_info(png, info);
    png_set_bgr(png);

    const size_t stride = static_cast<size_t>(picture->width) * 4;
    for (int32_t y = 0; y < picture->height; ++y) {
        const uint8_t* row = picture->pixels + static_cast<size_t>(y) * stride;
        if (opaqueRow) {
            std::memcpy(opaqueRow, row, stride);
            for (size_t a = 3; a < stride; a += 4) opaqueRow[a] = 255;
            row = opaqueRow;
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return 0;
}

int WritePngFile(PlatFileWriter* file, const ImgPicture* picture, int level, uint8_t* opaqueRow)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Img_PngErrorJump, Img_PngIgnoreWarning);
    if (!png) return -2;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -2;
    }
    int result = WriteImage(png, info, file, picture, level, opaqueRow);
    png_destroy_write_struct(&png, &info);
    return result;
}

} // namespace

int Img_WritePng(const ImgPicture* picture, const char* fileName, int level)
{
    if (!picture->pixels || picture->width < 1 || picture->height < 1) return Img_FileCreateError();
    uint8_t* opaqueRow = nullptr;
    if (!picture->hasAlpha) {
        opaqueRow = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(picture->width) * 4));
        if (!opaqueRow) {
            Err_Report(ERR_NO_MEMORY, 1);
            return -1;
        }
    }
    PlatFileWriter out;
    if (!Img_OpenOutFile(&out, fileName)) {
        std::free(opaqueRow);
        return -1;
    }
    int result = WritePngFile(&out, picture, std::clamp(level, 0, 9), opaqueRow);
    std::free(opaqueRow);
    return Img_FinishOutFile(&out, result);
}
