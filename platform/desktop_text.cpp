// Code page 932 <-> UTF-8 for what the windows show and receive (titles, dropped names).
// Unconvertible characters become "?" so no raw bytes reach the desktop or the engine.
#include "platform/sdl_internal.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

std::string Convert(const char* to, const char* from, std::string_view text)
{
    std::string out;
    if (text.empty()) return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter at all: keep the ASCII part, which both encodings share.
        for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
        return out;
    }
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // An invalid or unconvertible sequence: one "?" for it, then on past it. A
        // double-byte (or multi-byte) character is skipped whole where its length shows.
        out.push_back('?');
        auto lead = static_cast<unsigned char>(*in);
        size_t skip = 1;
        if (std::string_view(from) == "UTF-8") {
            skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        } else if (lead >= 0x81 && lead <= 0xFE && (lead < 0xA1 || lead > 0xDF)) {
            skip = 2;
        }
        skip = std::min(skip, inLeft);
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string PlatCp932ToUtf8(std::string_view cp932)
{
    return Convert("UTF-8", "CP932", cp932);
}

std::string PlatUtf8ToCp932(std::string_view utf8)
{
    return Convert("CP932", "UTF-8", utf8);
}
