// The CRC-32 of zlib and PNG computed the plain way, one byte at a time through a 256-word
// table: the independent reference the engine's checksum is compared with, in the tests for
// its results and in the benchmarks for its speed.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace qvtest {

inline uint32_t ReferenceCrc32(const void* bytes, size_t length)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace qvtest
