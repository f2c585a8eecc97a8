// Code page 932 string walking, path helpers, CRC-32 and MurmurHash2.
#include "foundation/str.h"

#include <zlib.h>

#include <cstring>

// Edits and compares code page 932 text and computes the checksums behind pack and tree lookups.
// The in-place editors and Str_FileNamePart advance by Str_CharLen, so a second byte that looks
// like a letter or a backslash is left alone, while the two comparisons go byte by byte.
void Str_LowerPath(char* text)
{
    for (char* p = text; *p; p += Str_CharLen(p)) {
        if (Str_CharLen(p) == 1 && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
}

void Str_ReplaceChar(char* text, char from, char to)
{
    for (char* p = text; *p; p += Str_CharLen(p)) {
        if (Str_CharLen(p) == 1 && *p == from) *p = to;
    }
}

// A-Z to a-z; every other byte, the bytes of a double-byte character included, stays.
static char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int Str_EndsWithNoCase(const char* text, const char* suffix)
{
    size_t n = std::strlen(text), m = std::strlen(suffix);
    // Without this test n - m would wrap around. An empty suffix passes and matches any text.
    if (m > n) return 0;
    const char* t = text + (n - m);
    for (size_t i = 0; i < m; ++i)
        if (LowerAscii(t[i]) != LowerAscii(suffix[i])) return 0;
    return 1;
}

bool Str_EqualNoCase(const char* a, const char* b)
{
    // A NUL equals only a NUL, so the shorter text stops the loop at its end.
    for (; LowerAscii(*a) == LowerAscii(*b); ++a, ++b)
        if (*a == '\0') return true;
    return false;
}

int Str_FileNamePart(char* out, const char* path)
{
    // A path with no separator is copied whole.
    const char* start = path;
    for (const char* p = path; *p; p += Str_CharLen(p)) {
        if (Str_CharLen(p) == 1 && (*p == '\\' || *p == '/')) start = p + 1;
    }
    std::strcpy(out, start);
    return *start ? 1 : 0;
}

uint32_t Str_Crc32(const void* bytes, size_t length)
{
    // zlib's is the same checksum, several times faster than a byte table.
    return static_cast<uint32_t>(crc32_z(0, static_cast<const Bytef*>(bytes), length));
}

uint32_t Str_MurmurHash2(const void* bytes, size_t length, uint32_t seed)
{
    constexpr uint32_t m = 0x5BD1E995u;
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    while (length >= 4) {
        uint32_t k = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h *= m;
        h ^= k;
        p += 4;
        length -= 4;
    }
    // The 1 to 3 bytes left over are folded in with one multiply, and a length divisible by 4
    // skips this. Seven bytes make one word and a tail of three.
    switch (length) {
    case 3: h ^= static_cast<uint32_t>(p[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<uint32_t>(p[1]) << 8; [[fallthrough]];
    case 1: h ^= p[0]; h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}
