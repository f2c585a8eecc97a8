// Fuzzes the multi-frame picture container: the load with its checks of counts, offsets and
// lengths, then frames shown from it (first, second, third, clamped below and above) through
// the shared decompressor. Seeds are the writer's containers with and without alpha, frames
// of several sizes, grey frames and empty streams.
#include "foundation/memory.h"
#include "imagefiles/frame_set.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/picture_seeds.h"
#include "tools/gamedata/frame_set_writer.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_errShowBox = fuzzpictures::AnswerQuietly;
    imgtest::MemoryFile file(std::string(reinterpret_cast<const char*>(data), size), FTYPE_NONE);
    LayerRecord record{};
    record.width = 1;
    record.height = 1;
    record.refCount = 1;
    TreeNode node{};
    node.payload = &record;
    if (Img_FrameSetLoad(&node, file.Name()) == 0)
        for (int32_t k : {0, 1, 2, -1, INT_MAX}) Img_FrameSetShow(&node, k);
    Img_FrameSetFree(&record);
    Px_Free(record.pixels);
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    using gamedata::FrameStreams;
    const std::string a = fuzzpictures::SmallPicture(16, 12), b = fuzzpictures::SmallPicture(8, 20);
    std::string grey(16 * 12, '\0');
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = a[i * 4 + 1];
    const FrameStreams first = gamedata::EncodeFrame(16, 12, a, true, 75);
    const FrameStreams second = gamedata::EncodeFrame(8, 20, b, true, 60);
    FrameStreams greyFrame;
    greyFrame.colour = gamedata::EncodeJpeg(16, 12, grey, 1, 70);
    greyFrame.alpha = first.alpha;
    gamedata::FrameSetOptions opaque;
    opaque.alphaFlag = 0;
    gamedata::FrameSetOptions flagged;
    flagged.alphaFlag = 2;
    flagged.values[0] = -5;
    seeds.push_back(gamedata::BuildFrameSet({first, second, greyFrame}).bytes);
    seeds.push_back(gamedata::BuildFrameSet({gamedata::EncodeFrame(16, 12, a, false, 80)}, opaque).bytes);
    seeds.push_back(gamedata::BuildFrameSet({second, first}, flagged).bytes);
    seeds.push_back(gamedata::BuildFrameSet({FrameStreams{}, first}).bytes);
}
