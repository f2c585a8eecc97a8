// The variable text of the motion players: entries "name￡value￡" (￡ is the code page 932
// pair 0x81 0x92, the value the variable's times 1000 as a decimal integer). Scripts write
// such texts and read them back, and a device re-creation keeps players' variables in them,
// so the walk takes any bytes a script may hand it.
#include "foundation/str.h"
#include "media/motion.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char SEPARATOR[] = "\x81\x92";

bool IsSeparator(const char* p)
{
    return static_cast<uint8_t>(p[0]) == 0x81 && static_cast<uint8_t>(p[1]) == 0x92;
}

// A decimal integer as the C library reads one (leading blanks, a sign, digits up to the
// first other byte); 0 without digits, the nearest 64-bit limit beyond them.
int64_t ReadInteger(const std::string& token)
{
    size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || (token[i] >= '\t' && token[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? uint64_t{INT64_MAX} + 1 : uint64_t{INT64_MAX};
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(token[i] - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (!negative) return static_cast<int64_t>(magnitude);
    return magnitude == uint64_t{INT64_MAX} + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
}

} // namespace

void Emote_ParseVariableText(const char* text, void (*apply)(void* context, const char* name, float value),
                             void* context)
{
    std::string token, name;
    bool haveName = false;
    for (const char* p = text; *p;) {
        if (IsSeparator(p)) {
            if (haveName)
                apply(context, name.c_str(), static_cast<float>(static_cast<double>(ReadInteger(token)) / 1000.0));
            else
                name = token;
            haveName = !haveName;
            token.clear();
            p += 2;
            continue;
        }
        const int n = Str_CharLen(p);
        token.append(p, static_cast<size_t>(n));
        p += n;
    }
}

bool Emote_AppendVariable(char* buffer, size_t bytes, const char* name, float value)
{
    // In float arithmetic, so that a value read from "700" lists as 700 again.
    const float scaled = value * 1000.0f;
    // As the processor converts: NaN and values outside 32 bits give INT32_MIN.
    const int32_t number = std::isnan(scaled) || scaled >= 2147483648.0f || scaled < -2147483648.0f
                               ? INT32_MIN
                               : static_cast<int32_t>(scaled);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(number));
    const size_t used = std::strlen(buffer), nameLength = std::strlen(name);
    const size_t entry = nameLength + 2 + std::strlen(digits) + 2;
    if (used + entry + 1 > bytes) return false;
    char* out = buffer + used;
    std::memcpy(out, name, nameLength);
    out += nameLength;
    std::memcpy(out, SEPARATOR, 2);
    out += 2;
    std::memcpy(out, digits, std::strlen(digits));
    out += std::strlen(digits);
    std::memcpy(out, SEPARATOR, 3);
    return true;
}
