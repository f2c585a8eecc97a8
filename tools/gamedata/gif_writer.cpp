// Writes GIF files: the screen descriptor and tables, extensions, images through a plain
// LZW encoder, and the trailer.
#include "tools/gamedata/gif_writer.h"

#include "tools/gamedata/bytes.h"

#include <algorithm>
#include <map>
#include <utility>

namespace gamedata {

namespace {

// Builds a GIF block by block: the GifWriter constructor starts out_ with the header, chained
// calls append to it, and Finish returns a copy. Image sends its pixels through InterlaceRows when
// asked, then GifLzwCodes, PackGifCodes and GifSubBlocks. Encoder and packer share no state: the
// packer works out code widths from the code sequence alone, as a decoder does. Blocks land in
// call order, so a Control meant for an image must be called before it.
constexpr int TABLE_ENTRIES = 4096;

// The packed byte's size field for a table of `bytes` bytes (3 per entry).
uint8_t TableSizeField(const std::string& table)
{
    // A field f stands for 2 << f entries, and sizes in between round up: 12 bytes (4 entries)
    // give 1, 15 bytes give 2.
    uint8_t field = 0;
    while ((size_t{2} << field) * 3 < table.size() && field < 7) ++field;
    return field;
}

// Rows in the order an interlaced file stores them.
std::string InterlaceRows(const std::string& indices, int width, int height)
{
    // Four passes cover each row once. With ten rows the order is 0, 8, then 4, then 2, 6, then 1,
    // 3, 5, 7, 9.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    std::string out;
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            out.append(indices, static_cast<size_t>(y) * width, static_cast<size_t>(width));
    return out;
}

} // namespace

// Greedy LZW: current is the code of the longest string matched so far, or -1 before the first
// index. With minCodeSize 2 the indices 1, 1, 1 give 4 (clear), 1, 6, 5 (end), where 6 is the new
// entry for the pair 1, 1. Index bits above minCodeSize are masked off.
std::vector<uint16_t> GifLzwCodes(const std::string& indices, int minCodeSize, const GifLzwOptions& options)
{
    const int clear = 1 << minCodeSize, end = clear + 1;
    std::vector<uint16_t> codes{static_cast<uint16_t>(clear)};
    std::map<std::pair<int, uint8_t>, int> table;
    int next = end + 1;
    int current = -1;
    for (char ch : indices) {
        const auto c = static_cast<uint8_t>(static_cast<uint8_t>(ch) & (clear - 1));
        if (current < 0) {
            current = c;
            continue;
        }
        auto found = table.find({current, c});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        codes.push_back(static_cast<uint16_t>(current));
        // Codes end at 4095, the largest that 12 bits hold. Once the table is full, a clear code
        // restarts it; with deferredClear it stays frozen and coding goes on with the entries it
        // has.
        if (next < TABLE_ENTRIES) {
            table[{current, c}] = next++;
        } else if (!options.deferredClear) {
            codes.push_back(static_cast<uint16_t>(clear));
            table.clear();
            next = end + 1;
        }
        // The index that broke the match is not yet coded, so it starts the next string, also
        // after a clear.
        current = c;
    }
    if (current >= 0) codes.push_back(static_cast<uint16_t>(current));
    if (!options.noEndCode) codes.push_back(static_cast<uint16_t>(end));
    return codes;
}

// Packs codes from the low bit up. After a clear with minCodeSize 2, running goes 6, 7, 8, 9; it
// passes the limit 8 on the third code, so the fourth is the first with 4 bits.
std::string PackGifCodes(const std::vector<uint16_t>& codes, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    int running = clear + 2, width = minCodeSize + 1, limit = 1 << width;
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (uint16_t code : codes) {
        // The mask keeps a code too large for the current width, possible with codes set by hand,
        // from spilling into the bits of the next one.
        buffer |= static_cast<uint32_t>(code & ((1 << width) - 1)) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<char>(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
        // The decoder's rule: every code read moves the running code on; past the limit the
        // codes grow a bit, up to 12; a clear code starts over.
        if (running < TABLE_ENTRIES + 1 && ++running > limit && width < 12) {
            limit <<= 1;
            ++width;
        }
        // The reset comes after the clear code has been packed, so that code still has the old
        // width.
        if (code == clear) {
            running = clear + 2;
            width = minCodeSize + 1;
            limit = 1 << width;
        }
    }
    // The last partial byte is filled up with zero bits.
    if (bits > 0) out.push_back(static_cast<char>(buffer & 0xFF));
    return out;
}

// blockBytes must be 1 to 255: the length is one byte, and 0 would never advance the loop. With
// 255, 600 bytes split into 255, 255 and 90. Empty data gives just the terminator.
std::string GifSubBlocks(const std::string& data, size_t blockBytes)
{
    std::string out;
    for (size_t at = 0; at < data.size(); at += blockBytes) {
        const size_t n = std::min(blockBytes, data.size() - at);
        out.push_back(static_cast<char>(n));
        out.append(data, at, n);
    }
    out.push_back('\0');
    return out;
}

GifWriter::GifWriter(uint16_t width, uint16_t height, const std::string& globalTable)
{
    ByteWriter w;
    w.Bytes("GIF89a", 6);
    w.U16(width);
    w.U16(height);
    // 0x80 says a global table follows and 0x70 gives the colour resolution; without a table the
    // whole byte is zero.
    w.U8(static_cast<uint8_t>(globalTable.empty() ? 0 : 0x80 | 0x70 | TableSizeField(globalTable)));
    w.U8(0); // background
    w.U8(0); // aspect
    w.Bytes(globalTable);
    out_ = w.Take();
}

GifWriter& GifWriter::Control(const GifControl& c)
{
    ByteWriter w;
    w.U8(0x21);
    w.U8(0xF9);
    w.U8(4);
    // Disposal sits in bits 2 to 4 and the transparency flag in bit 0, so disposal 2 with
    // transparency gives 9.
    w.U8(static_cast<uint8_t>((c.disposal & 7) << 2 | (c.transparent ? 1 : 0)));
    w.U16(c.delay);
    w.U8(c.transparentIndex);
    w.U8(0);
    out_ += w.Take();
    return *this;
}

GifWriter& GifWriter::Comment(const std::string& text)
{
    return Extension(0xFE, {text});
}

GifWriter& GifWriter::Application(const std::string& nameAndCode, const std::vector<std::string>& blocks)
{
    std::vector<std::string> all{nameAndCode};
    all.insert(all.end(), blocks.begin(), blocks.end());
    return Extension(0xFF, all);
}

GifWriter& GifWriter::Loop(uint16_t count)
{
    const std::string block = {'\x01', static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)};
    return Application("NETSCAPE2.0", {block});
}

// Blocks are not split, so each must hold 1 to 255 bytes: the length is one byte, and an empty
// block would read as the terminator.
GifWriter& GifWriter::Extension(uint8_t label, const std::vector<std::string>& blocks)
{
    out_.push_back('\x21');
    out_.push_back(static_cast<char>(label));
    for (const std::string& b : blocks) {
        out_.push_back(static_cast<char>(b.size()));
        out_ += b;
    }
    out_.push_back('\0');
    return *this;
}

GifWriter& GifWriter::Image(const GifImage& image)
{
    ByteWriter w;
    w.U8(0x2C);
    w.U16(image.left);
    w.U16(image.top);
    w.U16(image.width);
    w.U16(image.height);
    uint8_t packed = image.interlaced ? 0x40 : 0;
    if (!image.localTable.empty()) packed |= 0x80 | TableSizeField(image.localTable);
    w.U8(packed);
    w.Bytes(image.localTable);
    w.U8(image.minCodeSize);
    // Rows are reordered before coding because the LZW strings run across row ends in stored
    // order.
    const std::string stored =
        image.interlaced ? InterlaceRows(image.indices, image.width, image.height) : image.indices;
    // Codes given by the caller replace the encoder's result, so indices and lzw then have no
    // effect, but minCodeSize still sets the packing widths.
    const std::vector<uint16_t> codes =
        image.codes.empty() ? GifLzwCodes(stored, image.minCodeSize, image.lzw) : image.codes;
    w.Bytes(GifSubBlocks(PackGifCodes(codes, image.minCodeSize), image.blockBytes));
    out_ += w.Take();
    return *this;
}

GifWriter& GifWriter::Raw(const std::string& bytes)
{
    out_ += bytes;
    return *this;
}

// Leaves out_ unchanged, so more blocks can be added and Finish called again.
std::string GifWriter::Finish(bool trailer) const
{
    return trailer ? out_ + '\x3B' : out_;
}

} // namespace gamedata
