// Writes the error text table.
#include "tools/gamedata/error_texts.h"

#include "tools/gamedata/bytes.h"

namespace gamedata {

// Serialises error texts; this form passes the true entry count to the overload below, which does
// the writing.
std::string ErrorTextTable(const std::vector<ErrorText>& entries)
{
    return ErrorTextTable(entries, static_cast<int32_t>(entries.size()));
}

// All entries are written whatever declaredCount says, so the two can differ on purpose.
std::string ErrorTextTable(const std::vector<ErrorText>& entries, int32_t declaredCount)
{
    ByteWriter out;
    out.Zeros(8);
    out.U32(static_cast<uint32_t>(declaredCount));
    out.Zeros(4);
    for (const auto& entry : entries) {
        out.U32(static_cast<uint32_t>(entry.code));
        out.Bytes(entry.text);
        out.U8(0);
    }
    return out.Take();
}

} // namespace gamedata
