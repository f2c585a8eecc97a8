// The GIF writer for fixtures and the demo: a logical screen with its colour table, images
// (placed anywhere, interlaced or not, with local tables, any minimum code size) encoded by
// a plain LZW encoder, graphic control, comment, application and any other extensions, and
// the trailer. Tests also hand it exact LZW code sequences, packed with the decoder's
// code-width rule, to reach broken and unusual data no encoder writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

struct GifControl {
    int disposal = 0;
    bool transparent = false;
    uint16_t delay = 0;
    uint8_t transparentIndex = 0;
};

struct GifLzwOptions {
    // When the table is full, go on with 12-bit codes and no new entries instead of a clear.
    bool deferredClear = false;
    // Leave the end code out.
    bool noEndCode = false;
};

struct GifImage {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    std::string indices;    // width x height palette indices, rows top-down
    std::string localTable; // R, G, B triples (2, 4, ... 256 of them); empty: none
    bool interlaced = false;
    uint8_t minCodeSize = 8;
    GifLzwOptions lzw;
    std::vector<uint16_t> codes; // when given: these codes instead of the encoding
    size_t blockBytes = 255;     // data sub-block size
};

// The LZW codes of `indices` (a clear code first, an end code last).
std::vector<uint16_t> GifLzwCodes(const std::string& indices, int minCodeSize, const GifLzwOptions& options = {});
// Codes as bytes, least significant bit first, each as wide as a decoder reads it.
std::string PackGifCodes(const std::vector<uint16_t>& codes, int minCodeSize);
// Data in sub-blocks of up to `blockBytes` bytes, then the zero-length terminator.
std::string GifSubBlocks(const std::string& data, size_t blockBytes = 255);

class GifWriter {
public:
    // `globalTable`: R, G, B triples (a power of two of them, 2..256), empty for none.
    GifWriter(uint16_t width, uint16_t height, const std::string& globalTable = {});
    GifWriter& Control(const GifControl& control);
    GifWriter& Comment(const std::string& text);
    // An application extension: the 11-byte name and code, then its data sub-blocks.
    GifWriter& Application(const std::string& nameAndCode, const std::vector<std::string>& blocks);
    // The looping block animated GIFs carry ("NETSCAPE2.0").
    GifWriter& Loop(uint16_t count);
    // Any extension: its label and sub-blocks.
    GifWriter& Extension(uint8_t label, const std::vector<std::string>& blocks);
    GifWriter& Image(const GifImage& image);
    // Bytes as they are (broken files).
    GifWriter& Raw(const std::string& bytes);
    // The file, with the trailer unless told otherwise.
    std::string Finish(bool trailer = true) const;

private:
    std::string out_;
};

} // namespace gamedata
