// Writes multi-frame picture containers, and the JPEG streams of their frames with libjpeg.
#include "tools/gamedata/frame_set_writer.h"

#include "imagefiles/frame_set.h"
#include "include/scramble_keys.h"
#include "tools/gamedata/bytes.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace gamedata {

// Compresses pictures to JPEG in memory and packs the streams of many frames into one container.
// EncodeFrame calls EncodeJpeg once for colour and, if asked, once more for the alpha bytes as a
// grey picture; BuildFrameSet takes these plain streams and scrambles copies of them. The samples
// must hold all height rows without padding, as the row address is computed from the width alone.
std::string EncodeJpeg(int32_t width, int32_t height, const std::string& samples, int components, int quality,
                       bool fullColour)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components == 1 ? 1 : 4;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Must follow jpeg_set_defaults, which fills in the sampling factors. Setting all three
    // components to 1 x 1 keeps colour at full resolution.
    if (components != 1 && fullColour)
        for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(width) * cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(samples.data())) + cinfo.next_scanline * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string file(reinterpret_cast<const char*>(out), size);
    // jpeg_mem_dest had the library allocate this buffer, and jpeg_destroy_compress does not
    // release it, so it is freed here after the copy.
    std::free(out);
    return file;
}

FrameStreams EncodeFrame(int32_t width, int32_t height, const std::string& bgra, bool withAlpha, int quality)
{
    FrameStreams frame;
    frame.colour = EncodeJpeg(width, height, bgra, 3, quality);
    if (withAlpha) {
        std::string alpha(static_cast<size_t>(width) * height, '\0');
        for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = bgra[i * 4 + 3];
        frame.alpha = EncodeJpeg(width, height, alpha, 1, quality);
    }
    return frame;
}

// The key byte depends on the position within the stream, so a stream must be processed whole,
// from its first byte.
void ScrambleFrameStream(std::string* stream)
{
    for (size_t i = 0; i < stream->size(); ++i) (*stream)[i] = static_cast<char>((*stream)[i] ^ FrameStreamKeyByte(i));
}

FrameSetImage BuildFrameSet(const std::vector<FrameStreams>& frames, const FrameSetOptions& options)
{
    const uint32_t unread = options.fillUnread ? 0x5AA5F00Du : 0;
    const auto n = static_cast<uint32_t>(frames.size());
    ByteWriter w;
    w.U32(unread);
    w.U32(unread);
    w.U32(n);
    w.U32(static_cast<uint32_t>(options.alphaFlag));
    for (int32_t v : options.values) w.U32(static_cast<uint32_t>(v));
    w.U32(unread);

    FrameSetImage image;
    image.tablesOffset = w.Size();
    // Offsets are fixed before any stream is written. The code writes eight header words (32
    // bytes) and three table words per frame (12 bytes), and the constants must agree: with two
    // frames the first stream starts at 56.
    size_t at = FRAMESET_HEADER_BYTES + FRAMESET_TABLE_ENTRY_BYTES * frames.size();
    for (const FrameStreams& f : frames) {
        image.streamOffsets.push_back(at);
        w.U32(static_cast<uint32_t>(at));
        at += f.colour.size() + f.alpha.size();
    }
    // The tables lie one after another, not frame by frame: all offsets, then all colour lengths,
    // then all alpha lengths.
    for (const FrameStreams& f : frames) w.U32(static_cast<uint32_t>(f.colour.size()));
    for (const FrameStreams& f : frames) w.U32(static_cast<uint32_t>(f.alpha.size()));
    for (const FrameStreams& f : frames) {
        // Takes each stream by value, so the caller's frames stay plain. An empty alpha stream
        // adds no bytes and has length 0 in its table.
        for (std::string stream : {f.colour, f.alpha}) {
            ScrambleFrameStream(&stream);
            w.Bytes(stream);
        }
    }
    image.bytes = w.Take();
    return image;
}

} // namespace gamedata
