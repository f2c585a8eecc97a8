// The in-memory JPEG source and the error exit shared by every JPEG decode.
#include "imagefiles/jpeg_source.h"

#include "foundation/err.h"

#include <jerror.h>

#include <algorithm>

ImgJpegSource g_jpegSource = {nullptr, 0, 0};
const PlatJpeg* g_jpeg = nullptr;

bool Img_JpegLoad()
{
    if (g_jpeg) return true;
    std::string failure;
    g_jpeg = Plat_Jpeg(&failure);
    if (!failure.empty()) Log_Debug("%s", failure.c_str());
    return g_jpeg != nullptr;
}

namespace {

// What a stream that runs past the image reads: the end-of-image marker, as libjpeg's own
// memory source does, so a cut-short file ends instead of decoding the image again.
const JOCTET END_OF_IMAGE[2] = {0xFF, JPEG_EOI};

// Warnings are not printed. One of them tells that entropy-coded data ended early (a cut
// file or a marker inside the data): the picture is then partly padding.
void NoteMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER)
        reinterpret_cast<ImgJpegError*>(cinfo->err)->dataMissing = 1;
}

void SilentMessage(j_common_ptr) {}

void NoTermination(j_decompress_ptr) {}

} // namespace

jpeg_error_mgr* Img_JpegErrorManager(ImgJpegError* err)
{
    jpeg_error_mgr* mgr = g_jpeg->jpeg_std_error(&err->mgr);
    mgr->error_exit = Img_JpegErrorExit;
    mgr->emit_message = NoteMessage;
    mgr->output_message = SilentMessage;
    err->dataMissing = 0;
    return mgr;
}

void Img_JpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ImgJpegError*>(cinfo->err)->jump, 1);
}

void Img_JpegSourceInit(j_decompress_ptr cinfo)
{
    cinfo->src->next_input_byte = g_jpegSource.data;
    cinfo->src->bytes_in_buffer = 0;
    g_jpegSource.handedOver = 0;
}

boolean Img_JpegFillInput(j_decompress_ptr cinfo)
{
    if (!g_jpegSource.handedOver && g_jpegSource.size > 0) {
        g_jpegSource.handedOver = 1;
        cinfo->src->next_input_byte = g_jpegSource.data;
        cinfo->src->bytes_in_buffer = g_jpegSource.size;
        return TRUE;
    }
    cinfo->src->next_input_byte = END_OF_IMAGE;
    cinfo->src->bytes_in_buffer = sizeof END_OF_IMAGE;
    return TRUE;
}

void Img_JpegSkipInput(j_decompress_ptr cinfo, long n)
{
    if (n <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer == 0 && !g_jpegSource.handedOver) Img_JpegFillInput(cinfo);
    if (static_cast<size_t>(n) > src->bytes_in_buffer) {
        // A skip beyond the image: the next read ends the stream.
        src->next_input_byte += src->bytes_in_buffer;
        src->bytes_in_buffer = 0;
        return;
    }
    src->next_input_byte += n;
    src->bytes_in_buffer -= static_cast<size_t>(n);
}

void Img_JpegUseSource(j_decompress_ptr cinfo, jpeg_source_mgr* src)
{
    src->init_source = Img_JpegSourceInit;
    src->fill_input_buffer = Img_JpegFillInput;
    src->skip_input_data = Img_JpegSkipInput;
    src->resync_to_restart = g_jpeg->jpeg_resync_to_restart;
    src->term_source = NoTermination;
    src->next_input_byte = nullptr;
    src->bytes_in_buffer = 0;
    cinfo->src = src;
}

void Img_JpegSetSource(const uint8_t* data, size_t size)
{
    g_jpegSource = {data, size, 0};
}

bool Img_JpegReadRows(j_decompress_ptr cinfo, uint8_t* pixels, size_t stride, ImgJpegRowsRead rowsRead,
                      void* context)
{
    const auto* err = reinterpret_cast<const ImgJpegError*>(cinfo->err);
    JSAMPROW rows[IMG_JPEG_GROUP_ROWS];
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION count = std::min(IMG_JPEG_GROUP_ROWS, cinfo->output_height - first);
        const JDIMENSION top = rowsRead ? 0 : first;
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + (top + i) * stride;
        const JDIMENSION got = g_jpeg->jpeg_read_scanlines(cinfo, rows, count);
        if (got == 0 || err->dataMissing) return false;
        if (rowsRead) rowsRead(context, pixels, first, got);
    }
    return true;
}
