// The save data file as the writer and the reader share it (all values little-endian):
//
//   0     "KVSD"
//   4     version 480
//   8     number of records stored
//   12    capacity 1024
//   16    1024 record offsets: entry n - 1 belongs to record number n, 0 when there is none;
//         an offset is the file position of the record's number
//   4112  records, back to back: a 4-byte record number, a 12-byte record header (kind, the
//         constant 1, variable number, stored size, original size), then the stored bytes
//
// Stored bytes of a variable or layer record are one zlib stream of the body; those of a
// group record are variable sub-records (a header and its stream each) back to back. Also the
// save file names the commands take, the codes they report and their boxes' texts. Internal
// to the save data commands (and the tests and fuzz target that drive them).
#pragma once
#include "include/player_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

enum SdErrCode : int {
    ERR_SAVE_OPEN = 102100,           // command, parameter, file name
    ERR_SAVE_EMPTY = 102110,          // command, parameter: the record number has no record
    ERR_SAVE_TYPE = 102120,           // command, the command that declares the target's type
    ERR_SAVE_WRITE = 102140,          // command, file name, errno, its text
    ERR_SAVE_SEPARATOR = 102150,      // command, name
    ERR_SAVE_NAME_LENGTH = 102160,    // command, name
    ERR_SAVE_PENDING = 102170,        // command, parameter, record number
    ERR_SAVE_MAGIC = 108030,          // not a save file, or one cut short or pointing past its end
    ERR_SAVE_VERSION = 108040,        //
    ERR_SAVE_LAYER_INTO_VAR = 108050, //
    ERR_SAVE_DATA_SIZE = 108070,      // a data count too large, or not what the body holds
    ERR_SAVE_DIMS = 108080,           //
    ERR_SAVE_DIM_SIZE = 108090,       //
    ERR_SAVE_VAR_INTO_LAYER = 108100, //
    ERR_SAVE_LAYER_BLOCK = 108110,    // a layer body that does not describe its picture
    ERR_SAVE_BAD_RECORD = 900000,     // a kind, value type, dimension count or member id out of range
};

inline constexpr char SD_MAGIC[4] = {'K', 'V', 'S', 'D'};
inline constexpr uint32_t SD_VERSION = 480;
inline constexpr int SD_RECORD_SLOTS = 1024;
inline constexpr size_t SD_HEAD_BYTES = 16;
inline constexpr size_t SD_TABLE_BYTES = 4 * SD_RECORD_SLOTS;
inline constexpr size_t SD_FIRST_RECORD_AT = SD_HEAD_BYTES + SD_TABLE_BYTES; // 4112
inline constexpr size_t SD_HEADER_BYTES = 12;                                // a record header
inline constexpr size_t SD_FRAME_BYTES = 4 + SD_HEADER_BYTES;                // number and header

enum SdRecordKind : uint8_t { SDREC_VARIABLE = 0, SDREC_LAYER = 1, SDREC_GROUP = 2 };

// A variable body: value type, dimension count d (0 for a single element), d sizes, data
// byte count, data. Numbers are 8 bytes an element; strings a 4-byte length and the bytes.
// The data limit bounds every body, so a string element may be as long as the data holds:
// scripts make strings longer than an expression's 4,095 bytes (a field of a text file, a
// thread's state), and a save the engine wrote must load back. The writer refuses a variable
// whose data would pass the limit.
inline constexpr uint32_t SD_DATA_LIMIT = 40000000;
inline constexpr size_t SD_VARIABLE_BODY_LIMIT = 4 + 4 + 4 * 8 + 4 + SD_DATA_LIMIT;
// A layer body: the tag 1600, the pixel byte count, the 1600-byte record block, the pixels.
inline constexpr uint32_t SD_LAYER_TAG = 1600;
inline constexpr size_t SD_LAYER_BODY_HEAD = 8 + 1600;

// Names: at most 32 bytes before ".sd" is added.
inline constexpr size_t SD_NAME_LIMIT = 32;

struct SaveRecordHeader {
    uint8_t kind; // SdRecordKind
    uint8_t one;  // always 1; never read back
    uint16_t variable;
    uint32_t storedSize;
    uint32_t originalSize;
};

inline uint32_t Sd_LoadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline void Sd_PokeU32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
// Write at *at and move it on.
inline void Sd_AppendU32(uint8_t** at, uint32_t v)
{
    Sd_PokeU32(*at, v);
    *at += 4;
}
inline void Sd_AppendU64(uint8_t** at, uint64_t v)
{
    Sd_PokeU32(*at, static_cast<uint32_t>(v));
    Sd_PokeU32(*at + 4, static_cast<uint32_t>(v >> 32));
    *at += 8;
}
inline void Sd_AppendBytes(uint8_t** at, const void* bytes, size_t n)
{
    if (n) std::memcpy(*at, bytes, n);
    *at += n;
}

SaveRecordHeader Sd_LoadRecordHeader(const uint8_t* p);
void Sd_StoreRecordHeader(uint8_t* p, const SaveRecordHeader& header);

// What the 16 head bytes of a file of `fileSize` bytes say: 0 for a save file this engine
// reads, else the code to report (108030 not a save file or shorter than its table, 108040
// another version). `head` holds min(16, fileSize) bytes.
int Sd_CheckHead(const uint8_t* head, uint64_t fileSize);
// True when a table entry points at a place a record frame can start in a file of
// `fileSize` bytes (4112 .. fileSize - 16).
bool Sd_OffsetInFile(uint32_t offset, uint64_t fileSize);

// A save file as a command names it.
struct SdFileName {
    std::string name; // lower-cased, with ".sd": what reports show
    std::string path; // the save folder followed by the name, in the engine's spelling
};

// The file parameter of command `command` made a save file name: A-Z lower-cased (double-byte
// characters kept), "/" taken as "\", ".sd" appended unless it ends so (in any case). 0, or
// -1 after reporting 102160 (more than 32 bytes) or 102150 (a "\": save files have no
// folders).
int Sd_FileName(int command, const char* given, SdFileName* out);

// The name a report gives a command and its parameter (empty when the command list has
// none).
const char* Sd_CommandName(int command);
const char* Sd_ParamName(int command, int param);

// Refuses a record number outside 1..1024 with 101000 (command, parameter, value, 1, 1024)
// when the command list's range check let it through: 0, or -1 after the report.
int Sd_CheckRecordNumber(int command, int param, int64_t number);
