// The development compiler's result page.
#include "tools/gamedata/compiler_result.h"

#include "tools/gamedata/bytes.h"

namespace gamedata {

// Joins named files into one run of length-prefixed records, with neither a count nor an end mark.
// The name "ab" gets length 3, its NUL included.
std::string CompilerResultImage(const std::vector<std::pair<std::string, std::string>>& files)
{
    ByteWriter out;
    for (const auto& [name, bytes] : files) {
        out.U32(static_cast<uint32_t>(name.size() + 1));
        out.Bytes(name.c_str(), name.size() + 1);
        out.U32(static_cast<uint32_t>(bytes.size()));
        out.Bytes(bytes);
    }
    return out.Take();
}

} // namespace gamedata
