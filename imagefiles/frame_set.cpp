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
constexpr JDIMENSION ROWS_PER_READ = 32;

// The decompressor of every frame of the run, with its error manager and source. The
// recovery point is set anew by each decode call, so an error always returns to a live
// frame of the call that met it.
struct FrameDecoder {
    bool made = false;
    jpeg_decompress_struct cinfo{};
    ImgJpegError err{};
    jpeg_source_mgr source{};
    uint8_t* grey = nullptr; // rows of an alpha stream
    size_t greyBytes = 0;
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

// Grows the alpha row buffer to `bytes`; false after reporting 100010.
bool GreyRoom(size_t bytes)
{
    FrameDecoder& d = sharedDecoder;
    if (d.greyBytes >= bytes) return true;
    auto* grown = static_cast<uint8_t*>(std::realloc(d.grey, bytes));
    if (!grown) {
        Err_Report(ERR_NO_MEMORY, 1);
        return false;
    }
    d.grey = grown;
    d.greyBytes = bytes;
    return true;
}

// Makes the decompressor on first use: 0, or -2.
int MakeDecoder()
{
    FrameDecoder& d = sharedDecoder;
    if (d.made) return 0;
    d.cinfo = {};
    d.cinfo.err = Img_JpegErrorManager(&d.err);
    if (setjmp(d.err.jump)) {
        jpeg_destroy_decompress(&d.cinfo);
        return -2;
    }
    jpeg_create_decompress(&d.cinfo);
    Img_JpegUseSource(&d.cinfo, &d.source);
    d.made = true;
    return 0;
}

// Reads a colour stream's rows into the spare buffer (resized to the frame): 0, -1 no
// buffer, -2 a stream that is not grey or RGB or is missing data.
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
    jpeg_start_decompress(cinfo);
    if (!Img_JpegReadRows(cinfo, set->spare, static_cast<size_t>(set->spareWidth) * 4)) return -2;
    jpeg_finish_decompress(cinfo);
    return sharedDecoder.err.dataMissing ? -2 : 0;
}

// Writes a one-component stream's bytes as the spare buffer's alpha; rows and columns
// beyond the frame are not written, and a stream of other components writes nothing.
int ReadAlpha(j_decompress_ptr cinfo, FrameSet* set)
{
    if (cinfo->num_components != 1) return 0;
    cinfo->out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(cinfo);
    const JDIMENSION columns = std::min<JDIMENSION>(cinfo->output_width, static_cast<JDIMENSION>(set->spareWidth));
    const JDIMENSION lines = std::min<JDIMENSION>(cinfo->output_height, static_cast<JDIMENSION>(set->spareHeight));
    if (!GreyRoom(static_cast<size_t>(cinfo->output_width) * ROWS_PER_READ)) return -1;
    FrameDecoder& d = sharedDecoder;
    const size_t stride = static_cast<size_t>(set->spareWidth) * 4;
    JSAMPROW rows[ROWS_PER_READ];
    for (JDIMENSION i = 0; i < ROWS_PER_READ; ++i) rows[i] = d.grey + i * cinfo->output_width;
    // Rows below the frame are not wanted: the decode stops after the last one written.
    while (cinfo->output_scanline < lines) {
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, std::min(ROWS_PER_READ, lines - first));
        if (got == 0 || d.err.dataMissing) return -2;
        for (JDIMENSION i = 0; i < got; ++i) g_imgKernels.setAlpha(set->spare + (first + i) * stride, rows[i], columns);
    }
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
        jpeg_read_header(&d.cinfo, TRUE);
        result = body(&d.cinfo, set);
    }
    jpeg_abort_decompress(&d.cinfo);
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
    return DecodeStream(stream, length, set, ReadColour);
}

int Img_FrameSetDecodeAlpha(const uint8_t* stream, size_t length, FrameSet* set)
{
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
    if (Img_FrameSetDecodeColor(colour, colourLength, set) != 0) return;
    if (set->alphaFlag != 0 && Img_FrameSetDecodeAlpha(colour + colourLength, alphaLength, set) != 0) return;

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
