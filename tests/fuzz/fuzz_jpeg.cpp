// Fuzzes the JPEG decoder through the picture dispatch; seeds are ImageMagick's files in
// every subsampling, grey, progressive and CMYK, and the engine's own export.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/picture_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzpictures::LoadOnce(data, size, FTYPE_JPG);
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    fuzzpictures::AddWriterSeed(seeds, false);
    fuzzpictures::AddMagickSeeds(seeds, {
                                            "-alpha off -sampling-factor 2x2 %s.jpg",
                                            "-alpha off -sampling-factor 2x1 %s.jpg",
                                            "-alpha off -sampling-factor 1x1 -quality 100 %s.jpg",
                                            "-alpha off -colorspace Gray %s.jpg",
                                            "-alpha off -interlace JPEG %s.jpg",
                                            "-alpha off -define jpeg:restart-interval=1 %s.jpg",
                                            "-alpha off -colorspace CMYK %s.jpg",
                                        });
}
