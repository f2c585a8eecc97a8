// The save file's head and record headers, and the names of save files.
#include "savedata/save_format.h"

#include "foundation/err.h"
#include "foundation/str.h"
#include "vm/compiled_data.h"
#include "vm/vm_errors.h"

#include <cstring>

// Fields are put together byte by byte, so the host's byte order and struct padding don't matter.
// `p` needs 12 readable bytes; kind and sizes come back unchecked.
SaveRecordHeader Sd_LoadRecordHeader(const uint8_t* p)
{
    SaveRecordHeader h;
    h.kind = p[0];
    h.one = p[1];
    h.variable = static_cast<uint16_t>(p[2] | p[3] << 8);
    h.storedSize = Sd_LoadU32(p + 4);
    h.originalSize = Sd_LoadU32(p + 8);
    return h;
}

void Sd_StoreRecordHeader(uint8_t* p, const SaveRecordHeader& h)
{
    p[0] = h.kind;
    p[1] = h.one;
    p[2] = static_cast<uint8_t>(h.variable);
    p[3] = static_cast<uint8_t>(h.variable >> 8);
    Sd_PokeU32(p + 4, h.storedSize);
    Sd_PokeU32(p + 8, h.originalSize);
}

int Sd_CheckHead(const uint8_t* head, uint64_t fileSize)
{
    // The size test must come first: `head` holds no more bytes than the file, and 8 cover the
    // magic and the version read below.
    if (fileSize < 8 || std::memcmp(head, SD_MAGIC, 4) != 0) return ERR_SAVE_MAGIC;
    if (Sd_LoadU32(head + 4) != SD_VERSION) return ERR_SAVE_VERSION;
    // A file cut short inside its table (a copy that broke off) would give offsets made of
    // whatever follows.
    if (fileSize < SD_FIRST_RECORD_AT) return ERR_SAVE_MAGIC;
    return 0;
}

bool Sd_OffsetInFile(uint32_t offset, uint64_t fileSize)
{
    // The middle test keeps the unsigned subtraction from wrapping. A file of 4128 bytes accepts
    // offset 4112 alone.
    return offset >= SD_FIRST_RECORD_AT && fileSize >= SD_FRAME_BYTES && offset <= fileSize - SD_FRAME_BYTES;
}

const char* Sd_CommandName(int command)
{
    return g_cmdNames[command] ? g_cmdNames[command] : "";
}

const char* Sd_ParamName(int command, int param)
{
    const char* const* names = g_paramNames[command];
    return names && param < g_paramCounts[command] && names[param] ? names[param] : "";
}

int Sd_CheckRecordNumber(int command, int param, int64_t number)
{
    // Compared in 64 bits, so 4294967297 is refused instead of being cut down to 1.
    if (number >= 1 && number <= SD_RECORD_SLOTS) return 0;
    Err_ReportScriptf(ERR_ARG_RANGE, 1, Sd_CommandName(command), Sd_ParamName(command, param), number, 1,
                      SD_RECORD_SLOTS);
    return -1;
}

int Sd_FileName(int command, const char* given, SdFileName* out)
{
    std::string name = given ? given : "";
    Str_LowerPath(name.data());
    Str_ReplaceChar(name.data(), '/', '\\');
    // Measured before the suffix is added: a 32-byte name may grow to 35, while a ".sd" already
    // given counts towards the 32.
    if (name.size() > SD_NAME_LIMIT) {
        Err_ReportScriptf(ERR_SAVE_NAME_LENGTH, 1, Sd_CommandName(command), name.c_str());
        return -1;
    }
    // Steps by whole characters, because the second byte of a double-byte character can equal a
    // backslash.
    for (const char* p = name.c_str(); *p; p += Str_CharLen(p)) {
        if (*p == '\\') {
            Err_ReportScriptf(ERR_SAVE_SEPARATOR, 1, Sd_CommandName(command), name.c_str());
            return -1;
        }
    }
    if (!Str_EndsWithNoCase(name.c_str(), ".sd")) name += ".sd";
    // The path must be built before `name` is moved from.
    out->path = std::string(g_saveFolder) + name;
    out->name = std::move(name);
    return 0;
}
