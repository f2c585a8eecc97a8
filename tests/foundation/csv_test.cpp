// The comma-separated text scanner: fields, quotes, blanks, line ends of every kind, code
// page 932 text (double-byte characters whose second byte is "\" or "[", half-width katakana
// right before a separator), text without a final line end, long fields and many fields;
// the count always equals the number of fields handed over.
#include "foundation/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Fields(const std::string& text, int64_t* count = nullptr)
{
    std::vector<std::string> fields;
    const int64_t n = File_ScanCsv(
        text.data(), text.size(),
        [](void* context, int64_t index, const char* bytes, size_t length) {
            auto* out = static_cast<std::vector<std::string>*>(context);
            EXPECT_EQ(index, static_cast<int64_t>(out->size()));
            out->emplace_back(bytes, length);
            return true;
        },
        &fields);
    if (count) *count = n;
    return fields;
}

struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> fields;
};

} // namespace

TEST(Csv, FieldsQuotesBlanksAndLineEnds)
{
    const Case cases[] = {
        {"two fields", "a,b", {"a", "b"}},
        {"a final line end closes an empty last line", "a,b\r\n", {"a", "b", ""}},
        {"a first comma starts with an empty field", ",x", {"", "x"}},
        {"a blank line between lines gives one empty field", "a,b\r\n\r\nc,d", {"a", "b", "", "c", "d"}},
        {"empty fields between commas", "a,,b,", {"a", "", "b", ""}},
        {"an empty file is one empty field", "", {""}},
        // Left open for reading; one field keeps a one-column file's lines instead of
        // dropping them.
        {"a line without a comma is one field", "a", {"a"}},
        {"a single column", "a\nb\nc", {"a", "b", "c"}},
        {"lone CR, CR LF and lone LF", "a\rb\r\nc\nd", {"a", "b", "c", "d"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"double quotes keep a comma and stay in the text", "\"x,y\",z", {"\"x,y\"", "z"}},
        {"single quotes keep a comma too", "'x,y',z", {"'x,y'", "z"}},
        {"leading blanks go, trailing ones stay", "  a  ,\t b\t", {"a  ", "b\t"}},
        {"blanks inside quotes are text", " \" a \" ", {"\" a \" "}},
        {"a blank-only line is one empty field", "a\n  \t\nb", {"a", "", "b"}},
        {"a line end inside double quotes still ends the line, and clears them",
         "\"a\r\nb,c",
         {"\"a", "b", "c"}},
        {"a single quote carries over the line end", "it's,a\nb,c'd,e", {"it's,a", "b,c'd", "e"}},
        {"NUL bytes are text", std::string("a\0b,c", 5), {std::string("a\0b", 3), "c"}},
    };
    for (const Case& c : cases) {
        int64_t count = 0;
        EXPECT_EQ(Fields(c.text, &count), c.fields) << c.what;
        EXPECT_EQ(count, static_cast<int64_t>(c.fields.size())) << c.what;
    }
}

TEST(Csv, CodePage932TextIsNeverSplitAndNeverSwallowsASeparator)
{
    const Case cases[] = {
        // 表 and ソ end in 0x5C ("\"), ー in 0x5B ("["): second bytes, not characters.
        {"second bytes that look like ASCII",
         "\x95\x5C,\x83\x5C\r\n\x81\x5B",
         {"\x95\x5C", "\x83\x5C", "\x81\x5B"}},
        {"a full-width space is text, not a blank",
         "\x81\x40"
         "a,b",
         {"\x81\x40"
          "a",
          "b"}},
        // Half-width katakana (0xA1..0xDF) right before a comma, a quote or a line end.
        {"katakana before a comma", "\xB1,\xB2", {"\xB1", "\xB2"}},
        {"katakana before a quote", "\xB1\"x,y\"", {"\xB1\"x,y\""}},
        {"katakana before a line end", "a\xB1\r\nb", {"a\xB1", "b"}},
        {"katakana before a single quote", "\xDF'x,y'", {"\xDF'x,y'"}},
        {"a lead byte before a comma is a character of its own", "\x81,x", {"\x81", "x"}},
        {"a lead byte that ends the text", "a,\x81", {"a", "\x81"}},
        {"a lead byte that ends the text before its line end", "a,\x81\n", {"a", "\x81", ""}},
    };
    for (const Case& c : cases) {
        int64_t count = 0;
        EXPECT_EQ(Fields(c.text, &count), c.fields) << c.what;
        EXPECT_EQ(count, static_cast<int64_t>(c.fields.size())) << c.what;
    }
}

TEST(Csv, LongFieldsAndManyFieldsAreKeptWhole)
{
    // A field far beyond 4095 bytes, double-byte characters included, stays whole.
    std::string longField(10000, 'x');
    for (size_t i = 0; i < longField.size(); i += 100) longField.replace(i, 2, "\x83\x5C");
    EXPECT_EQ(Fields("a," + longField + ",b"), (std::vector<std::string>{"a", longField, "b"}));

    std::string many;
    for (int i = 0; i < 100000; ++i) many += std::to_string(i) + (i % 10 == 9 ? "\n" : ",");
    const std::vector<std::string> fields = Fields(many);
    ASSERT_EQ(fields.size(), 100001u); // the text ends with a line end
    EXPECT_EQ(fields[0], "0");
    EXPECT_EQ(fields[99999], "99999");
    EXPECT_EQ(fields[100000], "");
}

TEST(Csv, AStoppedSinkStillGetsTheWholeCount)
{
    std::vector<std::string> seen;
    const std::string text = "a,b,c\nd";
    const int64_t count = File_ScanCsv(
        text.data(), text.size(),
        [](void* context, int64_t, const char* bytes, size_t length) {
            auto* out = static_cast<std::vector<std::string>*>(context);
            out->emplace_back(bytes, length);
            return out->size() < 2;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(File_ScanCsv(text.data(), text.size(), nullptr, nullptr), 4);
}
