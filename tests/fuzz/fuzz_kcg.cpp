// Fuzzes the kcg decoder through the picture dispatch; seeds are the writer's files in
// every form it makes.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/picture_seeds.h"
#include "tools/gamedata/kcg_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzpictures::LoadOnce(data, size, FTYPE_KCG);
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    using gamedata::KcgOptions;
    using gamedata::KcgStore;
    const int32_t w = 9, h = 6;
    const std::string bgra = fuzzpictures::SmallPicture(w, h);
    KcgOptions stored;
    stored.store = KcgStore::Stored;
    KcgOptions empty1;
    empty1.part1Bytes = 0;
    KcgOptions inside;
    inside.part1Bytes = w * 4 + 2;
    inside.fillUnread = true;
    KcgOptions level0;
    level0.zlibLevel = 0;
    for (const KcgOptions& o : {KcgOptions{}, stored, empty1, inside, level0})
        seeds.push_back(gamedata::BuildKcg(w, h, bgra, o).bytes);
}
