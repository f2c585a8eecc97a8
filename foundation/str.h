// Code page 932 string walking, path helpers, CRC-32 and MurmurHash2.
// Texts are NUL-terminated code page 932 bytes. Walkers step over a double-byte character
// with g_leadByteTable, but never over a terminating NUL: a lead byte right before the NUL
// ends the text.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// 1 for every byte from 0x81 to 0xFE (the half-width katakana included: stored pack names
// were lower-cased with this very table), 0 elsewhere.
inline constexpr std::array<uint8_t, 256> g_leadByteTable = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0x81; b <= 0xFE; ++b) t[b] = 1;
    return t;
}();

// Bytes the character at `p` takes: 2 for a lead byte followed by a non-NUL byte, else 1.
// Never call it on the terminating NUL itself.
inline int Str_CharLen(const char* p)
{
    return (g_leadByteTable[static_cast<uint8_t>(p[0])] && p[1] != '\0') ? 2 : 1;
}

// Lower-cases A-Z in place; both bytes of a double-byte character stay as they are.
void Str_LowerPath(char* text);

// Replaces every single-byte `from` by `to` in place, skipping double-byte characters.
void Str_ReplaceChar(char* text, char from, char to);

// 1 when `text` ends with `suffix` ignoring ASCII case (byte-wise), else 0.
int Str_EndsWithNoCase(const char* text, const char* suffix);

// True when the two texts are equal ignoring ASCII case (byte-wise).
bool Str_EqualNoCase(const char* a, const char* b);

// Copies the part after the last "\" or "/" (double-byte aware) into `out` (which must hold
// at least strlen(path) + 1 bytes); 1, or 0 when the path ends with a separator (out empty).
int Str_FileNamePart(char* out, const char* path);

// The standard CRC-32 of zlib and PNG.
uint32_t Str_Crc32(const void* bytes, size_t length);

// MurmurHash2 as published (m = 0x5bd1e995, r = 24), all 32 bits.
uint32_t Str_MurmurHash2(const void* bytes, size_t length, uint32_t seed = 0);
