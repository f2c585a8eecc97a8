// Name forms shared by the writers; the scrambling comes from the engine's own tables so
// that writer and reader cannot drift apart.
#include "tools/gamedata/names.h"

#include "foundation/file_source.h"
#include "foundation/scramble.h"
#include "foundation/str.h"

namespace gamedata {

std::string EngineName(const std::string& name)
{
    std::string out = name;
    Str_ReplaceChar(out.data(), '/', '\\');
    return out;
}

std::string LookupName(const std::string& name)
{
    std::string out = EngineName(name);
    Str_LowerPath(out.data());
    return out;
}

uint32_t NameHash(const std::string& name)
{
    std::string lookup = LookupName(name);
    return Str_MurmurHash2(lookup.data(), lookup.size());
}

uint8_t NameLengthCode(size_t length)
{
    File_InitScrambleTables();
    for (int c = 0; c < 256; ++c)
        if (g_nameLengthMap[255 - c] == length) return static_cast<uint8_t>(c);
    return 0; // no name is longer than 255 bytes; callers check
}

std::string Inverted(const std::string& bytes)
{
    std::string out = bytes;
    for (char& c : out) c = static_cast<char>(~c);
    return out;
}

uint8_t TypeFromName(const std::string& name)
{
    return File_TypeFromName(name.c_str());
}

} // namespace gamedata
