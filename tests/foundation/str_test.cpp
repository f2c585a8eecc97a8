// Code page 932 walking, path helpers and the published hash and generator vectors.
#include "foundation/rand.h"
#include "foundation/scramble.h"
#include "foundation/str.h"
#include "include/scramble_keys.h"
#include "tests/foundation/crc_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

TEST(Str, PublishedChecksums)
{
    EXPECT_EQ(Str_Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Str_Crc32("", 0), 0u);
    struct { const char* text; uint32_t hash; } cases[] = {
        {"SYSTEM_START", 0x674E0092u},
        {"kvbin\\kvcfg.kbn", 0xC7F5164Cu},
        {"a", 0x92685F5Eu},
        {"", 0u},
    };
    for (auto& c : cases) EXPECT_EQ(Str_MurmurHash2(c.text, std::strlen(c.text)), c.hash) << c.text;
}

// The checksum takes whole words at a time on long inputs: every length around those steps,
// at every start alignment, and a long run, against the byte-at-a-time table.
TEST(Str, Crc32MatchesTheByteTable)
{
    std::mt19937 rng(15);
    std::string bytes(70000, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    for (size_t start = 0; start < 8; ++start)
        for (size_t length = 0; length <= 300; ++length)
            ASSERT_EQ(Str_Crc32(bytes.data() + start, length),
                      qvtest::ReferenceCrc32(bytes.data() + start, length))
                << start << " " << length;
    EXPECT_EQ(Str_Crc32(bytes.data(), bytes.size()), qvtest::ReferenceCrc32(bytes.data(), bytes.size()));
    EXPECT_EQ(Str_Crc32(nullptr, 0), 0u);
}

TEST(Rand, PublishedMt19937Sequence)
{
    Rand_Seed(5489);
    EXPECT_EQ(Rand_Next(), 3499211612u);
    EXPECT_EQ(Rand_Next(), 581869302u);
    EXPECT_EQ(Rand_Next(), 3890346734u);
    Rand_Seed(5489);
    uint32_t v = 0;
    for (int i = 0; i < 10000; ++i) v = Rand_Next();
    EXPECT_EQ(v, 4123659995u);
    Rand_Seed(1);
    EXPECT_EQ(Rand_Next(), 1791095845u);
}

TEST(Str, LowerPathSkipsDoubleByteCharacters)
{
    struct { std::string in, out; } cases[] = {
        {"ABC.PNG", "abc.png"},
        {"\x82\x60\x82\x61", "\x82\x60\x82\x61"}, // full-width A and B stay
        {"\xB1Z", "\xB1Z"},                     // half-width katakana swallows the next byte
        {"\x95\\A\\B", "\x95\\a\\b"},           // 0x5C as a second byte is not a separator
        {std::string("X\x81"), std::string("x\x81")}, // a trailing lead byte ends the text
    };
    for (auto& c : cases) {
        std::string s = c.in;
        Str_LowerPath(s.data());
        EXPECT_EQ(s, c.out);
    }
}

TEST(Str, ReplaceCharSkipsSecondBytes)
{
    std::string s = "a\\b\x95\\c";
    Str_ReplaceChar(s.data(), '\\', '/');
    EXPECT_EQ(s, "a/b\x95\\c");
}

TEST(Str, EndsWithNoCase)
{
    EXPECT_EQ(Str_EndsWithNoCase("x.PNG", ".png"), 1);
    EXPECT_EQ(Str_EndsWithNoCase("x.png", ".jpg"), 0);
    EXPECT_EQ(Str_EndsWithNoCase("png", ".png"), 0);
    EXPECT_EQ(Str_EndsWithNoCase("", ""), 1);
}

TEST(Str, EqualNoCaseFoldsOnlyAsciiLetters)
{
    struct Case {
        const char *a, *b;
        bool equal;
    };
    for (Case c : {Case{"/KVCFG", "/kvcfg", true}, Case{"", "", true}, Case{"abc", "abcd", false},
                   Case{"abcd", "abc", false}, Case{"[", "{", false}, Case{"@", "`", false},
                   // Bytes above 0x7F compare as they are: "\x82\x60" is a full-width A.
                   Case{"\x82\x60", "\x82\x81", false}, Case{"\xC1", "\xE1", false}})
        EXPECT_EQ(Str_EqualNoCase(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(Str, FileNamePart)
{
    char out[64];
    EXPECT_EQ(Str_FileNamePart(out, "a\\b/c.txt"), 1);
    EXPECT_STREQ(out, "c.txt");
    EXPECT_EQ(Str_FileNamePart(out, "dir\\"), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(Str_FileNamePart(out, "d\\\x95\\x"), 1); // the 0x5C after 0x95 is a second byte
    EXPECT_STREQ(out, "\x95\\x");
}

TEST(Scramble, NameLengthMapIsItsOwnInverseAndKeyComesFromTheText)
{
    File_InitScrambleTables();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(g_nameLengthMap[g_nameLengthMap[i]], i);
    EXPECT_EQ(g_nameLengthMap[1], 7);
    EXPECT_EQ(g_nameLengthMap[255], 120);
    EXPECT_EQ(g_nameLengthMap[3], 3);
    uint32_t crc = Str_Crc32(kScriptKeyText, 6);
    EXPECT_EQ(g_scriptKey[0], crc >> 24);
    EXPECT_EQ(g_scriptKey[3], crc & 0xFF);
}
