// Writes BMP fixtures: the 14-byte file header, the info header, palette or masks, rows.
#include "tools/gamedata/bmp_writer.h"

#include "tools/gamedata/bytes.h"

namespace gamedata {

// Builds a complete BMP in memory. The pixel rows are made first because the header states their
// size; headers, masks and palette follow, are cut or padded to the data offset, and the rows go
// behind them. Header fields follow the options even where these contradict the data.
std::string BuildBmp(int32_t width, int32_t height, const std::string& samples, const BmpOptions& o)
{
    // Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, 16 bytes.
    const size_t stride = (static_cast<size_t>(width) * o.bits + 31) / 32 * 4;
    const size_t sampleBytes = o.bits <= 8 ? 1 : o.bits / 8;
    std::string rows;
    for (int32_t r = 0; r < height; ++r) {
        const int32_t y = o.topDown ? r : height - 1 - r;
        std::string row(stride, '\0');
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = (static_cast<size_t>(y) * width + x) * sampleBytes;
            if (o.bits < 8) {
                // The leftmost pixel takes the high bits: at 4 bits, x = 0 shifts by 4 and x = 1
                // by 0.
                const int shift = 8 - o.bits - static_cast<int>((x * o.bits) % 8);
                row[x * o.bits / 8] = static_cast<char>(row[x * o.bits / 8] | static_cast<uint8_t>(samples[at]) << shift);
            } else {
                row.replace(x * sampleBytes, sampleBytes, samples, at, sampleBytes);
            }
        }
        rows += row;
    }

    const size_t tableBytes = o.palette.size() * 4 + (o.infoSize == 40 ? o.masks.size() * 4 : 0);
    const size_t dataOffset = o.dataOffset >= 0 ? static_cast<size_t>(o.dataOffset) : 14 + o.infoSize + tableBytes;
    ByteWriter w;
    w.U8('B');
    w.U8('M');
    w.U32(static_cast<uint32_t>(dataOffset + rows.size()));
    w.U32(0);
    w.U32(static_cast<uint32_t>(dataOffset));
    w.U32(o.infoSize);
    w.U32(static_cast<uint32_t>(width));
    w.U32(static_cast<uint32_t>(o.topDown ? -height : height));
    w.U16(1);
    w.U16(o.bits);
    w.U32(o.compression);
    w.U32(static_cast<uint32_t>(rows.size()));
    w.U32(2835); // 72 dpi
    w.U32(2835);
    w.U32(static_cast<uint32_t>(o.coloursUsed >= 0 ? o.coloursUsed : static_cast<int64_t>(o.palette.size())));
    w.U32(0);
    // The masks come first in a larger header, or right after the 40-byte one.
    for (uint32_t m : o.masks) w.U32(m);
    // The masks must fit in the space past byte 40, or this unsigned difference wraps.
    if (o.infoSize > 40) w.Zeros(o.infoSize - 40 - o.masks.size() * 4);
    for (uint32_t c : o.palette) w.U32(c & 0x00FFFFFFu);
    if (w.Size() < dataOffset) w.Zeros(dataOffset - w.Size());
    std::string file = w.Take();
    file.resize(dataOffset); // a data offset inside the tables cuts them
    return file + rows;
}

} // namespace gamedata
