// Code page 932 text as the string commands see it: characters, width conversion between
// single-byte and double-byte forms, and case conversion, from tables of our own (iconv
// converts between code pages but folds neither width nor case).
//
// A character here is a real code page 932 lead byte (0x81-0x9F, 0xE0-0xFC) with the byte
// after it, or any other single byte: half-width katakana (0xA1-0xDF) are characters of
// their own, as a script author sees them. A lead byte right before the end of a text is a
// character by itself, so no walk ever passes the NUL. (Paths keep the foundation's wider
// lead table, with which stored pack names were made.)
#pragma once
#include <cstddef>
#include <cstdint>

inline bool Cp932_IsLead(uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Bytes of the character at `p` (not the terminating NUL): 2 for a lead byte followed by a
// byte other than NUL, else 1.
inline size_t Cp932_CharLen(const char* p)
{
    return (Cp932_IsLead(static_cast<uint8_t>(p[0])) && p[1] != '\0') ? 2 : 1;
}

// Characters in the NUL-terminated text.
size_t Cp932_CountChars(const char* text);

// The byte count of the longest run of whole characters from the start of the first
// `length` bytes of `text` that fits in `limit` bytes.
size_t Cp932_FitLength(const char* text, size_t length, size_t limit);

// The double-byte form of a single byte (0x8140 for a space, full-width Latin letters,
// digits and signs, full-width katakana and the voiced marks for half-width katakana, one
// to one), or 0 when it has none.
uint16_t Cp932_FullWidthOf(uint8_t byte);
// The single byte a double-byte character (lead byte << 8 | trail byte) stands for, or 0
// when it has no single-byte form (voiced katakana such as ガ among them: one character
// never becomes two).
uint8_t Cp932_HalfWidthOf(uint16_t code);

// Converts the NUL-terminated `text` into `out` (`capacity` bytes, the NUL included);
// a result that does not fit is cut at a character boundary. Returns the bytes written.
size_t Cp932_ToFullWidth(char* out, size_t capacity, const char* text);
size_t Cp932_ToHalfWidth(char* out, size_t capacity, const char* text);

enum Cp932Case : uint8_t {
    CP932_UPPER_ASCII, // a-z only
    CP932_LOWER_ASCII, // A-Z only
    CP932_UPPER,       // also full-width Latin, Greek and Cyrillic letters
    CP932_LOWER,
};
// The case counterpart of a double-byte character under CP932_UPPER or CP932_LOWER, or
// the code itself.
uint16_t Cp932_CaseOf(uint16_t code, Cp932Case how);
// Changes the case of the NUL-terminated text in place (lengths never change).
void Cp932_ChangeCase(char* text, Cp932Case how);
