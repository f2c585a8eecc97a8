// The JPEG writer: libjpeg compresses R, G, B rows taken from the picture at the quality
// given, with baseline tables forced; its output goes to the file writer through a
// destination manager of our own.
#include "foundation/err.h"
#include "imagefiles/jpeg_source.h"
#include "imagefiles/out_file.h"
#include "imagefiles/writers.h"

#include <jerror.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The library's record comes first, so the library's pointer to it is a pointer to the whole.
struct Destination {
    jpeg_destination_mgr mgr;
    PlatFileWriter* file;
    JOCTET buffer[4096];
};

Destination* DestinationOf(j_compress_ptr cinfo)
{
    return reinterpret_cast<Destination*>(cinfo->dest);
}

void StartDestination(j_compress_ptr cinfo)
{
    Destination* d = DestinationOf(cinfo);
    d->mgr.next_output_byte = d->buffer;
    d->mgr.free_in_buffer = sizeof d->buffer;
}

// A refused piece fails the export (the writer remembers that it was the file that failed).
boolean EmptyDestination(j_compress_ptr cinfo)
{
    Destination* d = DestinationOf(cinfo);
    if (!d->file->Write(d->buffer, sizeof d->buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
    StartDestination(cinfo);
    return TRUE;
}

void EndDestination(j_compress_ptr cinfo)
{
    Destination* d = DestinationOf(cinfo);
    if (!d->file->Write(d->buffer, sizeof d->buffer - d->mgr.free_in_buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Everything inside libjpeg's recovery point; only plain data lives here.
int Compress(jpeg_compress_struct* cinfo, ImgJpegError* err, Destination* dest, const ImgPicture* picture,
             int quality, uint8_t* row)
{
    if (setjmp(err->jump)) return -2;

    g_jpeg->jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    dest->mgr.init_destination = StartDestination;
    dest->mgr.empty_output_buffer = EmptyDestination;
    dest->mgr.term_destination = EndDestination;
    cinfo->dest = &dest->mgr;
    cinfo->image_width = static_cast<JDIMENSION>(picture->width);
    cinfo->image_height = static_cast<JDIMENSION>(picture->height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    g_jpeg->jpeg_set_defaults(cinfo);
    g_jpeg->jpeg_set_quality(cinfo, quality, TRUE);
    g_jpeg->jpeg_start_compress(cinfo, TRUE);

    const size_t stride = static_cast<size_t>(picture->width) * 4;
    while (cinfo->next_scanline < cinfo->image_height) {
        const uint8_t* src = picture->pixels + cinfo->next_scanline * stride;
        for (int32_t x = 0; x < picture->width; ++x) {
            row[x * 3] = src[x * 4 + 2];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4];
        }
        JSAMPROW rows[1] = {row};
        g_jpeg->jpeg_write_scanlines(cinfo, rows, 1);
    }
    g_jpeg->jpeg_finish_compress(cinfo);
    return 0;
}

} // namespace

int Img_WriteJpeg(const ImgPicture* picture, const char* fileName, int quality)
{
    if (!picture->pixels || picture->width < 1 || picture->height < 1) return Img_FileCreateError();
    if (!Img_JpegLoad()) return -2; // as when the library refuses the picture
    auto* row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(picture->width) * 3));
    if (!row) {
        Err_Report(ERR_NO_MEMORY, 1);
        return -1;
    }
    PlatFileWriter out;
    if (!Img_OpenOutFile(&out, fileName)) {
        std::free(row);
        return -1;
    }
    jpeg_compress_struct cinfo{};
    ImgJpegError err;
    cinfo.err = Img_JpegErrorManager(&err);
    Destination dest{};
    dest.file = &out;
    int result = Compress(&cinfo, &err, &dest, picture, std::clamp(quality, 1, 100), row);
    g_jpeg->jpeg_destroy_compress(&cinfo);
    std::free(row);
    return Img_FinishOutFile(&out, result);
}
