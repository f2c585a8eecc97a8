// Code page 932 conversions through iconv. One converter pair per thread, because file
// loads run on the sound thread too and an iconv descriptor keeps shift state.
#include "platform/text_codec.h"

#include <cerrno>
#include <iconv.h>

namespace {

class Converter {
public:
    Converter(const char* to, const char* from, bool utf8Input)
        : cd_(iconv_open(to, from)), utf8Input_(utf8Input)
    {
    }
    ~Converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string Convert(std::string_view in)
    {
        std::string out;
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            // No converter on this system: keep ASCII, mark everything else.
            for (char c : in) out += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
            return out;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 3 + 16);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        size_t used = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (r != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else {
                // EILSEQ or a truncated sequence at the end: one character becomes "?", and
                // the whole character is skipped where its first byte shows its length.
                if (out.size() - used < 1) out.resize(out.size() * 2);
                out[used++] = '?';
                size_t skip = CharacterBytes(src, srcLeft);
                src += skip;
                srcLeft -= skip;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        out.resize(used);
        return out;
    }

private:
    // Bytes of the character at `p` that did not convert: a code page 932 pair, or a UTF-8
    // lead with the continuation bytes that follow it.
    size_t CharacterBytes(const char* p, size_t left) const
    {
        auto lead = static_cast<unsigned char>(p[0]);
        if (!utf8Input_)
            return (left >= 2 && lead >= 0x81 && lead <= 0xFE && (lead < 0xA1 || lead > 0xDF)) ? 2 : 1;
        size_t n = 1;
        while (n < left && n < 4 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
        return n;
    }

    iconv_t cd_;
    bool utf8Input_;
};

// Both encodings spell the ASCII range alike, byte for byte; most names the engine converts
// (paths, file names) are ASCII, and they need no converter, so the code page's module is
// loaded when a text first needs it.
bool Ascii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace

std::string Plat_Cp932ToUtf8(std::string_view cp932)
{
    if (Ascii(cp932)) return std::string(cp932);
    thread_local Converter converter("UTF-8", "CP932", false);
    return converter.Convert(cp932);
}

std::string Plat_Utf8ToCp932(std::string_view utf8)
{
    if (Ascii(utf8)) return std::string(utf8);
    thread_local Converter converter("CP932", "UTF-8", true);
    return converter.Convert(utf8);
}
