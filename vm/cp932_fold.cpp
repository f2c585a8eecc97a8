// Width and case tables of code page 932 and the walks that apply them.
//
// Width: the single-byte characters with a double-byte form are the printable ASCII bytes
// and the 63 half-width katakana. ASCII maps to the full-width forms of JIS X 0208 as a
// code page 932 user reads the byte: 0x5C is the yen sign there, so it becomes ￥, and the
// apostrophe and quotation mark become ’ and ” (the IME's full-width quotes) rather than the
// vendor-extension forms ＇ and ＂. Half-width katakana map one to one, a voiced mark to
// ゛ rather than being folded into the kana before it, so that converting to full width and
// back gives the text again. Half width is the inverse, plus the other double-byte
// characters that are exactly a full-width ASCII form (＼, ＇, ＂ in both of their code
// positions).
//
// Case: full-width Latin (Ａ-Ｚ, ａ-ｚ), Greek (Α-Ω, α-ω) and Cyrillic (А-Я with Ё, а-я
// with ё) are contiguous runs in code page 932, apart from the trail byte 0x7F that the
// lower-case Cyrillic run steps over.
#include "vm/cp932_fold.h"

#include <array>

namespace {

// Full-width forms of 0x20..0x7E.
constexpr uint16_t kAsciiFull[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, //   ! " # $ % & '
    0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E, // ( ) * + , - . /
    0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256, // 0 1 2 3 4 5 6 7
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, // 8 9 : ; < = > ?
    0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266, // @ A B C D E F G
    0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E, // H I J K L M N O
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, // P Q R S T U V W
    0x8277, 0x8278, 0x8279, 0x816D, 0x818F, 0x816E, 0x814F, 0x8151, // X Y Z [ ¥ ] ^ _
    0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287, // ` a b c d e f g
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, // h i j k l m n o
    0x8290, 0x8291, 0x8292, 0x8293, 0x8294, 0x8295, 0x8296, 0x8297, // p q r s t u v w
    0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8160,         // x y z { | } ~
};

// Full-width forms of the half-width katakana 0xA1..0xDF.
constexpr uint16_t kKanaFull[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340,         // ｡ ｢ ｣ ､ ･ ｦ ｧ
    0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362, // ｨ ｩ ｪ ｫ ｬ ｭ ｮ ｯ
    0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, // ｰ ｱ ｲ ｳ ｴ ｵ ｶ ｷ
    0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, // ｸ ｹ ｺ ｻ ｼ ｽ ｾ ｿ
    0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, // ﾀ ﾁ ﾂ ﾃ ﾄ ﾅ ﾆ ﾇ
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, // ﾈ ﾉ ﾊ ﾋ ﾌ ﾍ ﾎ ﾏ
    0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, // ﾐ ﾑ ﾒ ﾓ ﾔ ﾕ ﾖ ﾗ
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B, // ﾘ ﾙ ﾚ ﾛ ﾜ ﾝ ﾞ ﾟ
};

// Every full-width form lies in lead bytes 0x81..0x83; the inverse is indexed by
// (lead - 0x81) << 8 | trail.
constexpr uint16_t kHalfLeadFirst = 0x81, kHalfLeadLast = 0x83;
constexpr auto kHalf = [] {
    std::array<uint8_t, (kHalfLeadLast - kHalfLeadFirst + 1) * 256> t{};
    auto set = [&t](uint16_t code, uint8_t byte) {
        t[static_cast<size_t>(code - (kHalfLeadFirst << 8))] = byte;
    };
    for (int b = 0x20; b <= 0x7E; ++b) set(kAsciiFull[b - 0x20], static_cast<uint8_t>(b));
    for (int b = 0xA1; b <= 0xDF; ++b) set(kKanaFull[b - 0xA1], static_cast<uint8_t>(b));
    set(0x815F, 0x5C); // ＼ FULLWIDTH REVERSE SOLIDUS
    return t;
}();

struct CaseRun {
    uint16_t upper, lower; // first codes
    uint16_t count;        // letters
    uint16_t gap;          // lower-case code skipped (trail byte 0x7F), or 0
};
constexpr CaseRun kCaseRuns[] = {
    {0x8260, 0x8281, 26, 0},      // Ａ-Ｚ, ａ-ｚ
    {0x839F, 0x83BF, 24, 0},      // Α-Ω, α-ω
    {0x8440, 0x8470, 33, 0x847F}, // А-Я, а-я (Ё and ё seventh)
};

// The position of `code` in a run starting at `first` (-1 when outside it).
int RunIndex(uint16_t code, uint16_t first, uint16_t count, uint16_t gap)
{
    if (code < first || code == gap) return -1;
    int k = code - first;
    if (gap && code > gap) --k;
    return k < count ? k : -1;
}

uint16_t RunCode(uint16_t first, int k, uint16_t gap)
{
    uint16_t code = static_cast<uint16_t>(first + k);
    return gap && code >= gap ? static_cast<uint16_t>(code + 1) : code;
}

// Appends `n` bytes when they fit before the NUL; false when they do not.
bool Put(char* out, size_t capacity, size_t* at, const char* bytes, size_t n)
{
    if (*at + n + 1 > capacity) return false;
    for (size_t k = 0; k < n; ++k) out[(*at)++] = bytes[k];
    return true;
}

template <class Convert> size_t ConvertText(char* out, size_t capacity, const char* text, Convert convert)
{
    if (capacity == 0) return 0;
    size_t at = 0;
    for (const char* p = text; *p;) {
        const size_t len = Cp932_CharLen(p);
        char bytes[2];
        const size_t n = convert(p, len, bytes);
        if (!Put(out, capacity, &at, bytes, n)) break;
        p += len;
    }
    out[at] = '\0';
    return at;
}

uint16_t CodeAt(const char* p)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) << 8 | static_cast<uint8_t>(p[1]));
}

} // namespace

