// Save data files ("KVSD", version 480) written and read apart from the engine, for tests
// that load what a game of the field would have saved and check what the engine writes.
//
// The file: "KVSD", the version, the record count, the capacity 1024, 1024 record offsets
// (entry n - 1 for record n, 0 for none; an offset is where the record's number lies), then
// from 4112 the records: a 4-byte number, a 12-byte header (kind 0 variable, 1 layer, 2
// group; the byte 1; the variable number; the stored size; the original size) and the stored
// bytes. A variable or layer record stores one zlib stream of its body; a group record its
// members' records (header and stream) back to back.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

inline constexpr uint32_t SAVE_VERSION = 480;
inline constexpr size_t SAVE_RECORDS_AT = 4112;

enum SaveKind : uint8_t { SAVE_VARIABLE = 0, SAVE_LAYER = 1, SAVE_GROUP = 2 };

// ---- Bodies (uncompressed).

// A variable body: value type (1 integer, 2 real, 3 string), the dimension sizes (none for a
// single element), the data byte count and the data.
std::string SaveVariableBody(uint32_t type, const std::vector<uint32_t>& dims, const std::string& data);
// Data of number elements (8 bytes each) and of string elements (a length and the bytes).
std::string SaveIntData(const std::vector<int64_t>& values);
std::string SaveRealData(const std::vector<double>& values);
std::string SaveStringData(const std::vector<std::string>& values);
// A layer body: 1600, the pixel byte count, a 1600-byte block holding only the width (at
// 120) and the height (at 124), the pixels (B, G, R, A rows).
std::string SaveLayerBody(int32_t width, int32_t height, const std::string& bgra);

// ---- Records.

struct SaveRecord {
    uint32_t number = 1;
    uint8_t kind = SAVE_VARIABLE;
    uint8_t one = 1;
    uint16_t variable = 0;
    std::string stored;       // the bytes after the header
    uint32_t storedSize = 0;  // as the header says (normally stored.size())
    uint32_t originalSize = 0;
    uint64_t at = 0; // where its number lies in the file (filled by ParseSaveFile)
};

// A record of one body compressed at zlib level 1, as the engine saves it.
SaveRecord SaveBodyRecord(uint32_t number, SaveKind kind, uint16_t variable, const std::string& body);
// A group record of whole-variable members: each a header with its variable number and its
// body's stream.
SaveRecord SaveGroupRecord(uint32_t number, const std::vector<std::pair<uint16_t, std::string>>& members);

// ---- Files.

struct SaveFileOptions {
    std::string magic = "KVSD";
    uint32_t version = SAVE_VERSION;
    int64_t count = -1; // -1: the number of records
    uint32_t capacity = 1024;
};

// A file of the records in the order given, each table entry pointing at its record.
std::string SaveFileImage(const std::vector<SaveRecord>& records, const SaveFileOptions& options = {});

// ---- Reading.

struct SaveFileView {
    std::string magic;
    uint32_t version = 0, count = 0, capacity = 0;
    std::array<uint32_t, 1024> table{};
    // Every record from 4112 to the end, in file order (false from ParseSaveFile when the
    // walk does not end at the end of the file).
    std::vector<SaveRecord> records;
};
bool ParseSaveFile(const std::string& bytes, SaveFileView* view);

// The record that table entry `number` points at, or null.
const SaveRecord* FindSaveRecord(const SaveFileView& view, uint32_t number);

// The stored bytes inflated; false when they are not one zlib stream of `original` bytes.
bool InflateSaved(const std::string& stored, uint32_t original, std::string* body);

} // namespace gamedata
