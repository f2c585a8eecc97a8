// Fuzzes the PNG decoder through the picture dispatch; seeds are ImageMagick's files of
// every colour type, depth and interlace, and the engine's own export.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/picture_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzpictures::LoadOnce(data, size, FTYPE_PNG);
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    fuzzpictures::AddWriterSeed(seeds, true);
    fuzzpictures::AddMagickSeeds(
        seeds, {
                   "PNG32:%s.png",
                   "-alpha off PNG24:%s.png",
                   "-colors 16 PNG8:%s.png",
                   "-colorspace Gray -define png:color-type=0 -define png:bit-depth=2 %s.png",
                   "-colorspace Gray -define png:color-type=4 -depth 16 %s.png",
                   "-depth 16 PNG64:%s.png",
                   "-interlace PNG PNG32:%s.png",
                   "-alpha off -transparent black -define png:color-type=2 %s.png",
                   "-set gamma 1.0 -define png:include-chunk=gAMA PNG24:%s.png",
               });
}
