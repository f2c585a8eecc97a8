// The kcg decoder. Every header field is checked against the file and the picture before
// use: a stored picture must be in the file whole, the two compressed parts must lie in the
// file and inflate to exactly the picture's bytes, so nothing is read or written outside
// the file image and the pixel buffer, and no pixel is left unfilled.
#include "imagefiles/kcg.h"

#include "foundation/err.h"
#include "foundation/file_source.h"
#include "imagefiles/decoders.h"
#include "layers/pool.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

// "File Check Error." also stands for a header that does not fit its file; a file whose
// magic already showed the box does not show it twice.
int RefuseFile(bool boxShown)
{
    if (!boxShown) Msg_Box("", "File Check Error.");
    return -1;
}

// Checks the header against the file size; true when the picture data can be taken as the
// header says.
bool PartsFit(const KcgHeader& h, size_t fileSize)
{
    const uint64_t pictureBytes = static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height) * 4;
    const uint64_t dataBytes = fileSize - KCG_HEADER_BYTES;
    if (h.compression == KCG_STORED) return dataBytes >= pictureBytes;
    if (h.compression != KCG_ZLIB) return false;
    return static_cast<uint64_t>(h.part1Unpacked) + h.part2Unpacked == pictureBytes &&
           static_cast<uint64_t>(h.part1Packed) + h.part2Packed <= dataBytes;
}

} // namespace

KcgHeader Img_ReadKcgHeader(const uint8_t* image)
{
    KcgHeader h;
    h.magic = Img_LoadU32(image + KCG_OFFSET_MAGIC);
    h.width = static_cast<int32_t>(Img_LoadU32(image + KCG_OFFSET_WIDTH));
    h.height = static_cast<int32_t>(Img_LoadU32(image + KCG_OFFSET_HEIGHT));
    h.compression = Img_LoadU32(image + KCG_OFFSET_COMPRESSION);
    h.part1Unpacked = Img_LoadU32(image + KCG_OFFSET_PART1_UNPACKED);
    h.part1Packed = Img_LoadU32(image + KCG_OFFSET_PART1_PACKED);
    h.part2Unpacked = Img_LoadU32(image + KCG_OFFSET_PART2_UNPACKED);
    h.part2Packed = Img_LoadU32(image + KCG_OFFSET_PART2_PACKED);
    return h;
}

int Img_DecodeKcg(FileLocator* loc, ImgPicture* picture, const char* name)
{
    if (File_ReadFound(loc, name) != 0) return -1;
    ImgFileImage guard(loc);
    const size_t size = static_cast<size_t>(loc->size);
    if (size < KCG_HEADER_BYTES) return RefuseFile(false);

    const KcgHeader h = Img_ReadKcgHeader(loc->data);
    // A wrong magic is only shown: the rest of the file decides whether it loads.
    const bool badMagic = h.magic != KCG_MAGIC;
    if (badMagic) Msg_Box("", "File Check Error.");
    if (h.width > PX_MAX_SIDE || h.height > PX_MAX_SIDE) {
        Err_ReportScriptf(ERR_IMAGE_TOO_LARGE, 1, name);
        return -1;
    }
    if (h.width < 1 || h.height < 1 || !PartsFit(h, size)) return RefuseFile(badMagic);

    ImgPicture decoded;
    decoded.width = h.width;
    decoded.height = h.height;
    decoded.hasAlpha = 1;
    decoded.pixels = Img_AllocPixels(nullptr, h.width, h.height, name);
    if (!decoded.pixels) return -1;

    const uint8_t* data = loc->data + KCG_HEADER_BYTES;
    if (h.compression == KCG_STORED) {
        std::memcpy(decoded.pixels, data, static_cast<size_t>(h.width) * static_cast<size_t>(h.height) * 4);
    } else {
        // Workers 0 and 1 inflate one part each when the pool runs two or more workers;
        // otherwise the parts inflate one after the other here.
        InflateJob job{};
        job.pixels = decoded.pixels;
        job.part1 = data;
        job.part1Packed = h.part1Packed;
        job.part1Unpacked = h.part1Unpacked;
        job.part2 = data + h.part1Packed;
        job.part2Packed = h.part2Packed;
        job.part2Unpacked = h.part2Unpacked;
        Pool_Inflate(job);
        // A part must fill its range exactly: one that stops short would leave pixels
        // unset, and part 2 starts at the declared end of part 1 whatever part 1 produced.
        const bool part1 = job.status[0] == Z_OK && job.produced[0] == h.part1Unpacked;
        const bool part2 = job.status[1] == Z_OK && job.produced[1] == h.part2Unpacked;
        if (!part1 || !part2) {
            Msg_Box(nullptr, !part1 ? "Uncompress Status Error 1." : "Uncompress Status Error 2.");
            Img_FreePicture(&decoded);
            return -1;
        }
    }
    Img_ReplacePicture(picture, &decoded);
    return 0;
}
