// Writes and reads save data files, field by field from their layout.
#include "tools/gamedata/save_file.h"

#include "tools/gamedata/bytes.h"

#include <zlib.h>

#include <cstring>

namespace gamedata {

// Works in layers: the body builders lay out uncompressed values or pixels, the record builders
// deflate those bodies and note both sizes, and SaveFileImage joins the records behind a table of
// their offsets. Reading goes the other way. ParseSaveFile splits a file into records without
// inflating them, FindSaveRecord resolves a number through the table, and InflateSaved restores a
// body.
std::string SaveVariableBody(uint32_t type, const std::vector<uint32_t>& dims, const std::string& data)
{
    ByteWriter out;
    out.U32(type);
    out.U32(static_cast<uint32_t>(dims.size()));
    for (uint32_t d : dims) out.U32(d);
    out.U32(static_cast<uint32_t>(data.size()));
    out.Bytes(data);
    return out.Take();
}

std::string SaveIntData(const std::vector<int64_t>& values)
{
    ByteWriter out;
    for (int64_t v : values) out.U64(static_cast<uint64_t>(v));
    return out.Take();
}

std::string SaveRealData(const std::vector<double>& values)
{
    ByteWriter out;
    for (double v : values) {
        uint64_t bits;
        // Copies the bit pattern instead of converting the number: 1.0 is written as
        // 0x3FF0000000000000.
        std::memcpy(&bits, &v, 8);
        out.U64(bits);
    }
    return out.Take();
}

std::string SaveStringData(const std::vector<std::string>& values)
{
    ByteWriter out;
    for (const std::string& v : values) {
        out.U32(static_cast<uint32_t>(v.size()));
        out.Bytes(v);
    }
    return out.Take();
}

std::string SaveLayerBody(int32_t width, int32_t height, const std::string& bgra)
{
    ByteWriter out;
    out.U32(1600);
    out.U32(static_cast<uint32_t>(bgra.size()));
    // The block starts at 8, behind the two sizes, so the width lands at byte 128 of the body and
    // the height at 132.
    const size_t block = out.Size();
    out.Zeros(1600);
    out.PatchU32(block + 120, static_cast<uint32_t>(width));
    out.PatchU32(block + 124, static_cast<uint32_t>(height));
    out.Bytes(bgra);
    return out.Take();
}

SaveRecord SaveBodyRecord(uint32_t number, SaveKind kind, uint16_t variable, const std::string& body)
{
    SaveRecord r;
    r.number = number;
    r.kind = kind;
    r.variable = variable;
    r.stored = Deflate(body, 1);
    r.storedSize = static_cast<uint32_t>(r.stored.size());
    r.originalSize = static_cast<uint32_t>(body.size());
    return r;
}

// Each member is deflated separately and the group's stored bytes are not compressed again. Member
// headers carry no record number, which makes them 12 bytes long.
SaveRecord SaveGroupRecord(uint32_t number, const std::vector<std::pair<uint16_t, std::string>>& members)
{
    SaveRecord r;
    r.number = number;
    r.kind = SAVE_GROUP;
    ByteWriter out;
    for (const auto& [variable, body] : members) {
        const std::string stored = Deflate(body, 1);
        out.U8(SAVE_VARIABLE);
        out.U8(1);
        out.U16(variable);
        out.U32(static_cast<uint32_t>(stored.size()));
        out.U32(static_cast<uint32_t>(body.size()));
        out.Bytes(stored);
        // The original size counts each member's header plus its uncompressed body: bodies of 20
        // and 30 bytes give 32 + 42 = 74.
        r.originalSize += static_cast<uint32_t>(12 + body.size());
    }
    r.stored = out.Take();
    r.storedSize = static_cast<uint32_t>(r.stored.size());
    return r;
}

std::string SaveFileImage(const std::vector<SaveRecord>& records, const SaveFileOptions& options)
{
    ByteWriter out;
    out.Bytes(options.magic);
    out.U32(options.version);
    out.U32(static_cast<uint32_t>(options.count >= 0 ? options.count : static_cast<int64_t>(records.size())));
    out.U32(options.capacity);
    // Room for 1024 four-byte offsets; with a 4-byte magic the records then start at 16 + 4096 =
    // 4112. Entries left at zero mean no record.
    out.Zeros(4096);
    for (const SaveRecord& r : records) {
        // Record 3 has its entry at 16 + 8 = 24. A number outside 1 to 1024 is still written but
        // gets no entry, and of two records with the same number the later one keeps the entry.
        if (r.number >= 1 && r.number <= 1024) out.PatchU32(16 + 4 * (r.number - 1), static_cast<uint32_t>(out.Size()));
        out.U32(r.number);
        out.U8(r.kind);
        out.U8(r.one);
        out.U16(r.variable);
        out.U32(r.storedSize);
        out.U32(r.originalSize);
        out.Bytes(r.stored);
    }
    return out.Take();
}

bool ParseSaveFile(const std::string& bytes, SaveFileView* view)
{
    *view = SaveFileView{};
    // A file of exactly this size passes and has no records.
    if (bytes.size() < SAVE_RECORDS_AT) return false;
    view->magic = bytes.substr(0, 4);
    view->version = LoadU32(bytes, 4);
    view->count = LoadU32(bytes, 8);
    view->capacity = LoadU32(bytes, 12);
    for (size_t n = 0; n < 1024; ++n) view->table[n] = LoadU32(bytes, 16 + 4 * n);
    for (size_t at = SAVE_RECORDS_AT; at < bytes.size();) {
        // A leftover shorter than a header fails the parse, but the records read before it stay in
        // the view.
        if (bytes.size() - at < 16) return false;
        SaveRecord r;
        r.at = at;
        r.number = LoadU32(bytes, at);
        r.kind = static_cast<uint8_t>(bytes[at + 4]);
        r.one = static_cast<uint8_t>(bytes[at + 5]);
        // The bytes go through uint8_t first; where char is signed, a byte from 0x80 up would
        // otherwise spread its sign into the upper bits.
        r.variable = static_cast<uint16_t>(static_cast<uint8_t>(bytes[at + 6]) | static_cast<uint8_t>(bytes[at + 7]) << 8);
        r.storedSize = LoadU32(bytes, at + 8);
        r.originalSize = LoadU32(bytes, at + 12);
        // Compares against what is left instead of adding to the offset, so a huge stored size
        // cannot wrap; the check above keeps the subtraction from going below zero.
        if (bytes.size() - at - 16 < r.storedSize) return false;
        r.stored = bytes.substr(at + 16, r.storedSize);
        at += 16 + r.storedSize;
        view->records.push_back(std::move(r));
    }
    return true;
}

// Matches by file offset and does not compare the record's own number. The pointer refers into
// view.records, so it lasts only while that vector is unchanged.
const SaveRecord* FindSaveRecord(const SaveFileView& view, uint32_t number)
{
    if (number < 1 || number > 1024 || view.table[number - 1] == 0) return nullptr;
    for (const SaveRecord& r : view.records)
        if (r.at == view.table[number - 1]) return &r;
    return nullptr;
}

bool InflateSaved(const std::string& stored, uint32_t original, std::string* body)
{
    body->assign(original, '\0');
    uLongf size = original;
    // A longer stream fails for lack of room, and a shorter one returns Z_OK with a smaller size,
    // which the second test catches. On failure the body still has the requested length.
    return uncompress(reinterpret_cast<Bytef*>(body->data()), &size, reinterpret_cast<const Bytef*>(stored.data()),
                      stored.size()) == Z_OK &&
           size == original;
}

} // namespace gamedata
