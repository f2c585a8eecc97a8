// The typed printf of error texts and message boxes. Each conversion is rebuilt with the
// length modifier that matches the argument actually passed and handed to snprintf.
#include "foundation/format.h"

#include "foundation/str.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int MAX_FIELD = 4096; // widths and precisions beyond this are clamped

// Only the modifiers that narrow a value are recorded. For the others, the argument's own size in
// FormatArg decides.
enum Length { LEN_NONE, LEN_CHAR, LEN_SHORT };

// Brings an argument of any kind to 64 bits. Four-byte values pass through int32_t, so an unsigned
// 0xFFFFFFFF reads as -1. Text gives 0.
int64_t AsSigned(const FormatArg& a, Length len)
{
    int64_t v = 0;
    switch (a.kind) {
    case FormatArg::INT: v = a.bytes == 8 ? a.i : static_cast<int32_t>(a.i); break;
    case FormatArg::UINT: v = a.bytes == 8 ? static_cast<int64_t>(a.u) : static_cast<int32_t>(a.u); break;
    // Converting an out-of-range double to an integer is undefined, so values beyond the limits
    // become 0. NaN fails both comparisons and also gives 0.
    case FormatArg::REAL: v = (a.d > -9.2e18 && a.d < 9.2e18) ? static_cast<int64_t>(a.d) : 0; break;
    case FormatArg::POINTER: v = static_cast<int64_t>(reinterpret_cast<intptr_t>(a.p)); break;
    case FormatArg::TEXT: break;
    }
    // Narrowing wraps as C's "hh" and "h" do: 300 becomes 44 as a char, and 70000 becomes 4464 as
    // a short.
    if (len == LEN_CHAR) return static_cast<signed char>(v);
    if (len == LEN_SHORT) return static_cast<short>(v);
    return v;
}

uint64_t AsUnsigned(const FormatArg& a, Length len)
{
    uint64_t v = static_cast<uint64_t>(AsSigned(a, LEN_NONE));
    // AsSigned has sign-extended the four-byte value, so the upper half is cleared again: an int
    // of -1 prints as 4294967295 with "%u", not as a 20-digit number. Reals are left out, as their
    // value was converted at full width.
    if (a.kind != FormatArg::REAL && a.bytes != 8) v &= 0xFFFFFFFFu;
    if (len == LEN_CHAR) return static_cast<unsigned char>(v);
    if (len == LEN_SHORT) return static_cast<unsigned short>(v);
    return v;
}

double AsReal(const FormatArg& a)
{
    switch (a.kind) {
    case FormatArg::REAL: return a.d;
    case FormatArg::UINT: return static_cast<double>(AsUnsigned(a, LEN_NONE));
    default: return static_cast<double>(AsSigned(a, LEN_NONE));
    }
}

// The text a "%s" shows for an argument of any kind.
std::string AsText(const FormatArg& a)
{
    char buf[64];
    switch (a.kind) {
    case FormatArg::TEXT: return a.s ? a.s : "(null)";
    case FormatArg::INT: std::snprintf(buf, sizeof buf, "%" PRId64, AsSigned(a, LEN_NONE)); break;
    case FormatArg::UINT: std::snprintf(buf, sizeof buf, "%" PRIu64, AsUnsigned(a, LEN_NONE)); break;
    case FormatArg::REAL: std::snprintf(buf, sizeof buf, "%g", a.d); break;
    case FormatArg::POINTER: std::snprintf(buf, sizeof buf, "%p", a.p); break;
    }
    return buf;
}

// V must be exactly the type that spec names, because snprintf cannot check it; the callers pair
// each modifier with a cast.
template <class V> void Append(std::string& out, const std::string& spec, V value)
{
    // The first call only measures. The string then grows by one byte more than needed, since
    // snprintf also writes a NUL, and is trimmed back afterwards. An error or an empty result adds
    // nothing.
    int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n <= 0) return;
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, spec.c_str(), value);
    out.resize(at + static_cast<size_t>(n));
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Consumes every digit even after the limit is reached, so the parser does not mistake the rest
// for the conversion. "99999" stops growing at 9999 and returns 4096. Without digits it returns 0,
// which gives "%.f" a precision of 0 as in C.
int ReadNumber(const char*& p)
{
    int v = 0;
    while (IsDigit(*p)) {
        if (v < MAX_FIELD) v = v * 10 + (*p - '0');
        ++p;
    }
    return v < MAX_FIELD ? v : MAX_FIELD;
}

} // namespace

