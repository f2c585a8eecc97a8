// Appended games, Windows executables with the build-size resource and preview pictures (see
// appended_game.h).
#include "tools/gamedata/appended_game.h"

#include "tools/gamedata/bytes.h"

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

std::string WindowsExecutable(uint32_t buildSize, bool withResource)
{
    constexpr uint32_t PE_AT = 0x40, SECTION_RVA = 0x1000, SECTION_FILE = 0x200, FILE_SIZE = 0x400;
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
    const size_t optional = w.Size();
    w.U16(0x10b);
    w.Zeros(90);
    w.U32(16); // data directories
    for (int i = 0; i < 16; ++i) {
        w.U32(i == 2 ? SECTION_RVA : 0);
        w.U32(i == 2 ? 0x6c : 0);
    }
    (void)optional;
    w.Bytes(".rsrc\0\0\0", 8);
    w.U32(0x6c);
    w.U32(SECTION_RVA);
    w.U32(FILE_SIZE - SECTION_FILE);
    w.U32(SECTION_FILE);
    w.Zeros(16);
    w.Zeros(SECTION_FILE - w.Size());
    // Type directory (one named entry), name directory (201), language directory (1041).
    auto directory = [&](uint16_t named, uint16_t ids, uint32_t name, uint32_t data) {
        w.Zeros(12);
        w.U16(named);
        w.U16(ids);
        w.U32(name);
        w.U32(data);
    };
    directory(withResource ? 1 : 0, withResource ? 0 : 1, withResource ? 0x80000058u : 10u, 0x80000018u);
    directory(0, 1, 201, 0x80000030u);
    directory(0, 1, 1041, 0x48);
    w.U32(SECTION_RVA + 0x68); // data entry: the value's address and size
    w.U32(4);
    w.Zeros(8);
    w.U16(6);
    for (char c : std::string("KV_RES")) w.U16(static_cast<uint16_t>(c));
    w.Zeros(2);
    w.U32(buildSize ? buildSize : FILE_SIZE);
    w.Zeros(FILE_SIZE - w.Size());
    return w.Take();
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
