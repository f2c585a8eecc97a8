// The JPEG decoder: libjpeg reads the file image in memory through the shared source and
// decodes straight into the picture's rows as B, G, R, A with alpha 255. Grey and RGB files
// only: a CMYK or YCCK file is refused rather than shown as garbage. A stream whose image
// data ends early (cut short, or broken by a marker) fails instead of showing the library's
// padding; harmless damage the library reads past, such as stray bytes between markers,
// still loads.
#include "foundation/err.h"
#include "foundation/file_source.h"
#include "imagefiles/decoders.h"
#include "imagefiles/jpeg_source.h"

#include <algorithm>
#include <cstdlib>

namespace {

#ifndef JCS_EXTENSIONS
#error "the JPEG decoder needs libjpeg-turbo's extended colour spaces (JCS_EXT_BGRA)"
#endif

enum DecodeResult { DECODED = 0, LIBRARY_ERROR = -2, NO_PICTURE = -3 };

// Everything inside the library's recovery point. Only plain data lives here, and the
// picture is written through `out`, so after a long jump it still names the buffer to free.
DecodeResult ReadPicture(jpeg_decompress_struct* cinfo, ImgJpegError* err, jpeg_source_mgr* source,
                         ImgPicture* out, const char* name)
{
    if (setjmp(err->jump)) return LIBRARY_ERROR;

    g_jpeg->jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    Img_JpegUseSource(cinfo, source);
    g_jpeg->jpeg_read_header(cinfo, TRUE);
    // Checked on the header, before the library sizes its buffers by it.
    if (cinfo->image_width > static_cast<JDIMENSION>(PX_MAX_SIDE) ||
        cinfo->image_height > static_cast<JDIMENSION>(PX_MAX_SIDE)) {
        Err_Reportf(ERR_IMAGE_TOO_LARGE, 1, name);
        return NO_PICTURE;
    }
    // RGB and grey files only; the library turns either into B, G, R, 255 itself, as the
    // engine's pixels want them.
    if (cinfo->out_color_space != JCS_RGB && cinfo->out_color_space != JCS_GRAYSCALE) return LIBRARY_ERROR;
    cinfo->out_color_space = JCS_EXT_BGRA;
    g_jpeg->jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 4) return LIBRARY_ERROR;
    if (cinfo->output_width > static_cast<JDIMENSION>(PX_MAX_SIDE) ||
        cinfo->output_height > static_cast<JDIMENSION>(PX_MAX_SIDE)) {
        Err_Reportf(ERR_IMAGE_TOO_LARGE, 1, name);
        return NO_PICTURE;
    }

    out->width = static_cast<int32_t>(cinfo->output_width);
    out->height = static_cast<int32_t>(cinfo->output_height);
    out->hasAlpha = 0;
    out->pixels = Img_AllocPixels(nullptr, out->width, out->height, name);
    if (!out->pixels) return NO_PICTURE;

    if (!Img_JpegReadRows(cinfo, out->pixels, static_cast<size_t>(out->width) * 4)) return LIBRARY_ERROR;
    g_jpeg->jpeg_finish_decompress(cinfo);
    return err->dataMissing ? LIBRARY_ERROR : DECODED;
}

} // namespace

int Img_DecodeJpeg(FileLocator* loc, ImgPicture* picture, const char* name)
{
    if (File_ReadFound(loc, name) != 0) return -1;
    if (!Img_JpegLoad()) {
        std::free(loc->data);
        loc->data = nullptr;
        return LIBRARY_ERROR;
    }
    Img_JpegSetSource(loc->data, static_cast<size_t>(loc->size));

    // Zeroed, so that a creation that fails early leaves nothing for the destroy to free.
    jpeg_decompress_struct cinfo{};
    ImgJpegError err;
    cinfo.err = Img_JpegErrorManager(&err);
    jpeg_source_mgr source{};
    ImgPicture decoded;
    const DecodeResult result = ReadPicture(&cinfo, &err, &source, &decoded, name);
    g_jpeg->jpeg_destroy_decompress(&cinfo);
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
