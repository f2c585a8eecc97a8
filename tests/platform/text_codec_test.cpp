// Code page 932 <-> UTF-8 at the platform edge.
#include "platform/text_codec.h"

#include <gtest/gtest.h>

namespace {
std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}
} // namespace

TEST(TextCodec, ConvertsBothWays)
{
    // Every ASCII byte, NUL, "\\" and "~" among them, is itself in both encodings: alone (which
    // needs no converter) and beside a character that goes through the converter.
    std::string ascii;
    for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
    struct Case {
        std::string cp932;
        std::string utf8;
    } cases[] = {
        {"ファイルが\n存在しません。", U8(u8"ファイルが\n存在しません。")},
        {"\x95\x5C\\x", U8(u8"表\\x")}, // 0x5C inside a character, then a real backslash
        {"\xB1\xB2", U8(u8"ｱｲ")},       // half-width katakana are single bytes on disk
        {"\x81\x60", U8(u8"～")},
        {"abc", "abc"},
        {"", ""},
        {ascii, ascii},
        {ascii + "\x95\x5C" + ascii, ascii + U8(u8"表") + ascii},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Plat_Cp932ToUtf8(c.cp932), c.utf8);
        EXPECT_EQ(Plat_Utf8ToCp932(c.utf8), c.cp932);
    }
}

TEST(TextCodec, UnconvertibleCharactersBecomeQuestionMarks)
{
    // Outside the test macros: their stringised arguments must be code page 932 too.
    const std::string noCounterpart = U8(u8"G\u00E4me/\u20AC");
    EXPECT_EQ(Plat_Utf8ToCp932(noCounterpart), "G?me/?");
    EXPECT_EQ(Plat_Utf8ToCp932("a\xFF"
                               "b"),
              "a?b");
    EXPECT_EQ(Plat_Cp932ToUtf8("a\x82"), "a?"); // a lead byte cut off at the end
    EXPECT_EQ(Plat_Cp932ToUtf8("\x85\x40z"), "?z"); // an unassigned pair is one character
}
