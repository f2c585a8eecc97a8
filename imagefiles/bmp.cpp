// The BMP reader: uncompressed pictures stored bottom-up, with 1, 4 or 8 bits per pixel
// through a palette, 16 bits (5-5-5, or the masks of a bit-fields header), 24 bits, or 32
// bits copied as B, G, R, A. The header is checked against the file before anything is
// read: a file too short for its header, an info header of the old 12-byte kind, a data
// offset or pixel rows beyond the end are refused, so nothing is read outside the file
// image. The palette lies right after the info header, whatever that header's size (the
// larger headers of today's tools included); a colours-used count beyond the palette's
// room or the file is cut to them. Other depths load as a cleared picture.
#include "foundation/err.h"
#include "foundation/file_source.h"
#include "imagefiles/decoders.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr size_t FILE_HEADER_BYTES = 14;
constexpr uint32_t INFO_HEADER_BYTES = 40; // the smallest info header read

// Field offsets from the start of the file.
constexpr size_t AT_DATA_OFFSET = 10;
constexpr size_t AT_INFO_SIZE = 14;
constexpr size_t AT_WIDTH = 18;
constexpr size_t AT_HEIGHT = 22;
constexpr size_t AT_BITS = 28;
constexpr size_t AT_COMPRESSION = 30;
constexpr size_t AT_COLOURS_USED = 46;
constexpr size_t AT_MASKS = 54; // red, green, blue masks of a bit-fields picture

constexpr uint32_t COMPRESSION_NONE = 0;
constexpr uint32_t COMPRESSION_BIT_FIELDS = 3;

struct BmpHeader {
    uint32_t dataOffset;
    uint32_t infoSize;
    int32_t width;
    int32_t height;
    uint16_t bits;
    uint32_t compression;
    uint32_t coloursUsed;
};

// One colour channel of a 16-bit pixel: where its mask lies and how wide it is, widened
// to 8 bits by repeating its top bits (so full scale stays full scale).
struct Channel {
    uint32_t mask;
    int shift;
    int bits; // the mask's width from its lowest to its highest bit
    uint8_t Of(uint32_t pixel) const
    {
        if (bits == 0) return 0;
        uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
        uint32_t wide = v << (8 - bits);
        for (int filled = bits; filled < 8; filled += bits) wide |= wide >> filled;
        return static_cast<uint8_t>(wide);
    }
};

Channel ChannelOf(uint32_t mask)
{
    if (mask == 0) return {0, 0, 0};
    const int shift = std::countr_zero(mask);
    return {mask, shift, static_cast<int>(std::bit_width(mask >> shift))};
}

// Bytes of a stored row: whole 32-bit words.
uint64_t RowStride(int32_t width, uint16_t bits)
{
    return (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
}

int Refuse(int code, const char* name)
{
    Err_ReportScriptf(code, 1, name);
    return -1;
}

uint32_t Opaque(const uint8_t* entry)
{
    return Img_LoadU32(entry) | 0xFF000000u;
}

void StorePixel(uint8_t* out, uint32_t bgra)
{
    std::memcpy(out, &bgra, 4);
}

// One stored row into one picture row.
void ConvertRow(const uint8_t* row, uint8_t* out, int32_t width, uint16_t bits, const uint32_t* palette,
                const Channel* channels)
{
    switch (bits) {
    case 1:
        for (int32_t x = 0; x < width; ++x) StorePixel(out + x * 4, palette[(row[x >> 3] >> (7 - (x & 7))) & 1]);
        break;
    case 4:
        for (int32_t x = 0; x < width; ++x)
            StorePixel(out + x * 4, palette[(x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4]);
        break;
    case 8:
        for (int32_t x = 0; x < width; ++x) StorePixel(out + x * 4, palette[row[x]]);
        break;
    case 16:
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t pixel = Img_LoadU16(row + x * 2);
            uint8_t* p = out + x * 4;
            p[0] = channels[2].Of(pixel);
            p[1] = channels[1].Of(pixel);
            p[2] = channels[0].Of(pixel);
            p[3] = 255;
        }
        break;
    case 24:
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = out + x * 4;
            p[0] = row[x * 3];
            p[1] = row[x * 3 + 1];
            p[2] = row[x * 3 + 2];
            p[3] = 255;
        }
        break;
    case 32: std::memcpy(out, row, static_cast<size_t>(width) * 4); break;
    default: break;
    }
}

} // namespace

