// Writes kcg pictures: the 56-byte header, then the stored pixels or the two zlib parts.
#include "tools/gamedata/kcg_writer.h"

#include "imagefiles/kcg.h"
#include "tools/gamedata/bytes.h"

#include <algorithm>

namespace gamedata {

// Settles the pixel split first, because the header holds both parts' packed sizes and comes
// before them. Zlib pictures are cut at one byte position and each side is deflated on its own;
// stored pictures leave the part sizes at 0 and append the pixels unchanged. The returned offsets
// mark where the data landed, and PatchKcgU32 can then overwrite fields in the finished bytes.
KcgImage BuildKcg(int32_t width, int32_t height, const std::string& pixels, const KcgOptions& options)
{
    const uint32_t unread = options.fillUnread ? 0xA5C3F00Fu : 0;
    std::string part1, part2;
    uint32_t part1Unpacked = 0, part2Unpacked = 0;
    if (options.store == KcgStore::Zlib) {
        int64_t split = options.part1Bytes;
        // The halving rounds down: 3 pixels by 5 rows puts 2 rows, 24 bytes, in part 1 and 36
        // bytes in part 2.
        if (split < 0) split = static_cast<int64_t>(height / 2) * width * 4;
        // substr throws when its start lies past the end, so the split stops at the picture size;
        // part 2 then deflates an empty string.
        split = std::min<int64_t>(split, static_cast<int64_t>(pixels.size()));
        part1Unpacked = static_cast<uint32_t>(split);
        part2Unpacked = static_cast<uint32_t>(pixels.size() - static_cast<size_t>(split));
        part1 = Deflate(pixels.substr(0, static_cast<size_t>(split)), options.zlibLevel);
        part2 = Deflate(pixels.substr(static_cast<size_t>(split)), options.zlibLevel);
    }

    ByteWriter w;
    w.U32(KCG_MAGIC);
    w.U32(static_cast<uint32_t>(width));
    w.U32(static_cast<uint32_t>(height));
    w.U32(unread);
    w.U32(options.store == KcgStore::Zlib ? KCG_ZLIB : KCG_STORED);
    for (int i = 0; i < 3; ++i) w.U32(unread);
    w.U32(part1Unpacked);
    w.U32(static_cast<uint32_t>(part1.size()));
    w.U32(unread);
    w.U32(unread);
    w.U32(part2Unpacked);
    w.U32(static_cast<uint32_t>(part2.size()));

    KcgImage image;
    image.part1Offset = w.Size();
    if (options.store == KcgStore::Stored) {
        w.Bytes(pixels);
        image.part2Offset = w.Size();
    } else {
        w.Bytes(part1);
        image.part2Offset = w.Size();
        w.Bytes(part2);
    }
    image.bytes = w.Take();
    return image;
}

void PatchKcgU32(KcgImage* image, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) image->bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

} // namespace gamedata
