// Multi-frame picture containers: loading and checking the file, unscrambling its streams,
// and decoding a frame through the one decompressor kept for the run (see frame_set.h).
#include "imagefiles/frame_set.h"

#include "foundation/err.h"
#include "foundation/file_source.h"
#include "foundation/memory.h"
#include "imagefiles/jpeg_source.h"
#include "imagefiles/picture.h"
#include "imagefiles/picture_kernels.h"
#include "include/scramble_keys.h"
#include "layers/compositor.h"
#include "layers/layer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Rows of an alpha stream handed to the library per call.
constexpr JDIMENSION ROWS_PER_READ = IMG_JPEG_GROUP_ROWS;
// Where the colour rows of a frame with alpha land in the group buffer: off the 16-byte
// grid, because the library writes rows on it past the cache (non-temporal stores), and
// these rows are read again at once.
constexpr size_t GROUP_OFFSET = 4;

// The decompressor of every frame of the run, with its error manager and source. The
// recovery point is set anew by each decode call, so an error always returns to a live
// frame of the call that met it.
//
// A frame's alpha stream is decoded first, into the alpha plane; the colour decode then
// reads each group of rows into a small buffer and writes them to the frame with their
// alpha while they are still in the cache, so the frame is written once.
struct FrameDecoder {
    bool made = false;
    jpeg_decompress_struct cinfo{};
    ImgJpegError err{};
    jpeg_source_mgr source{};
    uint8_t* rows = nullptr; // rows of an alpha stream as the library gives them
    size_t rowsBytes = 0;
    uint8_t* group = nullptr; // one group of colour rows of a frame with alpha
    size_t groupBytes = 0;
    uint8_t* plane = nullptr; // the alpha decoded last, planeWidth bytes a row
    size_t planeBytes = 0;
    JDIMENSION planeWidth = 0, planeHeight = 0; // 0: no alpha for the next colour decode
};
FrameDecoder sharedDecoder;

// The key for one period, made once.
struct StreamKey {
    uint8_t bytes[FRAME_STREAM_KEY_PERIOD];
    StreamKey()
    {
        for (size_t i = 0; i < FRAME_STREAM_KEY_PERIOD; ++i) bytes[i] = FrameStreamKeyByte(i);
    }
};

uint32_t Word(const uint8_t* table, int32_t i)
{
    return Img_LoadU32(table + static_cast<size_t>(i) * 4);
}

// Checks every count, offset and length against the file: the tables must be in the file
// and every frame's two streams must lie between the tables' end and the file's end.
bool FileHolds(const uint8_t* image, size_t size)
{
    if (size < FRAMESET_HEADER_BYTES) return false;
    const int32_t n = static_cast<int32_t>(Img_LoadU32(image + FRAMESET_AT_COUNT));
    if (n < 0 || static_cast<uint64_t>(n) > (size - FRAMESET_HEADER_BYTES) / FRAMESET_TABLE_ENTRY_BYTES)
        return false;
    const uint64_t tablesEnd = FRAMESET_HEADER_BYTES + uint64_t{FRAMESET_TABLE_ENTRY_BYTES} * n;
    const uint8_t* offsets = image + FRAMESET_HEADER_BYTES;
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t offset = Img_LoadU32(offsets + static_cast<size_t>(i) * 4);
        const uint64_t colour = Img_LoadU32(offsets + (static_cast<size_t>(n) + i) * 4);
        const uint64_t alpha = Img_LoadU32(offsets + (2 * static_cast<size_t>(n) + i) * 4);
        // A frame with no bytes reads nothing, wherever its offset points.
        if (colour + alpha == 0) continue;
        if (offset < tablesEnd || offset + colour + alpha > size) return false;
    }
    return true;
}

