// Fuzz target: the motion players' variable text over any bytes. Every name handed over must
// lie within the text and hold no separator, and values are finite; listing what was parsed
// into a small buffer must keep whole entries only, NUL-terminated inside the buffer, and
// parse back to the same names.
#include "foundation/str.h"
#include "media/motion.h"
#include "tests/fuzz/fuzz.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Seen {
    size_t textLength;
    std::vector<std::pair<std::string, float>> entries;
};

// The separator at a character's start (the pair may well stand inside a character).
bool HoldsSeparator(const char* text)
{
    for (const char* p = text; *p; p += Str_CharLen(p))
        if (static_cast<uint8_t>(p[0]) == 0x81 && static_cast<uint8_t>(p[1]) == 0x92) return true;
    return false;
}

void Collect(void* context, const char* name, float value)
{
    auto* seen = static_cast<Seen*>(context);
    const size_t length = std::strlen(name);
    if (length > seen->textLength || HoldsSeparator(name) || !std::isfinite(value)) __builtin_trap();
    seen->entries.emplace_back(name, value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Seen seen{std::strlen(text.c_str()), {}};
    Emote_ParseVariableText(text.c_str(), Collect, &seen);

    char buffer[64];
    std::memset(buffer, 0x55, sizeof buffer);
    buffer[0] = '\0';
    size_t kept = 0;
    for (const auto& [name, value] : seen.entries) {
        if (!Emote_AppendVariable(buffer, sizeof buffer, name.c_str(), value)) break;
        ++kept;
    }
    if (std::memchr(buffer, '\0', sizeof buffer) == nullptr) __builtin_trap();
    Seen again{std::strlen(buffer), {}};
    Emote_ParseVariableText(buffer, Collect, &again);
    // A parsed name walks the same way again, so the listed entries come back whole.
    if (again.entries.size() != kept) __builtin_trap();
    for (size_t i = 0; i < kept; ++i)
        if (again.entries[i].first != seen.entries[i].first) __builtin_trap();
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back("a\x81\x92" "500\x81\x92" "b\x81\x92" "2000\x81\x92");
    seeds.push_back("x\x81\x92" "1500\x81\x92tail");
    seeds.push_back("\x95\x5C\x81\x92-99999999999999999999999\x81\x92\x81");
    seeds.push_back("name\x81\x92 +12abc\x81\x92\x81\x92\x81\x92" + std::string(300, 'v'));
}
