// The script body writer: the file layout byte for byte against an independent reading of
// the format, and the branch targets and labels ScriptWriter resolves.
#include "foundation/str.h"
#include "include/scramble_keys.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/script_body.h"

#include <gtest/gtest.h>

using namespace gamedata;

namespace {

// Checks the writing side of compiled scripts from both ends. The first test packs hand-made
// instructions with ScriptBodyFile, then unscrambles the bytes itself with the same key, so an
// error in the layout cannot hide behind a matching reader. The last one drives ScriptWriter
// through a nested script and inspects the instruction list, then the labels, and finally the game
// that AddTo extends. Jump targets are instruction indices, so the numbers beside the script lines
// are what the expectations refer to.
TEST(ScriptBodyFile, HeaderRegionsAndScrambling)
{
    const std::array<uint8_t, 4> key = {0x11, 0x22, 0x33, 0x44};
    const std::vector<BodyInstruction> code = {
        {54, 0, {{0, 1, 3, "abc"}, {1, 2, 0, "de"}}, 10},
        {45, 7, {{2, 0, 0, "", 0x1234}}, 11},
        {14, 0, {}, 12},
    };
    const std::string file = ScriptBodyFile(code, key);
    // A 32-byte header, 3 instructions of 4 bytes, 3 argument records of 12, 5 expression bytes
    // ("abc" and "de" end to end) and 3 line numbers of 4.
    ASSERT_EQ(file.size(), 32u + 12 + 36 + 5 + 12);
    EXPECT_EQ(file.substr(0, 8), std::string(8, '\0'));
    EXPECT_EQ(LoadU32(file, 8), 3u);
    EXPECT_EQ(LoadU32(file, 12), 12u);
    EXPECT_EQ(LoadU32(file, 16), 36u);
    EXPECT_EQ(LoadU32(file, 20), 5u);
    EXPECT_EQ(LoadU32(file, 24), 12u);
    EXPECT_EQ(LoadU32(file, 28), 0u);
    // Each region restarts the key at its own first byte.
    auto plain = [&](size_t start, size_t size) {
        std::string bytes = file.substr(start, size);
        // The index counts from the region's start. The first three regions start at multiples of
        // 4, so only the line numbers at 85 would come out wrong if the key ran on (85 % 4 is 1).
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % 4]);
        return bytes;
    };
    // Code, argument count, then the operand in two bytes: 54 with 2 arguments is 36 02 00 00.
    EXPECT_EQ(plain(32, 12), std::string("\x36\x02\x00\x00\x2D\x01\x07\x00\x0E\x00\x00\x00", 12));
    const std::string args = plain(44, 36);
    EXPECT_EQ(args.substr(0, 12), std::string("\x00\x00\x01\x03\x03\x00\x00\x00\x00\x00\x00\x00", 12));
    // Parameter 1, type 2, operator 0, length 2, and offset 3, because "abc" lies before it.
    EXPECT_EQ(args.substr(12, 12), std::string("\x01\x00\x02\x00\x02\x00\x00\x00\x03\x00\x00\x00", 12));
    // With a jump target the length field holds 0x1234 and the offset is 5, the end of the
    // expressions.
    EXPECT_EQ(args.substr(24, 12), std::string("\x02\x00\x00\x00\x34\x12\x00\x00\x05\x00\x00\x00", 12));
    EXPECT_EQ(plain(80, 5), "abcde");
    EXPECT_EQ(plain(85, 12), std::string("\x0A\0\0\0\x0B\0\0\0\x0C\0\0\0", 12));
}

TEST(ScriptBodyFile, TheKeyIsTheCrcOfTheKeyText)
{
    // The terminating zero of the text is not hashed.
    const uint32_t crc = Str_Crc32(kScriptKeyText, sizeof kScriptKeyText - 1);
    const std::array<uint8_t, 4> key = ScriptKey();
    // The first key byte is the top byte of the CRC. It is widened before the shift because 24
    // places could reach the sign bit of an int.
    EXPECT_EQ(static_cast<uint32_t>(key[0]) << 24 | key[1] << 16 | key[2] << 8 | key[3], crc);
    EXPECT_EQ(BodyFileName(7), "kvbin\\kvt00007.kbn");
    EXPECT_EQ(BodyFileName(1234), "kvbin\\kvt01234.kbn");
}