// Grows one of the decoder's buffers to `bytes`; false after reporting 100010.
bool Room(uint8_t** buffer, size_t* capacity, size_t bytes)
{
    if (*capacity >= bytes) return true;
    auto* grown = static_cast<uint8_t*>(std::realloc(*buffer, bytes));
    if (!grown) {
        Err_Report(ERR_NO_MEMORY, 1);
        return false;
    }
    *buffer = grown;
    *capacity = bytes;
    return true;
}

// Makes the decompressor on first use: 0, or -2.
int MakeDecoder()
{
    FrameDecoder& d = sharedDecoder;
    if (d.made) return 0;
    if (!Img_JpegLoad()) return -2;
    d.cinfo = {};
    d.cinfo.err = Img_JpegErrorManager(&d.err);
    if (setjmp(d.err.jump)) {
        g_jpeg->jpeg_destroy_decompress(&d.cinfo);
        return -2;
    }
    g_jpeg->jpeg_CreateDecompress(&d.cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    Img_JpegUseSource(&d.cinfo, &d.source);
    d.made = true;
    return 0;
}

// Writes a group of colour rows just read into the spare buffer with their alpha from the
// plane, as far as both reach; the rest keeps the 255 the library gave.
void MergeAlpha(void* context, const uint8_t* group, JDIMENSION first, JDIMENSION count)
{
    const auto* set = static_cast<const FrameSet*>(context);
    const FrameDecoder& d = sharedDecoder;
    const size_t stride = static_cast<size_t>(set->spareWidth) * 4;
    const size_t columns = std::min<size_t>(d.planeWidth, static_cast<size_t>(set->spareWidth));
    for (JDIMENSION i = 0; i < count; ++i) {
        const JDIMENSION y = first + i;
        uint8_t* out = set->spare + y * stride;
        const uint8_t* in = group + i * stride;
        const size_t withAlpha = y < d.planeHeight ? columns : 0;
        g_imgKernels.withAlpha(out, in, d.plane + static_cast<size_t>(y) * d.planeWidth, withAlpha);
        std::memcpy(out + withAlpha * 4, in + withAlpha * 4, stride - withAlpha * 4);
    }
}

// Reads a colour stream's rows into the spare buffer (resized to the frame), with the alpha
// plane's bytes: 0, -1 no buffer, -2 a stream that is not grey or RGB or is missing data.
int ReadColour(j_decompress_ptr cinfo, FrameSet* set)
{
    // RGB and grey only, as the JPEG decoder reads them.
    if (cinfo->out_color_space != JCS_RGB && cinfo->out_color_space != JCS_GRAYSCALE) return -2;
    const auto width = static_cast<int32_t>(cinfo->image_width);
    const auto height = static_cast<int32_t>(cinfo->image_height);
    if (!set->spare || width != set->spareWidth || height != set->spareHeight) {
        uint8_t* buffer = Img_FrameSetAllocPixels(width, height);
        if (!buffer) return -1;
        Px_Free(set->spare);
        set->spare = buffer;
        set->spareWidth = width;
        set->spareHeight = height;
    }
    cinfo->out_color_space = JCS_EXT_BGRA;
    g_jpeg->jpeg_start_decompress(cinfo);
    FrameDecoder& d = sharedDecoder;
    const size_t stride = static_cast<size_t>(set->spareWidth) * 4;
    if (d.planeWidth > 0 && d.planeHeight > 0) {
        if (!Room(&d.group, &d.groupBytes, GROUP_OFFSET + stride * ROWS_PER_READ)) return -1;
        if (!Img_JpegReadRows(cinfo, d.group + GROUP_OFFSET, stride, MergeAlpha, set)) return -2;
    } else if (!Img_JpegReadRows(cinfo, set->spare, stride)) {
        return -2;
    }
    g_jpeg->jpeg_finish_decompress(cinfo);
    return sharedDecoder.err.dataMissing ? -2 : 0;
}

// Reads a one-component stream into the alpha plane, as far as a frame can reach; a stream
// of other components leaves the plane empty.
int ReadAlpha(j_decompress_ptr cinfo, FrameSet*)
{
    if (cinfo->num_components != 1) return 0;
    cinfo->out_color_space = JCS_GRAYSCALE;
    g_jpeg->jpeg_start_decompress(cinfo);
    FrameDecoder& d = sharedDecoder;
    const JDIMENSION width = cinfo->output_width;
    const JDIMENSION columns = std::min<JDIMENSION>(width, PX_MAX_SIDE);
    const JDIMENSION lines = std::min<JDIMENSION>(cinfo->output_height, PX_MAX_SIDE);
    if (!Room(&d.rows, &d.rowsBytes, static_cast<size_t>(width) * ROWS_PER_READ) ||
        !Room(&d.plane, &d.planeBytes, static_cast<size_t>(columns) * lines))
        return -1;
    JSAMPROW rows[ROWS_PER_READ];
    for (JDIMENSION i = 0; i < ROWS_PER_READ; ++i) rows[i] = d.rows + static_cast<size_t>(i) * width;
    // Rows below any frame are not wanted: the decode stops after the last one kept.
    while (cinfo->output_scanline < lines) {
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION got = g_jpeg->jpeg_read_scanlines(cinfo, rows, std::min(ROWS_PER_READ, lines - first));
        if (got == 0 || d.err.dataMissing) return -2;
        for (JDIMENSION i = 0; i < got; ++i)
            std::memcpy(d.plane + static_cast<size_t>(first + i) * columns, rows[i], columns);
    }
    d.planeWidth = columns;
    d.planeHeight = lines;
    return 0;
}

// One stream through the shared decompressor: its header read, then `body`, all inside a
// recovery point of this call. Whatever way it ends, the decompressor is left aborted,
// ready for the next stream. The body's result, or -2 after a library error.
int DecodeStream(const uint8_t* stream, size_t length, FrameSet* set, int (*body)(j_decompress_ptr, FrameSet*))
{
    if (MakeDecoder() != 0) return -2;
    FrameDecoder& d = sharedDecoder;
    Img_JpegSetSource(stream, length);
    int result;
    if (setjmp(d.err.jump)) {
        result = -2;
    } else {
        d.err.dataMissing = 0;
        g_jpeg->jpeg_read_header(&d.cinfo, TRUE);
        result = body(&d.cinfo, set);
    }
    g_jpeg->jpeg_abort_decompress(&d.cinfo);
    Img_JpegSetSource(nullptr, 0);
    return result;
}

} // namespace

