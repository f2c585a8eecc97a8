// Building blocks every game-data writer shares: a little-endian byte builder and whole-
// file output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace gamedata {

// Appends little-endian values to a growing byte string; patches fields written earlier.
class ByteWriter {
public:
    void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void Bytes(const void* data, size_t n) { out_.append(static_cast<const char*>(data), n); }
    void Bytes(const std::string& data) { out_ += data; }
    void Zeros(size_t n) { out_.append(n, '\0'); }
    void PatchU32(size_t at, uint32_t v);
    void PatchU64(size_t at, uint64_t v);

    size_t Size() const { return out_.size(); }
    const std::string& Data() const { return out_; }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

// One zlib stream (RFC 1950) of `bytes` at `level`, as compress2 makes it.
std::string Deflate(const std::string& bytes, int level);

// Reads a little-endian value from a byte string (tests and tools inspecting what they wrote).
uint32_t LoadU32(const std::string& bytes, size_t at);

// Writes `bytes` to `path`, creating the folders on the way; false on any failure.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// The whole file, or false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes);

} // namespace gamedata