TEST(ScriptWriter, BranchTargetsAndLabels)
{
    ScriptWriter w(3, {{"x", {1000, TYPE_INT}}, {"t", {1001, TYPE_STRING}}});
    w.Label("TOP");                                                     //
    w.If("x == 1");                                                     // 0
    w.Set("t", "=", "\"a\"");                                           // 1
    w.ElseIf("x == 2");                                                 // 2: 46, 3: 11
    w.Loop("3");                                                        // 4
    w.Label("IN");                                                      //
    w.Break();                                                          // 5
    w.EndLoop();                                                        // 6
    w.Else();                                                           // 7: 46, 8: 11
    // The parameter is the type's base plus the value's position in the whole call: 1 + 0, 17 + 1
    // and 33 + 2.
    w.Call("TOP", {IntValue("1"), RealValue("2.5"), StringValue("t")}); // 9
    w.EndIf();                                                          // 10
    w.Return({NoValue(), IntValue("x")});                               // 11
    const auto& code = w.Instructions();
    ASSERT_EQ(code.size(), 12u);
    std::vector<int> codes;
    for (const auto& in : code) codes.push_back(in.code);
    EXPECT_EQ(codes, (std::vector<int>{45, 54, 46, 11, 56, 57, 59, 46, 11, 44, 49, 77}));
    // The target is the 11 of the ElseIf pair, not the 46 at index 2 that precedes it.
    EXPECT_EQ(code[0].args[1].target, 3);  // next branch
    EXPECT_EQ(code[0].args[2].target, 10); // block end
    EXPECT_EQ(code[3].args[1].target, 8);
    EXPECT_TRUE(code[8].args.empty()); // a plain else
    EXPECT_EQ(code[4].args[1].target, 6);
    // The assignment names its target by reference, with the operator and the target's type.
    EXPECT_EQ(code[1].args[0].expr, ExprCode().Ref(1001).Bytes());
    EXPECT_EQ(code[1].args[0].type, EVAL_STRING);
    // Call: the label as a string, values by type at p1.., p17.., p33..; their count.
    EXPECT_EQ(code[9].operand, 3);
    std::vector<int> params;
    for (const auto& a : code[9].args) params.push_back(a.param);
    EXPECT_EQ(params, (std::vector<int>{0, 1, 18, 35}));
    EXPECT_EQ(code[9].args[0].expr, ExprCode().Str("TOP").Bytes());
    // Return: values from p0; a gap writes no record but counts.
    EXPECT_EQ(code[11].operand, 2);
    ASSERT_EQ(code[11].args.size(), 1u);
    EXPECT_EQ(code[11].args[0].param, 1);
    // The label placed before the If takes no line number.
    EXPECT_EQ(code[0].line, 1u);
    EXPECT_EQ(code[11].line, 12u);

    ASSERT_EQ(w.Labels().size(), 2u);
    EXPECT_EQ(w.Labels()[0].name, "TOP");
    EXPECT_EQ(w.Labels()[0].pc, 0u);
    EXPECT_EQ(w.Labels()[1].name, "IN");
    EXPECT_EQ(w.Labels()[1].pc, 5u);
    EXPECT_EQ(w.Labels()[1].script, 3);
    // The If counts as a block and the loop is counted apart, so both depths are 1. The ElseIf
    // adds no level.
    EXPECT_EQ(w.Labels()[1].blockDepth, 1);
    EXPECT_EQ(w.Labels()[1].loopDepth, 1);

    CompiledGame game;
    w.AddTo(game, "three.txt");
    EXPECT_EQ(game.scripts.back().number, 3u);
    EXPECT_EQ(game.scripts.back().name, "three.txt");
    EXPECT_EQ(game.labels.size(), 3u); // the default start label stays: this script has none
    EXPECT_EQ(game.Files().back().first, "kvbin\\kvt00003.kbn");
    EXPECT_EQ(game.Files().back().second, w.Body());
}

} // namespace