uint8_t* Img_FrameSetAllocPixels(int32_t width, int32_t height)
{
    return Img_AllocPixels(nullptr, width, height, nullptr);
}

void Img_FrameSetUnscramble(uint8_t* stream, size_t length)
{
    static const StreamKey key;
    // Whole periods first, in a loop the compiler packs.
    size_t at = 0;
    for (; at + FRAME_STREAM_KEY_PERIOD <= length; at += FRAME_STREAM_KEY_PERIOD)
        for (size_t i = 0; i < FRAME_STREAM_KEY_PERIOD; ++i) stream[at + i] ^= key.bytes[i];
    for (size_t i = 0; at + i < length; ++i) stream[at + i] ^= key.bytes[i];
}

void Img_FrameSetFree(LayerRecord* record)
{
    FrameSet* set = record ? record->frameSet : nullptr;
    if (!set) return;
    std::free(set->image);
    Px_Free(set->spare);
    Px_Free(set);
    record->frameSet = nullptr;
}

int Img_FrameSetLoad(TreeNode* node, const char* name)
{
    LayerRecord* r = Layer_Record(node);
    if (!r) return -1;
    FileLocator loc;
    if (File_LoadWhole(&loc, name, File_StandardOrder(), 0, 1) != 0) return -1;
    const size_t size = static_cast<size_t>(loc.size);
    if (!FileHolds(loc.data, size)) {
        std::free(loc.data);
        Err_ReportScriptf(ERR_FILE_READ, 1, name);
        return -1;
    }
    auto* set = static_cast<FrameSet*>(Px_AllocZeroed(sizeof(FrameSet)));
    if (!set) {
        std::free(loc.data);
        Err_Report(ERR_NO_MEMORY, 1);
        return -1;
    }
    Layer_FreeFrameData(r);

    uint8_t* image = loc.data;
    set->frameCount = static_cast<int32_t>(Img_LoadU32(image + FRAMESET_AT_COUNT));
    set->alphaFlag = static_cast<int32_t>(Img_LoadU32(image + FRAMESET_AT_ALPHA_FLAG));
    set->value4 = static_cast<int32_t>(Img_LoadU32(image + FRAMESET_AT_VALUE4));
    set->value5 = static_cast<int32_t>(Img_LoadU32(image + FRAMESET_AT_VALUE5));
    set->value6 = static_cast<int32_t>(Img_LoadU32(image + FRAMESET_AT_VALUE6));
    set->image = image;
    set->imageSize = size;
    const size_t n = static_cast<size_t>(set->frameCount);
    set->offsets = image + FRAMESET_HEADER_BYTES;
    set->colourLengths = set->offsets + n * 4;
    set->alphaLengths = set->colourLengths + n * 4;
    for (int32_t i = 0; i < set->frameCount; ++i) {
        const uint32_t colourLength = Word(set->colourLengths, i), alphaLength = Word(set->alphaLengths, i);
        if (colourLength + uint64_t{alphaLength} == 0) continue;
        uint8_t* colour = image + Word(set->offsets, i);
        Img_FrameSetUnscramble(colour, colourLength);
        Img_FrameSetUnscramble(colour + colourLength, alphaLength);
    }
    g_layerFreeFrameSet = Img_FrameSetFree;
    r->frameSet = set;
    return 0;
}

