// Code page 932 width and case tables, checked against an independent expectation: every
// double-byte character is decoded by iconv and the Unicode width and case rules are applied
// to its code point (full-width forms U+FF01..U+FF5E are ASCII + 0xFEE0, the ideographic
// space is U+3000, Greek and Cyrillic capitals lie 0x20 below their small letters), then
// encoded again. Also the character walks with half-width katakana and a lone lead byte.
#include "platform/text_codec.h"
#include "vm/cp932_fold.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// The one code point of a UTF-8 text, or 0 when it holds more or fewer.
char32_t OneCodePoint(const std::string& utf8)
{
    if (utf8.empty()) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = s[0] < 0x80 ? 1 : s[0] < 0xE0 ? 2 : s[0] < 0xF0 ? 3 : 4;
    if (utf8.size() != n) return 0;
    char32_t c = n == 1 ? s[0] : n == 2 ? s[0] & 0x1F : n == 3 ? s[0] & 0x0F : s[0] & 0x07;
    for (size_t k = 1; k < n; ++k) c = c << 6 | (s[k] & 0x3F);
    return c;
}

std::string Utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string Bytes(uint16_t code)
{
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

uint16_t Code(const std::string& cp932)
{
    return cp932.size() == 2
               ? static_cast<uint16_t>(static_cast<uint8_t>(cp932[0]) << 8 | static_cast<uint8_t>(cp932[1]))
               : 0;
}

// Every valid double-byte code of code page 932 with its code point (0 when iconv has none).
std::map<uint16_t, char32_t> DoubleByteCharacters()
{
    std::map<uint16_t, char32_t> all;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
            all[code] = OneCodePoint(Plat_Cp932ToUtf8(Bytes(code)));
        }
    }
    return all;
}

// The half-width katakana U+FF61..U+FF9F and the full-width characters they become, in
// UTF-8, independent of the engine's table.
const char8_t* const HALF_KANA = u8"｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ";
const char8_t* const FULL_KANA = u8"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテト"
                                 u8"ナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";

// Code point -> the single byte of its half-width form, from the rules above.
std::map<char32_t, uint8_t> HalfWidthByCodePoint()
{
    std::map<char32_t, uint8_t> half;
    for (char32_t c = 0xFF01; c <= 0xFF5E; ++c) half[c] = static_cast<uint8_t>(c - 0xFEE0);
    half[0x3000] = 0x20;
    // Where the table follows what a code page 932 reader sees rather than Unicode: 0x5C is
    // the yen sign, and the apostrophe and quotation mark become ’ and ”.
    half[0x2019] = 0x27;
    half[0x201D] = 0x22;
    half[0xFFE5] = 0x5C;
    const std::string halfKana = Plat_Utf8ToCp932(reinterpret_cast<const char*>(HALF_KANA));
    const std::string fullKana = Plat_Utf8ToCp932(reinterpret_cast<const char*>(FULL_KANA));
    EXPECT_EQ(halfKana.size(), 63u);
    EXPECT_EQ(fullKana.size(), 126u);
    for (size_t k = 0; k < 63 && 2 * k + 1 < fullKana.size(); ++k)
        half[OneCodePoint(Plat_Cp932ToUtf8(fullKana.substr(2 * k, 2)))] = static_cast<uint8_t>(halfKana[k]);
    return half;
}

TEST(Cp932FoldTest, HalfWidthOfEveryDoubleByteCharacter)
{
    const auto half = HalfWidthByCodePoint();
    int converted = 0;
    for (const auto& [code, c] : DoubleByteCharacters()) {
        auto it = half.find(c);
        const uint8_t expected = it == half.end() ? 0 : it->second;
        EXPECT_EQ(Cp932_HalfWidthOf(code), expected) << std::hex << code;
        converted += expected != 0;
    }
    // 95 ASCII forms and 63 katakana, plus ＼ and ＇＂ twice over.
    EXPECT_EQ(converted, 95 + 63 + 5);
}

TEST(Cp932FoldTest, FullWidthOfEverySingleByte)
{
    const auto half = HalfWidthByCodePoint();
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const uint16_t full = Cp932_FullWidthOf(static_cast<uint8_t>(b));
        if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) {
            ASSERT_NE(full, 0);
            // Back to the same byte, through the Unicode rules.
            const char32_t c = OneCodePoint(Plat_Cp932ToUtf8(Bytes(full)));
            ASSERT_TRUE(half.count(c));
            EXPECT_EQ(half.at(c), b);
            EXPECT_EQ(Cp932_HalfWidthOf(full), b);
        } else {
            EXPECT_EQ(full, 0);
        }
    }
    // Where Unicode alone would choose otherwise, and a few rows checked by hand.
    const struct {
        uint8_t byte;
        uint16_t full;
    } rows[] = {
        {' ', 0x8140},  {'\'', 0x8166}, {'"', 0x8168},  {'\\', 0x818F}, {'~', 0x8160},  {'-', 0x817C},
        {'A', 0x8260},  {'z', 0x829A},  {'0', 0x824F},  {0xB6, 0x834A}, {0xDE, 0x814A}, {0xDF, 0x814B},
        {0xA1, 0x8142}, {0xA6, 0x8392}, {0xB0, 0x815B}, {0xDD, 0x8393},
    };
    for (const auto& row : rows) EXPECT_EQ(Cp932_FullWidthOf(row.byte), row.full) << int(row.byte);
}

