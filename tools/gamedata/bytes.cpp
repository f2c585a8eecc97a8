// Little-endian byte building and whole-file input and output for the game-data writers.
#include "tools/gamedata/bytes.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace gamedata {

// Builds and reads little-endian integers, compresses with zlib, and moves whole files to and from
// strings. The wider writers split their value and pass the low half on first, so the result does
// not depend on the machine's byte order.
std::string Deflate(const std::string& bytes, int level)
{
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              bytes.size(), level);
    out.resize(size);
    return out;
}

void ByteWriter::U16(uint16_t v)
{
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U32(uint32_t v)
{
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
}

void ByteWriter::U64(uint64_t v)
{
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}

void ByteWriter::PatchU32(size_t at, uint32_t v)
{
    // Overwrites bytes already written and does not extend the buffer, so at + 4 must lie within
    // it.
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<char>(v >> (8 * i));
}

void ByteWriter::PatchU64(size_t at, uint64_t v)
{
    PatchU32(at, static_cast<uint32_t>(v));
    PatchU32(at + 4, static_cast<uint32_t>(v >> 32));
}

uint32_t LoadU32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    // Goes from the highest byte down: 34 12 00 00 gives 0x1234. The cast keeps bytes above 0x7f
    // from sign-extending.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the test brings out write errors that buffering would hide.
    return static_cast<bool>(out.flush());
}

bool ReadWholeFile(const std::string& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace gamedata
