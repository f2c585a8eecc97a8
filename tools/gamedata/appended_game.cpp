// Appended games, Windows executables with the build-size resource and preview pictures (see
// appended_game.h).
#include "tools/gamedata/appended_game.h"

#include "tools/gamedata/bytes.h"

#include <algorithm>

namespace gamedata {

std::string AppendGame(const std::string& executable, const std::string& pack, const AppendOptions& options)
{
    ByteWriter w;
    w.Bytes(executable);
    w.Bytes(options.magic ? "KVER" : "XXXX", 4);
    const uint32_t offset = static_cast<uint32_t>(16 + options.preview.size() + options.packageGap);
    w.U32(options.packageValue >= 0 ? static_cast<uint32_t>(options.packageValue) : offset);
    w.U32(options.previewSize >= 0 ? static_cast<uint32_t>(options.previewSize)
                                   : static_cast<uint32_t>(options.preview.size()));
    w.U32(0);
    w.Bytes(options.preview);
    w.Zeros(options.packageGap);
    w.Bytes(pack);
    return w.Take();
}

namespace {

// A Windows executable of one resource section holding one resource: of the named type
// `typeName` (or, when empty, of the numbered type `typeId`), name `nameId`, language
// `language`, with `data` as its bytes. The file is 0x400 bytes or as much more as the data
// needs.
std::string WindowsResourceFile(const std::string& typeName, uint32_t typeId, uint32_t nameId, uint32_t language,
                                const std::string& data)
{
    constexpr uint32_t PE_AT = 0x40, SECTION_RVA = 0x1000, SECTION_FILE = 0x200, MIN_FILE_SIZE = 0x400;
    const uint32_t nameBytes = typeName.empty() ? 0 : static_cast<uint32_t>(2 + 2 * typeName.size());
    const uint32_t dataAt = (0x58 + nameBytes + 3) / 4 * 4;
    const uint32_t sectionBytes = dataAt + static_cast<uint32_t>(data.size());
    const uint32_t fileSize = std::max(MIN_FILE_SIZE, (SECTION_FILE + sectionBytes + 0x1ff) / 0x200 * 0x200);
    ByteWriter w;
    w.Bytes("MZ", 2);
    w.Zeros(PE_AT - 6);
    w.U32(PE_AT);
    // COFF header: i386, one section, a PE32 optional header of 224 bytes.
    w.Bytes("PE\0\0", 4);
    w.U16(0x14c);
    w.U16(1);
    w.Zeros(12);
    w.U16(224);
    w.U16(0x102);
    w.U16(0x10b);
    w.Zeros(90);
    w.U32(16); // data directories
    for (int i = 0; i < 16; ++i) {
        w.U32(i == 2 ? SECTION_RVA : 0);
        w.U32(i == 2 ? sectionBytes : 0);
    }
    w.Bytes(".rsrc\0\0\0", 8);
    w.U32(sectionBytes);
    w.U32(SECTION_RVA);
    w.U32(fileSize - SECTION_FILE);
    w.U32(SECTION_FILE);
    w.Zeros(16);
    w.Zeros(SECTION_FILE - w.Size());
    // Type directory (one entry), name directory, language directory, the data entry.
    auto directory = [&](uint16_t named, uint16_t ids, uint32_t name, uint32_t entry) {
        w.Zeros(12);
        w.U16(named);
        w.U16(ids);
        w.U32(name);
        w.U32(entry);
    };
    if (typeName.empty())
        directory(0, 1, typeId, 0x80000018u);
    else
        directory(1, 0, 0x80000058u, 0x80000018u);
    directory(0, 1, nameId, 0x80000030u);
    directory(0, 1, language, 0x48);
    w.U32(SECTION_RVA + dataAt); // data entry: the value's address and size
    w.U32(static_cast<uint32_t>(data.size()));
    w.Zeros(8);
    if (!typeName.empty()) {
        w.U16(static_cast<uint16_t>(typeName.size()));
        for (char c : typeName) w.U16(static_cast<uint16_t>(c));
    }
    w.Zeros(SECTION_FILE + dataAt - w.Size());
    w.Bytes(data);
    w.Zeros(fileSize - w.Size());
    return w.Take();
}

} // namespace

std::string WindowsExecutable(uint32_t buildSize, bool withResource)
{
    constexpr uint32_t FILE_SIZE = 0x400;
    ByteWriter value;
    value.U32(buildSize ? buildSize : FILE_SIZE);
    return withResource ? WindowsResourceFile("KV_RES", 0, 201, 1041, value.Take())
                        : WindowsResourceFile("", 10, 201, 1041, value.Take());
}

std::string WindowsVersionedFile(uint32_t versionHigh, uint32_t versionLow, bool withSignature)
{
    ByteWriter block;
    constexpr uint16_t FIXED_BYTES = 52;
    block.U16(0); // the block's length, patched below
    block.U16(FIXED_BYTES);
    block.U16(0); // binary
    for (char c : std::string("VS_VERSION_INFO")) block.U16(static_cast<uint16_t>(c));
    block.U16(0);
    block.Zeros(2); // to 32 bits
    block.U32(withSignature ? 0xFEEF04BDu : 0u);
    block.U32(0x00010000u); // structure version 1.0
    block.U32(versionHigh);
    block.U32(versionLow);
    block.U32(versionHigh); // product version
    block.U32(versionLow);
    block.U32(0x3f); // flags mask
    block.U32(0);    // flags
    block.U32(0x40004); // NT, 32-bit Windows
    block.U32(2);       // a library
    block.Zeros(12);    // subtype, date
    std::string bytes = block.Take();
    bytes[0] = static_cast<char>(bytes.size() & 0xff);
    bytes[1] = static_cast<char>(bytes.size() >> 8);
    return WindowsResourceFile("", 16, 1, 1033, bytes);
}

std::string PreviewBmp(int width, int height, const std::string& rgb)
{
    const uint32_t row = static_cast<uint32_t>(width) * 3, pixels = row * static_cast<uint32_t>(height);
    ByteWriter w;
    w.Bytes("BM", 2);
    w.U32(54 + pixels);
    w.U32(0);
    w.U32(54);
    w.U32(40);
    w.U32(static_cast<uint32_t>(width));
    w.U32(static_cast<uint32_t>(height));
    w.U16(1);
    w.U16(24);
    w.Zeros(24);
    for (int y = height - 1; y >= 0; --y)
        for (uint32_t x = 0; x < row; x += 3) {
            const size_t at = static_cast<size_t>(y) * row + x;
            w.U8(static_cast<uint8_t>(rgb[at + 2]));
            w.U8(static_cast<uint8_t>(rgb[at + 1]));
            w.U8(static_cast<uint8_t>(rgb[at]));
        }
    return w.Take();
}

} // namespace gamedata
