// The BMP writer for fixtures: uncompressed pictures of any depth with the header fields
// the reader looks at set as a test needs, lying ones included (colour counts, offsets,
// header sizes, compression, top-down rows). Pictures ImageMagick makes stand beside these
// in the tests; these reach the cases no tool writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

struct BmpOptions {
    uint16_t bits = 24;
    uint32_t infoSize = 40;        // 40, or a larger header (its fields past 40 zero but the masks)
    uint32_t compression = 0;
    std::vector<uint32_t> palette; // 0x00RRGGBB entries written after the info header
    int64_t coloursUsed = -1;      // -1: the palette's entry count (0 for none)
    std::vector<uint32_t> masks;   // bit-field masks at offset 54, inside a larger header or after 40
    bool topDown = false;          // rows stored top first, the height negative
    int64_t dataOffset = -1;       // -1: right after the palette (or the masks)
};

// The BMP of a width x height picture. `samples` holds each pixel's stored value, rows
// top-down: for 8 bits or fewer one palette index per byte, for 16 bits two bytes
// (little-endian), for 24 and 32 bits B, G, R (and A). Rows are packed and padded to 4 bytes.
std::string BuildBmp(int32_t width, int32_t height, const std::string& samples, const BmpOptions& options = {});

} // namespace gamedata
