// Fuzzes the BMP reader through the picture dispatch; seeds are ImageMagick's files of every
// depth and header it writes, and the writer's fixtures of the depths and fields no tool sets.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/picture_seeds.h"
#include "tools/gamedata/bmp_writer.h"

// Hands each input to the shared picture loader as a BMP and ignores the outcome, so only a crash
// or a sanitizer's finding counts as a failure. The seeds give the mutations well-formed files to
// start from, some made by ImageMagick and some built in memory.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzpictures::LoadOnce(data, size, FTYPE_BMP);
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    fuzzpictures::AddMagickSeeds(seeds, {
                                            "-type bilevel BMP3:%s.bmp",
                                            "-colors 12 -type palette -compress none BMP3:%s.bmp",
                                            "-colors 200 -type palette -compress none %s.bmp",
                                            "-alpha off -define bmp:subtype=RGB565 %s.bmp",
                                            "-alpha off -type truecolor BMP3:%s.bmp",
                                            "-type truecolormatte %s.bmp",
                                        });
    // An odd width makes rows need padding to four bytes: nine 4-bit pixels take 5 bytes, padded
    // to 8.
    const int32_t w = 9, h = 5;
    std::string indices, bytes;
    for (int32_t i = 0; i < w * h * 4; ++i) bytes += static_cast<char>(i * 37);
    // Kept below 16, so each index has an entry in the palette.
    for (int32_t i = 0; i < w * h; ++i) indices += static_cast<char>(i % 16);
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 16; ++i) palette.push_back(i * 0x0F0E0D);
    gamedata::BmpOptions p4;
    p4.bits = 4;
    p4.palette = palette;
    gamedata::BmpOptions p8v4 = p4;
    p8v4.bits = 8;
    p8v4.infoSize = 108;
    // The header declares 12 colours while the indices run up to 15, so some pixels point past the
    // declared count.
    p8v4.coloursUsed = 12;
    gamedata::BmpOptions fields;
    fields.bits = 16;
    fields.compression = 3;
    // Five bits of red, six of green and five of blue, read through the masks that compression 3
    // announces.
    fields.masks = {0xF800, 0x07E0, 0x001F};
    gamedata::BmpOptions b32;
    b32.bits = 32;
    seeds.push_back(gamedata::BuildBmp(w, h, indices, p4));
    seeds.push_back(gamedata::BuildBmp(w, h, indices, p8v4));
    seeds.push_back(gamedata::BuildBmp(w, h, bytes, fields));
    seeds.push_back(gamedata::BuildBmp(w, h, bytes, b32));
}