int Img_FrameSetDecodeColor(const uint8_t* stream, size_t length, FrameSet* set)
{
    const int result = DecodeStream(stream, length, set, ReadColour);
    // The alpha belonged to this frame.
    sharedDecoder.planeWidth = sharedDecoder.planeHeight = 0;
    return result;
}

int Img_FrameSetDecodeAlpha(const uint8_t* stream, size_t length, FrameSet* set)
{
    sharedDecoder.planeWidth = sharedDecoder.planeHeight = 0;
    // An empty alpha stream leaves the frame opaque.
    if (length == 0) return 0;
    return DecodeStream(stream, length, set, ReadAlpha);
}

void Img_FrameSetShow(TreeNode* node, int32_t k)
{
    LayerRecord* r = Layer_Record(node);
    FrameSet* set = r ? r->frameSet : nullptr;
    if (!set || !set->image || set->frameCount <= 0) return;
    k = std::clamp(k, 0, set->frameCount - 1);
    const uint32_t colourLength = Word(set->colourLengths, k), alphaLength = Word(set->alphaLengths, k);
    // A frame without bytes has no picture (and its offset, never checked, points anywhere).
    if (colourLength + uint64_t{alphaLength} == 0) return;
    const uint8_t* colour = set->image + Word(set->offsets, k);
    // The alpha first: the colour decode writes it with each group of rows.
    if (set->alphaFlag != 0 && Img_FrameSetDecodeAlpha(colour + colourLength, alphaLength, set) != 0) return;
    if (Img_FrameSetDecodeColor(colour, colourLength, set) != 0) return;

    // The whole frame decoded: it takes the layer's place, and the layer's old buffer
    // becomes the spare for the next frame.
    const bool resized = r->width != set->spareWidth || r->height != set->spareHeight;
    if (resized) Layer_MarkDirty(node);
    std::swap(r->pixels, set->spare);
    std::swap(r->width, set->spareWidth);
    std::swap(r->height, set->spareHeight);
    r->hasAlpha = set->alphaFlag == 1 ? 1 : 0;
    Layer_MarkDirty(node);
}
