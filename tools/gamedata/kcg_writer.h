// The kcg writer: pictures in the engine's own container, in every form the engine reads:
// stored, or in two zlib parts split at any byte of the picture, with the header's unread
// fields zero or filled. Options also write damaged headers for tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace gamedata {

enum class KcgStore { Stored, Zlib };

struct KcgOptions {
    KcgStore store = KcgStore::Zlib;
    // Picture bytes inflated by part 1 (any byte, 0 and the whole picture included); -1
    // takes the upper half of the rows.
    int64_t part1Bytes = -1;
    int zlibLevel = 6;
    bool fillUnread = false; // nonzero bytes in the fields the engine does not read
};

struct KcgImage {
    std::string bytes;
    size_t part1Offset = 0; // file offset of part 1 (of the stored pixels when stored)
    size_t part2Offset = 0; // file offset of part 2 (end of the data when stored)
};

// A kcg file of a width × height picture whose B, G, R, A bytes are `pixels` (width ×
// height × 4 bytes, rows top-down).
KcgImage BuildKcg(int32_t width, int32_t height, const std::string& pixels, const KcgOptions& options = {});

// Writes a little-endian 32-bit value into a built file (damaged headers for tests).
void PatchKcgU32(KcgImage* image, size_t offset, uint32_t value);

} // namespace gamedata
