// The typed formatter: printf's output for well-typed calls, and no reads past what was
// passed for anything else.
#include "foundation/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

template <class... A> std::string Fmt(const char* format, const A&... args)
{
    char out[256];
    Str_Formatf(out, sizeof out, format, args...);
    return out;
}

} // namespace

TEST(Format, MatchesPrintfForWellTypedCalls)
{
    EXPECT_EQ(Fmt("%d|%5d|%-5d|%05d", 42, 42, 42, 42), "42|   42|42   |00042");
    EXPECT_EQ(Fmt("%x %X %o %u", 255, 255u, 8, 4000000000u), "ff FF 10 4000000000");
    EXPECT_EQ(Fmt("%x %u", -1, -1), "ffffffff 4294967295"); // a 32-bit int keeps its width
    EXPECT_EQ(Fmt("%I64d %I64x %lld", INT64_MIN, int64_t{-1}, int64_t{1} << 40),
              "-9223372036854775808 ffffffffffffffff 1099511627776");
    EXPECT_EQ(Fmt("%d", 3000000000u), "-1294967296");
    EXPECT_EQ(Fmt("%hd %hhu", 70000, 300), "4464 44");
    EXPECT_EQ(Fmt("%.2f %e %g", 3.14159, 1500.0, 0.0001), "3.14 1.500000e+03 0.0001");
    EXPECT_EQ(Fmt("[%s] [%6s] [%-6s] [%.2s]", "abc", "abc", "abc", "abc"), "[abc] [   abc] [abc   ] [ab]");
    EXPECT_EQ(Fmt("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(Fmt("%*d|%-*d|%.*s", 4, 7, 3, 7, 2, "xyz"), "   7|7  |xy");
    EXPECT_EQ(Fmt("100%%"), "100%");
    EXPECT_EQ(Fmt("X=%d, Y=%d", 9000, 16), "X=9000, Y=16");
}

TEST(Format, ReadsOnlyWhatWasPassed)
{
    EXPECT_EQ(Fmt("%s %d %s", "only"), "only %d %s");
    EXPECT_EQ(Fmt("%n %q %", 1), "%n %q %");
    EXPECT_EQ(Fmt("%s", 12), "12");
    EXPECT_EQ(Fmt("%d", "text"), "text");
    EXPECT_EQ(Fmt("%f", 2), "2.000000");
    EXPECT_EQ(Fmt("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(Fmt("%*d", 5), "%*d");              // the width takes the only argument: nothing to print
    EXPECT_EQ(Fmt("%99999999d", 1).size(), 255u); // clamped width, cut at the buffer
}

TEST(Format, CutsOnCharacterBoundaries)
{
    char out[6];
    EXPECT_EQ(Str_Formatf(out, sizeof out, "abcd\x82\xA0"), 4u); // the pair would end past byte 5
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(Str_Formatf(out, sizeof out, "abc\x82\xA0z"), 5u);
    EXPECT_STREQ(out, "abc\x82\xA0");
    EXPECT_EQ(Str_Formatf(out, 0, "abc"), 0u);
}
