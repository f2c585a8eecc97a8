// Fuzzes the GIF reader and its LZW decompressor through the picture dispatch; seeds are
// ImageMagick's files (interlaced, transparent, animated) and the writer's files with
// placed and clipped images, extensions of many sub-blocks and a full code table.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/picture_seeds.h"
#include "tools/gamedata/gif_writer.h"

// Loads the input once as a GIF and makes no checks of its own. The writer's seeds all derive from
// one small base image: the interlaced and the large one are copies with some fields replaced, so
// a change to the base before the copies reaches both.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzpictures::LoadOnce(data, size, FTYPE_GIF);
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    fuzzpictures::AddMagickSeeds(seeds, {
                                            "-colors 64 %s.gif",
                                            "-colors 32 -interlace GIF %s.gif",
                                            "-channel A -threshold 50% +channel -colors 16 %s.gif",
                                            "-loop 0 -set comment seed \\( +clone -negate \\) -colors 16 %s.gif",
                                        });
    std::string table;
    // Sixteen three-byte colours, 48 bytes in all; entry 15 is 240, 240, 64.
    for (int i = 0; i < 16; ++i) table += {static_cast<char>(i * 16), static_cast<char>(255 - i), '\x40'};
    gamedata::GifImage image;
    image.left = 2;
    image.top = 1;
    image.width = 11;
    image.height = 7;
    for (int i = 0; i < 11 * 7; ++i) image.indices += static_cast<char>((i * 5 + i / 11) % 16);
    image.minCodeSize = 4;
    gamedata::GifImage interlaced = image;
    interlaced.interlaced = true;
    // 24 bytes keep the first 8 colours, the number 3 bits can index.
    interlaced.localTable = table.substr(0, 24);
    interlaced.minCodeSize = 3;
    gamedata::GifImage full = image;
    full.left = full.top = 0;
    full.width = 90;
    full.height = 60;
    full.indices.clear();
    // The mask keeps indices within the 16 colours: pixel 2 gives 15838 >> 3 = 1979, and 1979 & 15
    // = 11.
    for (int i = 0; i < 90 * 60; ++i) full.indices += static_cast<char>((i * 7919u) >> 3 & 15);
    full.lzw.deferredClear = true;
    gamedata::GifControl transparent;
    transparent.transparent = true;
    // The base image does use index 3: pixel 7 gives 35 % 16 = 3.
    transparent.transparentIndex = 3;
    // The image spans columns 2 to 12, one past the right edge of a screen 12 wide.
    seeds.push_back(gamedata::GifWriter(12, 9, table).Control(transparent).Image(image).Finish());
    seeds.push_back(gamedata::GifWriter(10, 10, table)
                        .Loop(0)
                        .Comment("seed")
                        .Extension(0x01, {std::string(12, '\x02'), "text"})
                        .Image(interlaced)
                        .Image(image)
                        .Finish());
    seeds.push_back(gamedata::GifWriter(90, 60, table).Image(full).Finish());
}
