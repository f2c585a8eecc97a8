// Variable records: element accessors by type and range, creation with its element limits,
// and what a failed creation leaves behind.
#include "tests/vm/vm_fixture.h"

#include <cmath>

using namespace vmtest;

namespace {

class VarTest : public VmTest {};

TEST_F(VarTest, AccessorsByTypeAndRange)
{
    MakeInt(1000, {10}, 4);
    MakeReal(1001, {2}, 1.5);
    MakeString(1002, {3}, "init");

    EXPECT_EQ(Var_GetInt(1000, 9), 4);
    EXPECT_EQ(Var_GetInt(1000, 10), 0);
    EXPECT_EQ(Var_GetInt(1000, -1), 0);
    EXPECT_EQ(Var_SetInt(1000, 10, 7), -1);
    EXPECT_EQ(Var_SetInt(1000, -1, 7), -1);
    EXPECT_EQ(Var_SetReal(1000, 3, -3.9), 0);
    EXPECT_EQ(Var_GetInt(1000, 3), -3);
    EXPECT_EQ(Var_SetInt(1001, 1, 3), 0);
    EXPECT_EQ(Var_GetReal(1001, 1), 3.0);
    EXPECT_EQ(Var_GetReal(1001, 2), 0.0);
    EXPECT_EQ(Var_GetString(1002, 3), nullptr);
    EXPECT_STREQ(Var_GetString(1002, 2), "init");
    // Reads of another type give 0 (the callers check types first); no report.
    EXPECT_EQ(Var_GetInt(1001, 0), 0);
    EXPECT_EQ(Var_GetReal(1000, 0), 0.0);
    EXPECT_EQ(Var_GetString(1000, 0), nullptr);
    EXPECT_EQ(Var_GetInt(5000, 0), 0);
    EXPECT_TRUE(capture_.reports().empty());

    // Writes of the wrong type are reported and fail.
    EXPECT_EQ(Var_SetInt(1002, 0, 1), -1);
    EXPECT_EQ(Var_SetReal(1002, 0, 1.0), -1);
    EXPECT_EQ(Var_SetString(1000, 0, "x"), -1);
    EXPECT_EQ(Var_SetInt(1006, 0, 1), -1); // declared, never created: out of range, no report
    EXPECT_EQ(Codes(), (std::vector<int>{ERR_VAR_TYPE, ERR_VAR_TYPE, ERR_VAR_TYPE}));
    EXPECT_EQ(LastReport().text, "E101140 変数の型が違います。");
}

TEST_F(VarTest, StringElementsGrowAndKeepTheirBuffers)
{
    MakeString(1002, {2}, "ab");
    const char* first = Var_GetString(1002, 0);
    ASSERT_EQ(Var_SetString(1002, 0, "a"), 0);
    EXPECT_EQ(Var_GetString(1002, 0), first); // shorter: the same buffer
    std::string longer(5000, 'x');
    ASSERT_EQ(Var_SetString(1002, 0, longer.c_str()), 0);
    EXPECT_EQ(Var_GetString(1002, 0), longer);
    EXPECT_EQ(Var_Record(1002)->capacities[0], 5001u);
    // Bytes with NULs are kept whole; the text reads to the first.
    ASSERT_EQ(Var_SetStringBytes(1002, 1, "a\0b", 3), 0);
    EXPECT_EQ(std::memcmp(Var_GetString(1002, 1), "a\0b\0", 4), 0);
    // A text joined to itself: the source lies in the buffer being written.
    const char* own = Var_GetString(1002, 0);
    ASSERT_EQ(Var_SetStringBytes(1002, 0, own + 4990, 10), 0);
    EXPECT_EQ(std::string(Var_GetString(1002, 0)), std::string(10, 'x'));
}

TEST_F(VarTest, EmptyStringElementsShareOneTextUntilWritten)
{
    MakeString(1002, {5}, "");
    for (int64_t k = 0; k < 5; ++k) {
        EXPECT_STREQ(Var_GetString(1002, k), "");
        EXPECT_EQ(Var_Record(1002)->capacities[k], 0u); // no allocation per element
    }
    // Each way of writing gives the element its own buffer and leaves the others empty.
    ASSERT_EQ(Var_SetString(1002, 1, "abc"), 0);
    ASSERT_EQ(Var_AppendStringBytes(1002, 2, 0, "xy", 2), 0);
    ASSERT_EQ(Var_SetStringBytes(1002, 3, "", 0), 0);
    ASSERT_EQ(Var_SetEmpty(1002, 4), 0);
    const char* expected[] = {"", "abc", "xy", "", ""};
    for (int64_t k = 0; k < 5; ++k) EXPECT_STREQ(Var_GetString(1002, k), expected[k]) << k;
    EXPECT_STREQ(g_varNoText, "");
    // Re-creation frees what was written and never the shared text (the sanitizer build
    // catches a free of it).
    MakeString(1002, {3}, "");
    MakeString(1002, {2}, "z");
    EXPECT_STREQ(Var_GetString(1002, 1), "z");
    MakeString(1002, {2}, "");
    MakeInt(1002, {2}, 1);
    EXPECT_EQ(Var_GetInt(1002, 1), 1);
}

TEST_F(VarTest, ElementLimits)
{
    const struct {
        std::vector<int32_t> dims;
        int error;
    } cases[] = {
        {{2000, 2000}, 0},
        {{2001, 2000}, ERR_VAR_TOO_LARGE},
        {{0}, ERR_VAR_EMPTY},
        {{-2, -3}, ERR_VAR_EMPTY}, // two negative sizes do not make a count
        {{10, 0, 10}, ERR_VAR_EMPTY},
        {{2147483647, 2147483647, 2147483647, 2147483647}, ERR_VAR_TOO_LARGE},
        {{1, 1, 1, 1, 1, 1, 1, 4000000}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dims.size());
        SetDims(1000, c.dims);
        size_t before = capture_.reports().size();
        EXPECT_EQ(Var_CreateInt(1000, 1), c.error ? -1 : 0);
        if (c.error) {
            EXPECT_EQ(LastReport().code, c.error);
            EXPECT_EQ(Var_Record(1000)->type, VAR_NONE);
            EXPECT_EQ(Var_GetInt(1000, 0), 0);
        } else {
            EXPECT_EQ(capture_.reports().size(), before);
            EXPECT_EQ(Var_Record(1000)->count, 4000000);
            EXPECT_EQ(Var_GetInt(1000, 3999999), 1);
        }
        g_stopFlag = 0;
    }
    SetDims(1000, {2001, 2000});
    Var_CreateString(1000, "", 0);
    EXPECT_EQ(LastReport().text, "E101100 配列の要素数が 4000000 を超えました。");
}

TEST_F(VarTest, RecreatingWithAnotherTypeKeepsNoStaleElements)
{
    MakeString(1000, {3}, "s");
    MakeInt(1000, {5}, 2);
    EXPECT_EQ(Var_GetInt(1000, 4), 2);
    EXPECT_EQ(Var_GetString(1000, 0), nullptr);
    // A failed re-creation: nothing of the old arrays can be reached through the new count.
    SetDims(1000, {0});
    EXPECT_EQ(Var_CreateString(1000, "x", 1), -1);
    EXPECT_EQ(Var_GetInt(1000, 4), 0);
    EXPECT_EQ(Var_SetInt(1000, 0, 1), -1);
    g_stopFlag = 0;
    MakeString(1000, {2}, "again");
    EXPECT_STREQ(Var_GetString(1000, 1), "again");
    // Without dimensions a variable has one element.
    MakeReal(1001, {}, 0.5);
    EXPECT_EQ(Var_Record(1001)->count, 1);
    EXPECT_EQ(Var_GetReal(1001, 0), 0.5);
}

TEST_F(VarTest, TruncationTowardZero)
{
    const struct {
        double d;
        int64_t i;
    } cases[] = {
        {3.9, 3},
        {-3.9, -3},
        {0.0, 0},
        {-0.5, 0},
        {9.2e18, 9200000000000000000},
        {-9223372036854775808.0, INT64_MIN},
        {9223372036854775808.0, INT64_MIN},
        {1e300, INT64_MIN},
        {-1e300, INT64_MIN},
        {NAN, INT64_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(Vm_TruncToInt(c.d), c.i) << c.d;
}

} // namespace
