// Decoded pictures and the pixel buffer rule. A decoder reads a whole file from its source
// and hands back an ImgPicture: 32-bit pixels in byte order B, G, R, A, rows top-down,
// width × 4 bytes per row, in a buffer with one spare row and 4 spare bytes. Decoding is
// transactional: a decoder touches the caller's picture only when the whole file decoded;
// a damaged file leaves it as it was and reports its code.
#pragma once
#include "foundation/picture_buffer.h"
#include "include/file_locator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Codes the picture loaders report; their texts come from kvbin\kve.kbn.
enum ImgErrCode : int {
    ERR_FILE_KIND = 100030,       // the located file is no picture (command name, file name)
    ERR_BMP_NOT_BMP = 100070,     // no "BM" signature (file name)
    ERR_BMP_HEADER = 100080,      // a BMP header or offset that does not fit its file (file name)
    ERR_BMP_COMPRESSED = 100090,  // a compressed BMP (file name)
    ERR_IMAGE_TOO_LARGE = 100091, // a side of the picture file outside 1..8192 (file name)
    ERR_BMP_TOP_DOWN = 100092,    // a BMP with its rows stored top-down (file name)
    ERR_PNG_DECODE = 100200,
    ERR_JPEG_DECODE = 100210,
    ERR_GIF_DECODE = 100215,
    ERR_PSD_REFUSED = 100220,     // PSD files are not read (file name)
};

// A picture with the buffer it owns. A plain record: Img_FreePicture releases the buffer.
struct ImgPicture {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t hasAlpha = 0; // 1 when the compositor is to honour the alpha bytes
    uint8_t* pixels = nullptr;
};

// The buffer for a decoded picture, by the picture-buffer rule (foundation/picture_buffer.h):
// `old` (a buffer from here, or null) grown or shrunk with its content kept up to the smaller
// size, or a new one whose picture bytes the caller fills. A side outside 1..8192 shows
// "ＣＧサイズが大きすぎます。X=%d, Y=%d" and reports 100010; a failed allocation reports
// 104030 naming `name` (100010 without a name). Null after such a report, with `old` left as
// it was.
uint8_t* Img_AllocPixels(uint8_t* old, int32_t width, int32_t height, const char* name);

// Frees the buffer and empties the record.
void Img_FreePicture(ImgPicture* picture);

// Commits a decoded picture: `target` frees its own buffer and takes over `decoded`'s,
// which is left empty.
void Img_ReplacePicture(ImgPicture* target, ImgPicture* decoded);

// Every pixel whose alpha byte is 0 becomes g_transparentColor; other pixels stay.
void Img_FixTransparentPixels(uint8_t* pixels, int32_t width, int32_t height);
inline void Img_FixTransparentColor(ImgPicture* picture)
{
    Img_FixTransparentPixels(picture->pixels, picture->width, picture->height);
}

// Little-endian fields of a file image.
inline uint16_t Img_LoadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t Img_LoadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Frees the located file's image when the decoder leaves, whichever way it leaves.
struct ImgFileImage {
    FileLocator* loc;
    explicit ImgFileImage(FileLocator* located) : loc(located) {}
    ImgFileImage(const ImgFileImage&) = delete;
    ImgFileImage& operator=(const ImgFileImage&) = delete;
    ~ImgFileImage()
    {
        std::free(loc->data);
        loc->data = nullptr;
    }
};

// A decoder: reads the located file itself, frees the file image on every exit, and on
// success replaces `picture` (size, hasAlpha, every pixel of a new buffer). 0 on success,
// nonzero after its report.
using ImgDecoder = int (*)(FileLocator* loc, ImgPicture* picture, const char* name);

// Decoders by file type code (FTYPE_BMP .. FTYPE_PSB); a null slot is a type no decoder
// reads yet.
extern ImgDecoder g_imgDecoders[FTYPE_PSB + 1];

// Decodes the located file by its type code into `picture` and gives the transparent
// pixels g_transparentColor. A failed JPEG or GIF decode adds its 100210 or 100215 report;
// a type without decoder reports 100030 naming `commandName` (the layer command) and the
// file. 0, or -1 with `picture` unchanged.
int Img_DecodePicture(FileLocator* loc, ImgPicture* picture, const char* name, const char* commandName);
