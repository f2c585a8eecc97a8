// The JPEG decoder: libjpeg reads the file image in memory through the shared source and
// decodes one row at a time into a row buffer, which the row kernels turn into B, G, R, A
// pixels. Grey and RGB output only: a CMYK or YCCK file is refused rather than shown as
// garbage. A stream whose image data ends early (cut short, or broken by a marker) fails
// instead of showing the library's padding; harmless damage the library reads past, such
// as stray bytes between markers, still loads.
#include "foundation/err.h"
#include "imagefiles/decoders.h"
#include "imagefiles/jpeg_source.h"
#include "imagefiles/picture_kernels.h"

#include <cstdlib>

namespace {

enum DecodeResult { DECODED = 0, LIBRARY_ERROR = -2, NO_PICTURE = -3 };

// Everything inside the library's recovery point. Only plain data lives here, and the
// picture is written through `out`, so after a long jump it still names the buffer to free.
DecodeResult ReadPicture(jpeg_decompress_struct* cinfo, ImgJpegError* err, jpeg_source_mgr* source,
                         ImgPicture* out, const char* name)
{
    if (setjmp(err->jump)) return LIBRARY_ERROR;

    jpeg_create_decompress(cinfo);
    Img_JpegUseSource(cinfo, source);
    jpeg_read_header(cinfo, TRUE);
    // Checked on the header, before the library sizes its buffers by it.
    if (cinfo->image_width > static_cast<JDIMENSION>(IMG_MAX_SIDE) ||
        cinfo->image_height > static_cast<JDIMENSION>(IMG_MAX_SIDE)) {
        Err_Reportf(ERR_IMAGE_TOO_LARGE, 1, name);
        return NO_PICTURE;
    }
    if (cinfo->out_color_space != JCS_RGB && cinfo->out_color_space != JCS_GRAYSCALE) return LIBRARY_ERROR;
    jpeg_start_decompress(cinfo);
    const int components = cinfo->output_components;
    if ((components != 3 && components != 1) || cinfo->output_width > static_cast<JDIMENSION>(IMG_MAX_SIDE) ||
        cinfo->output_height > static_cast<JDIMENSION>(IMG_MAX_SIDE)) {
        if (components == 3 || components == 1) Err_Reportf(ERR_IMAGE_TOO_LARGE, 1, name);
        return components == 3 || components == 1 ? NO_PICTURE : LIBRARY_ERROR;
    }
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 cinfo->output_width * components + IMG_ROW_SPARE_BYTES, 1);

    out->width = static_cast<int32_t>(cinfo->output_width);
    out->height = static_cast<int32_t>(cinfo->output_height);
    out->hasAlpha = 0;
    out->pixels = Img_AllocPixels(nullptr, out->width, out->height, name);
    if (!out->pixels) return NO_PICTURE;

    const ImgRowConvert convert = components == 3 ? g_imgKernels.rgbRow : g_imgKernels.greyRow;
    const size_t stride = static_cast<size_t>(out->width) * 4;
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t* target = out->pixels + cinfo->output_scanline * stride;
        if (jpeg_read_scanlines(cinfo, row, 1) != 1) return LIBRARY_ERROR;
        convert(target, row[0], out->width);
        if (err->dataMissing) return LIBRARY_ERROR;
    }
    jpeg_finish_decompress(cinfo);
    return err->dataMissing ? LIBRARY_ERROR : DECODED;
}

} // namespace

int Img_DecodeJpeg(FileLocator* loc, ImgPicture* picture, const char* name)
{
    if (Img_ReadImageFile(loc, name) != 0) return -1;
    Img_JpegSetSource(loc->data, static_cast<size_t>(loc->size));

    // Zeroed, so that a creation that fails early leaves nothing for the destroy to free.
    jpeg_decompress_struct cinfo{};
    ImgJpegError err;
    cinfo.err = Img_JpegErrorManager(&err);
    jpeg_source_mgr source{};
    ImgPicture decoded;
    const DecodeResult result = ReadPicture(&cinfo, &err, &source, &decoded, name);
    jpeg_destroy_decompress(&cinfo);
    std::free(loc->data);
    loc->data = nullptr;
    Img_JpegSetSource(nullptr, 0);
    if (result != DECODED) {
        Img_FreePicture(&decoded);
        return result;
    }
    Img_ReplacePicture(picture, &decoded);
    return 0;
}
