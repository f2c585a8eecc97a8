// The BMP writer: a 54-byte header and 24-bit rows padded to 4 bytes, bottom row first.
#include "foundation/err.h"
#include "imagefiles/out_file.h"
#include "imagefiles/writers.h"

#include <cstdlib>
#include <cstring>

namespace {

// Saves a picture as an uncompressed BMP: the checks and the row buffer come before the output
// file is opened, then the header and the converted rows go out, and the write result is handed to
// Img_FinishOutFile.
constexpr uint32_t HEADER_BYTES = 54;

void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v)
{
    // Shifting out the low byte first gives little-endian fields whatever the host's byte order.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool WriteRows(PlatFileWriter* file, const ImgPicture* picture, uint8_t* row, size_t rowBytes)
{
    const size_t stride = static_cast<size_t>(picture->width) * 4;
    for (int32_t r = 0; r < picture->height; ++r) {
        const uint8_t* src = picture->pixels + static_cast<size_t>(picture->height - 1 - r) * stride;
        // Copies B, G, R and drops alpha; only width * 3 bytes are touched, so the zero padding
        // survives from row to row.
        for (int32_t x = 0; x < picture->width; ++x) std::memcpy(row + x * 3, src + x * 4, 3);
        if (!file->Write(row, rowBytes)) return false;
    }
    return true;
}

} // namespace

int Img_WriteBmp(const ImgPicture* picture, const char* fileName)
{
    if (!picture->pixels || picture->width < 1 || picture->height < 1) return Img_FileCreateError();
    // Rounds up to whole 4-byte words: width 5 gives 15 bytes, stored as 16; width 4 stays at 12.
    const size_t rowBytes = (static_cast<size_t>(picture->width) * 3 + 3) & ~size_t{3};
    const uint32_t dataBytes = static_cast<uint32_t>(rowBytes * static_cast<size_t>(picture->height));

    // The padding bytes stay 0 from the allocation.
    auto* row = static_cast<uint8_t*>(std::calloc(rowBytes, 1));
    if (!row) {
        Err_Report(ERR_NO_MEMORY, 1);
        return -1;
    }
    // Fields not set below stay 0, which for compression means none and for colours used means no
    // palette.
    uint8_t header[HEADER_BYTES] = {'B', 'M'};
    PutU32(header + 2, HEADER_BYTES + dataBytes);
    PutU32(header + 10, HEADER_BYTES);
    PutU32(header + 14, 40);
    PutU32(header + 18, static_cast<uint32_t>(picture->width));
    // A positive height declares bottom-up rows, so it must agree with the order WriteRows uses.
    PutU32(header + 22, static_cast<uint32_t>(picture->height));
    PutU16(header + 26, 1);
    PutU16(header + 28, 24);

    PlatFileWriter out;
    if (!Img_OpenOutFile(&out, fileName)) {
        std::free(row);
        return -1;
    }
    // A failed header write skips the rows; the buffer is freed either way.
    bool written = out.Write(header, HEADER_BYTES) && WriteRows(&out, picture, row, rowBytes);
    std::free(row);
    return Img_FinishOutFile(&out, written ? 0 : -1);
}
