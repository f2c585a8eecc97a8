// Fuzz target: the comma-separated text scanner over any bytes. Every field must lie inside
// the text, after the one before it, and hold no line end; the count must equal the fields
// handed over, and a scan that only counts must agree.
#include "foundation/csv.h"
#include "tests/fuzz/fuzz.h"

#include <cstring>

namespace {

struct Walk {
    const char* begin;
    const char* end;
    const char* last; // the end of the field before
    int64_t fields;
};

bool Check(void* context, int64_t index, const char* bytes, size_t length)
{
    auto* walk = static_cast<Walk*>(context);
    if (index != walk->fields || bytes < walk->last || bytes + length > walk->end) __builtin_trap();
    if (std::memchr(bytes, '\r', length) || std::memchr(bytes, '\n', length)) __builtin_trap();
    walk->last = bytes + length;
    ++walk->fields;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    Walk walk{text, text + size, text, 0};
    const int64_t count = File_ScanCsv(text, size, Check, &walk);
    if (count != walk.fields || count < 1) __builtin_trap();
    if (File_ScanCsv(text, size, nullptr, nullptr) != count) __builtin_trap();
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back("a,b\r\n\"x,y\",z\r\n\r\n  lead, trail \n'it''s',q\rlast");
    seeds.push_back("\x95\x5C,\x83\x5C\r\n\xB1,\xB2\"k,\"\n\x81");
    seeds.push_back(",,,\n\n\r\r\n");
    seeds.push_back(std::string(5000, 'x') + "," + std::string("\0\0,", 3));
}
