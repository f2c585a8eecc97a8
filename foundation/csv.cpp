// The comma-separated text scanner. One pass, no copies: fields are handed over as ranges
// of the caller's bytes, so a field may be of any length.
#include "foundation/csv.h"

#include "foundation/str.h"

namespace {

// Code page 932 second bytes. A lead byte is taken with the byte after it only when that
// byte can follow it, so a half-width katakana (which the lead-byte table counts as a lead
// byte) never swallows the comma, quote or line end after it.
bool IsTrailByte(uint8_t b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

} // namespace

int64_t File_ScanCsv(const char* bytes, size_t size, CsvFieldSink sink, void* context)
{
    int64_t count = 0;
    size_t start = 0;          // where the current field's text begins
    bool doubleQuoted = false; // cleared by every line end
    bool singleQuoted = false; // carried over line ends
    bool begun = false;        // the field has content: blanks are no longer skipped
    auto field = [&](size_t end) {
        if (sink && !sink(context, count, bytes + start, end - start)) sink = nullptr;
        ++count;
    };

    size_t i = 0;
    for (;;) {
        const bool atEnd = i >= size;
        const auto c = atEnd ? uint8_t{0} : static_cast<uint8_t>(bytes[i]);
        if (atEnd || c == '\r' || c == '\n') {
            field(i);
            if (atEnd) return count;
            i += (c == '\r' && i + 1 < size && bytes[i + 1] == '\n') ? 2 : 1;
            start = i;
            doubleQuoted = false;
            begun = false;
            continue;
        }
        if (c == ',' && !doubleQuoted && !singleQuoted) {
            field(i);
            start = ++i;
            begun = false;
            continue;
        }
        if ((c == ' ' || c == '\t') && !begun) {
            start = ++i;
            continue;
        }
        begun = true;
        if (c == '"') doubleQuoted = !doubleQuoted;
        if (c == '\'') singleQuoted = !singleQuoted;
        i += (g_leadByteTable[c] && i + 1 < size && IsTrailByte(static_cast<uint8_t>(bytes[i + 1]))) ? 2 : 1;
    }
}