TEST(Cp932FoldTest, CaseOfEveryDoubleByteCharacter)
{
    auto upper = [](char32_t c) -> char32_t {
        if ((c >= 0xFF41 && c <= 0xFF5A) || (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) ||
            (c >= 0x0430 && c <= 0x044F))
            return c - 0x20;
        return c == 0x0451 ? 0x0401 : c;
    };
    auto lower = [](char32_t c) -> char32_t {
        if ((c >= 0xFF21 && c <= 0xFF3A) || (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) ||
            (c >= 0x0410 && c <= 0x042F))
            return c + 0x20;
        return c == 0x0401 ? 0x0451 : c;
    };
    int uppered = 0, lowered = 0;
    for (const auto& [code, c] : DoubleByteCharacters()) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        const uint16_t up = c && upper(c) != c ? Code(Plat_Utf8ToCp932(Utf8(upper(c)))) : code;
        const uint16_t low = c && lower(c) != c ? Code(Plat_Utf8ToCp932(Utf8(lower(c)))) : code;
        EXPECT_EQ(Cp932_CaseOf(code, CP932_UPPER), up);
        EXPECT_EQ(Cp932_CaseOf(code, CP932_LOWER), low);
        uppered += up != code;
        lowered += low != code;
    }
    EXPECT_EQ(uppered, 26 + 24 + 33);
    EXPECT_EQ(lowered, 26 + 24 + 33);
}

TEST(Cp932FoldTest, TextConversions)
{
    const struct {
        const char* text;
        Cp932Case how;
        const char* expected;
    } cases[] = {
        {"abcXYZあａ", CP932_UPPER_ASCII, "ABCXYZあａ"},
        {"abcXYZあＡ", CP932_LOWER_ASCII, "abcxyzあＡ"},
        {"aａαаё漢", CP932_UPPER, "AＡΑАЁ漢"},
        {"AＺΩЯЁ漢", CP932_LOWER, "aｚωяё漢"},
        // The trail byte of Ｂ (0x82 0x61) is the letter a: it is part of the character.
        {"Ｂb", CP932_UPPER_ASCII, "ＢB"},
        // Half-width katakana are single characters: the letter after one is a letter.
        {"ｱaｲ", CP932_UPPER, "ｱAｲ"},
        // A lead byte at the end stands alone; the walk stops at the NUL.
        {"a\x82", CP932_UPPER, "A\x82"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        Cp932_ChangeCase(text.data(), c.how);
        EXPECT_EQ(text, c.expected) << c.text;
    }

    char out[64];
    const struct {
        const char* text;
        const char* full;
        const char* half;
    } widths[] = {
        {"Ab1 ｶﾞ\\", "Ａｂ１　カ゛￥", "Ab1 ｶﾞ\\"},
        {"漢字とガ", "漢字とガ", "漢字とガ"}, // ガ has no single-byte form
        {"ＡＢ　！～", "ＡＢ　！～", "AB !~"},
        {"x\x82", "ｘ\x82", "x\x82"},
        {"\x7F\x80\xA0\xFD", "\x7F\x80\xA0\xFD", "\x7F\x80\xA0\xFD"},
    };
    for (const auto& w : widths) {
        EXPECT_EQ(Cp932_ToFullWidth(out, sizeof out, w.text), std::strlen(w.full));
        EXPECT_STREQ(out, w.full) << w.text;
        EXPECT_EQ(Cp932_ToHalfWidth(out, sizeof out, w.text), std::strlen(w.half));
        EXPECT_STREQ(out, w.half) << w.text;
    }

    // Every single byte with a full-width form, there and back.
    std::string all;
    for (int b = 0x20; b <= 0xDF; ++b)
        if (b <= 0x7E || b >= 0xA1) all += static_cast<char>(b);
    char full[512], back[512];
    Cp932_ToFullWidth(full, sizeof full, all.c_str());
    EXPECT_EQ(std::strlen(full), 2 * all.size());
    Cp932_ToHalfWidth(back, sizeof back, full);
    EXPECT_EQ(back, all);

    // A result that does not fit ends before the character that would not.
    EXPECT_EQ(Cp932_ToFullWidth(out, 6, "abc"), 4u);
    EXPECT_STREQ(out, "ａｂ");
    EXPECT_EQ(Cp932_ToHalfWidth(out, 3, "ＡあＢ"), 1u);
    EXPECT_STREQ(out, "A");
}

TEST(Cp932FoldTest, CharacterWalks)
{
    const struct {
        const char* text;
        size_t chars;
    } counts[] = {
        {"", 0}, {"aあb", 3}, {"ｱｲｳ", 3}, {"ｶﾞ", 2}, {"あ\x82", 2}, {"\x82", 1}, {"\xA0\xFD\xFE", 3},
    };
    for (const auto& c : counts) EXPECT_EQ(Cp932_CountChars(c.text), c.chars) << c.text;

    EXPECT_EQ(Cp932_FitLength("あいう", 6, 5), 4u);
    EXPECT_EQ(Cp932_FitLength("aあ", 3, 2), 1u);
    EXPECT_EQ(Cp932_FitLength("ｱｲｳ", 3, 2), 2u);
    EXPECT_EQ(Cp932_FitLength("ab\x82", 3, 3), 3u);
    EXPECT_EQ(Cp932_FitLength("abc\x82", 4, 3), 3u);
}

} // namespace