size_t Cp932_CountChars(const char* text)
{
    size_t n = 0;
    for (const char* p = text; *p; p += Cp932_CharLen(p)) ++n;
    return n;
}

size_t Cp932_FitLength(const char* text, size_t length, size_t limit)
{
    if (length <= limit) return length;
    size_t k = 0;
    while (k < length) {
        const size_t step = (Cp932_IsLead(static_cast<uint8_t>(text[k])) && k + 1 < length) ? 2 : 1;
        if (k + step > limit) break;
        k += step;
    }
    return k;
}

uint16_t Cp932_FullWidthOf(uint8_t byte)
{
    if (byte >= 0x20 && byte <= 0x7E) return kAsciiFull[byte - 0x20];
    if (byte >= 0xA1 && byte <= 0xDF) return kKanaFull[byte - 0xA1];
    return 0;
}

uint8_t Cp932_HalfWidthOf(uint16_t code)
{
    switch (code) {
    case 0xFA56: // ＇ and ＂, in the IBM and the NEC-selected rows
    case 0xEEFB: return 0x27;
    case 0xFA57:
    case 0xEEFC: return 0x22;
    default: break;
    }
    const int lead = code >> 8;
    if (lead < kHalfLeadFirst || lead > kHalfLeadLast) return 0;
    return kHalf[static_cast<size_t>(code - (kHalfLeadFirst << 8))];
}

size_t Cp932_ToFullWidth(char* out, size_t capacity, const char* text)
{
    return ConvertText(out, capacity, text, [](const char* p, size_t len, char* bytes) -> size_t {
        const uint16_t full = len == 1 ? Cp932_FullWidthOf(static_cast<uint8_t>(p[0])) : 0;
        if (!full) {
            bytes[0] = p[0];
            if (len == 2) bytes[1] = p[1];
            return len;
        }
        bytes[0] = static_cast<char>(full >> 8);
        bytes[1] = static_cast<char>(full & 0xFF);
        return 2;
    });
}

size_t Cp932_ToHalfWidth(char* out, size_t capacity, const char* text)
{
    return ConvertText(out, capacity, text, [](const char* p, size_t len, char* bytes) -> size_t {
        const uint8_t half = len == 2 ? Cp932_HalfWidthOf(CodeAt(p)) : 0;
        if (!half) {
            bytes[0] = p[0];
            if (len == 2) bytes[1] = p[1];
            return len;
        }
        bytes[0] = static_cast<char>(half);
        return 1;
    });
}

uint16_t Cp932_CaseOf(uint16_t code, Cp932Case how)
{
    if (how != CP932_UPPER && how != CP932_LOWER) return code;
    const bool toUpper = how == CP932_UPPER;
    for (const CaseRun& run : kCaseRuns) {
        const uint16_t from = toUpper ? run.lower : run.upper;
        const uint16_t gapFrom = toUpper ? run.gap : 0;
        const int k = RunIndex(code, from, run.count, gapFrom);
        if (k >= 0) return toUpper ? RunCode(run.upper, k, 0) : RunCode(run.lower, k, run.gap);
    }
    return code;
}

void Cp932_ChangeCase(char* text, Cp932Case how)
{
    const bool toUpper = how == CP932_UPPER_ASCII || how == CP932_UPPER;
    const bool wide = how == CP932_UPPER || how == CP932_LOWER;
    for (char* p = text; *p;) {
        const size_t len = Cp932_CharLen(p);
        if (len == 1) {
            const char c = *p;
            if (toUpper && c >= 'a' && c <= 'z') *p = static_cast<char>(c - 'a' + 'A');
            if (!toUpper && c >= 'A' && c <= 'Z') *p = static_cast<char>(c - 'A' + 'a');
        } else if (wide) {
            const uint16_t code = Cp932_CaseOf(CodeAt(p), how);
            p[0] = static_cast<char>(code >> 8);
            p[1] = static_cast<char>(code & 0xFF);
        }
        p += len;
    }
}