size_t Str_Format(char* out, size_t capacity, const char* format, const FormatArg* args, size_t count)
{
    std::string result;
    size_t next = 0;
    const char* p = format ? format : "";
    while (*p) {
        if (*p != '%') {
            result += *p++;
            continue;
        }
        // Kept so that a sequence that cannot be converted can be copied out unchanged.
        const char* start = p++;
        if (*p == '%') {
            result += '%';
            ++p;
            continue;
        }
        std::string flags;
        while (*p && std::strchr("-+ #0", *p)) flags += *p++;
        // -1 means not given, which differs from a precision of 0.
        int width = -1, precision = -1;
        bool widthStar = false, precisionStar = false;
        if (*p == '*') {
            widthStar = true;
            ++p;
        } else if (IsDigit(*p)) {
            width = ReadNumber(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                precisionStar = true;
                ++p;
            } else {
                precision = ReadNumber(p);
            }
        }
        Length length = LEN_NONE;
        // Longer modifiers are tested before their prefixes: "hh" before "h", and "I64" and "I32"
        // before a lone "I".
        if (p[0] == 'h' && p[1] == 'h') {
            length = LEN_CHAR;
            p += 2;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
        } else if (p[0] == 'l' && p[1] == 'l') {
            p += 2;
        } else if (*p == 'h') {
            length = LEN_SHORT;
            ++p;
        } else if (*p && std::strchr("lLjztqI", *p)) {
            ++p;
        }
        char conversion = *p;
        // Each "*" takes an argument of its own ahead of the value, so "%*.*f" needs three.
        size_t needed = 1 + (widthStar ? 1 : 0) + (precisionStar ? 1 : 0);
        // The check comes before any argument is read, so a format with too few arguments shows
        // its text instead of reading past the array. The null test is needed because strchr also
        // matches the terminator.
        if (!conversion || !std::strchr("diouxXcsfFeEgGaAp", conversion) || next + needed > count) {
            // Not a conversion this formatter knows (or nothing left to convert): as written.
            if (conversion) ++p;
            result.append(start, static_cast<size_t>(p - start));
            continue;
        }
        ++p;
        if (widthStar) {
            int64_t w = AsSigned(args[next++], LEN_NONE);
            // As in printf, a negative "*" width means left-aligned: -6 becomes the flag "-" and
            // width 6.
            if (w < 0) {
                flags += '-';
                w = -w;
            }
            width = static_cast<int>(w < MAX_FIELD ? w : MAX_FIELD);
        }
        if (precisionStar) {
            int64_t v = AsSigned(args[next++], LEN_NONE);
            // A negative "*" precision counts as not given.
            precision = v < 0 ? -1 : static_cast<int>(v < MAX_FIELD ? v : MAX_FIELD);
        }
        const FormatArg& arg = args[next++];
        // Rebuilt with the star values filled in: "%-*d" with 6 and 42 becomes "%-6lld" and prints
        // 42 followed by four blanks.
        std::string spec = "%" + flags;
        if (width >= 0) spec += std::to_string(width);
        if (precision >= 0) spec += "." + std::to_string(precision);

        // The argument's real kind wins over the letter: text passed to "%d" prints as text, and a
        // number passed to "%s" prints as a number, so snprintf never takes an integer for a
        // pointer.
        if (arg.kind == FormatArg::TEXT || conversion == 's') {
            Append(result, spec + "s", AsText(arg).c_str());
        } else if (conversion == 'd' || conversion == 'i') {
            Append(result, spec + "lld", static_cast<long long>(AsSigned(arg, length)));
        } else if (std::strchr("ouxX", conversion)) {
            Append(result, spec + "ll" + conversion,
                   static_cast<unsigned long long>(AsUnsigned(arg, length)));
        } else if (conversion == 'c') {
            // Emits a single byte, so a double-byte character needs two "%c".
            Append(result, spec + "c", static_cast<int>(static_cast<unsigned char>(AsSigned(arg, LEN_NONE))));
        } else if (conversion == 'p') {
            Append(result, spec + "p",
                   arg.kind == FormatArg::POINTER
                       ? arg.p
                       : reinterpret_cast<const void*>(static_cast<uintptr_t>(AsUnsigned(arg, LEN_NONE))));
        } else {
            // The remaining letters are the floating-point ones. No length modifier is added, as
            // the value is always a double.
            Append(result, spec + conversion, AsReal(arg));
        }
    }

    if (capacity == 0) return 0;
    // One byte is reserved for the NUL.
    size_t limit = capacity - 1;
    size_t length = 0;
    if (result.size() <= limit) {
        length = result.size();
    } else {
        // Cuts only between whole characters. With a limit of 7 and two-byte characters, three fit
        // (6 bytes) and the fourth would reach 8, so the text ends at 6 rather than on half a
        // character.
        while (length < result.size()) {
            size_t step = Str_CharLen(result.c_str() + length);
            if (length + step > limit) break;
            length += step;
        }
    }
    std::memcpy(out, result.data(), length);
    out[length] = '\0';
    // The length actually stored, without the NUL; after a cut it is less than the full text's
    // length.
    return length;
}