int Img_DecodeBmp(FileLocator* loc, ImgPicture* picture, const char* name)
{
    if (File_ReadFound(loc, name) != 0) return -1;
    ImgFileImage guard(loc);
    const uint8_t* file = loc->data;
    const uint64_t size = static_cast<uint64_t>(loc->size);

    if (size < 2 || file[0] != 'B' || file[1] != 'M') return Refuse(ERR_BMP_NOT_BMP, name);
    if (size < FILE_HEADER_BYTES + INFO_HEADER_BYTES) return Refuse(ERR_BMP_HEADER, name);
    BmpHeader h;
    h.dataOffset = Img_LoadU32(file + AT_DATA_OFFSET);
    h.infoSize = Img_LoadU32(file + AT_INFO_SIZE);
    h.width = static_cast<int32_t>(Img_LoadU32(file + AT_WIDTH));
    h.height = static_cast<int32_t>(Img_LoadU32(file + AT_HEIGHT));
    h.bits = Img_LoadU16(file + AT_BITS);
    h.compression = Img_LoadU32(file + AT_COMPRESSION);
    h.coloursUsed = Img_LoadU32(file + AT_COLOURS_USED);

    // The 12-byte header of old files keeps its fields elsewhere: read as the larger kind
    // it would give nonsense.
    if (h.infoSize < INFO_HEADER_BYTES || FILE_HEADER_BYTES + h.infoSize > size) return Refuse(ERR_BMP_HEADER, name);
    if (h.dataOffset <= AT_DATA_OFFSET || h.dataOffset >= size) return Refuse(ERR_BMP_HEADER, name);
    if (h.width > PX_MAX_SIDE || h.height > PX_MAX_SIDE) return Refuse(ERR_IMAGE_TOO_LARGE, name);
    if (h.height < 0) return Refuse(ERR_BMP_TOP_DOWN, name);
    if (h.width < 1 || h.height < 1) return Refuse(ERR_IMAGE_TOO_LARGE, name);

    const bool paletted = h.bits == 1 || h.bits == 4 || h.bits == 8;
    const bool known = paletted || h.bits == 16 || h.bits == 24 || h.bits == 32;
    if ((h.bits == 4 || h.bits == 8) && h.compression > COMPRESSION_NONE) {
        Err_Reportf(ERR_BMP_COMPRESSED, 1, name);
        return -1;
    }
    if (h.bits == 16 && h.compression != COMPRESSION_NONE && h.compression != COMPRESSION_BIT_FIELDS) {
        Err_Reportf(ERR_BMP_COMPRESSED, 1, name);
        return -1;
    }
    const uint64_t stride = RowStride(h.width, h.bits);
    if (known) {
        // Every row's pixels must be in the file; the last row's padding may be missing.
        const uint64_t lastRowBytes = (static_cast<uint64_t>(h.width) * h.bits + 7) / 8;
        if (h.dataOffset + (static_cast<uint64_t>(h.height) - 1) * stride + lastRowBytes > size)
            return Refuse(ERR_BMP_HEADER, name);
    }

    uint32_t palette[256];
    std::fill(std::begin(palette), std::end(palette), 0xFF000000u);
    if (paletted) {
        const uint64_t room = uint64_t{1} << h.bits;
        const uint64_t at = FILE_HEADER_BYTES + h.infoSize;
        const uint64_t inFile = at < size ? (size - at) / 4 : 0;
        const uint64_t count = std::min({h.coloursUsed ? uint64_t{h.coloursUsed} : room, room, inFile});
        for (uint64_t i = 0; i < count; ++i) palette[i] = Opaque(file + at + i * 4);
    }
    Channel channels[3] = {ChannelOf(0x7C00), ChannelOf(0x03E0), ChannelOf(0x001F)};
    if (h.bits == 16 && h.compression == COMPRESSION_BIT_FIELDS) {
        if (AT_MASKS + 12 > size) return Refuse(ERR_BMP_HEADER, name);
        for (int c = 0; c < 3; ++c) channels[c] = ChannelOf(Img_LoadU32(file + AT_MASKS + 4 * c));
    }

    ImgPicture decoded;
    decoded.width = h.width;
    decoded.height = h.height;
    decoded.hasAlpha = h.bits == 32 ? 1 : 0;
    // A depth without a reading stays clear: a transparent picture.
    decoded.pixels =
        Px_AllocPicture(nullptr, h.width, h.height, name, known ? PX_PICTURE_FILLED_BY_CALLER : PX_PICTURE_CLEAR);
    if (!decoded.pixels) return -1;
    const size_t outStride = static_cast<size_t>(h.width) * 4;
    for (int32_t r = 0; known && r < h.height; ++r)
        ConvertRow(file + h.dataOffset + static_cast<uint64_t>(r) * stride,
                   decoded.pixels + static_cast<size_t>(h.height - 1 - r) * outStride, h.width, h.bits, palette,
                   channels);
    Img_ReplacePicture(picture, &decoded);
    return 0;
}
