// Writes the compiled data files.
#include "tools/gamedata/compiled_files.h"

#include "foundation/str.h"
#include "tools/gamedata/bytes.h"

#include <algorithm>
#include <cstring>

namespace gamedata {

// The result is 16 bytes, and the fields go out as version, highest variable, tag, which is not
// the parameter order.
std::string VarTableFile(uint32_t highestVariable, uint32_t tag, uint32_t version)
{
    ByteWriter out;
    out.Zeros(4);
    out.U32(version);
    out.U32(highestVariable);
    out.U32(tag);
    return out.Take();
}

// A 12-byte header precedes the entries; each takes 28 bytes plus its name, which has a length
// before it and no terminator, so entries can only be walked in sequence.
std::string ScriptListFile(const std::vector<ScriptEntry>& scripts)
{
    ByteWriter out;
    out.Zeros(8);
    out.U32(static_cast<uint32_t>(scripts.size()));
    for (const auto& script : scripts) {
        out.U32(script.number);
        out.U32(static_cast<uint32_t>(script.name.size()));
        out.Bytes(script.name);
        out.Zeros(16);
        out.U32(script.value);
    }
    return out.Take();
}

std::string VarDefinitionsFile(const std::vector<VarDef>& definitions)
{
    ByteWriter out;
    out.Zeros(8);
    out.U16(static_cast<uint16_t>(definitions.size()));
    for (const auto& d : definitions) {
        out.U8(d.scope);
        out.U8(d.group);
        out.U16(d.script);
        out.U16(d.number);
        out.U8(d.type);
        out.U8(static_cast<uint8_t>(d.dims.size()));
        for (uint32_t size : d.dims) out.U32(size);
        // The type decides the size of the value: eight bytes for a number, a 16-bit length and
        // the byte code for a string, nothing for another type.
        if (d.type == TYPE_INT) {
            out.U64(static_cast<uint64_t>(d.intValue));
        } else if (d.type == TYPE_REAL) {
            uint64_t bits;
            // Copies the bit pattern rather than converting the number, so 1.0 is stored as
            // 0x3FF0000000000000.
            std::memcpy(&bits, &d.realValue, sizeof bits);
            out.U64(bits);
        } else if (d.type == TYPE_STRING) {
            out.U16(static_cast<uint16_t>(d.stringExpr.size()));
            out.Bytes(d.stringExpr);
        }
    }
    return out.Take();
}

std::string LabelTableFile(const std::vector<LabelDef>& labels)
{
    // Points into the caller's list, which stays unchanged during the call, so sorting moves no
    // names.
    struct Hashed {
        const LabelDef* label;
        uint32_t hash;
    };
    std::vector<Hashed> sorted;
    for (const auto& label : labels)
        sorted.push_back({&label, Str_MurmurHash2(label.name.data(), label.name.size())});
    // Compares top bytes only, so labels sharing a bucket keep their input order, whatever their
    // lower hash bits.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Hashed& a, const Hashed& b) { return (a.hash >> 24) < (b.hash >> 24); });

    ByteWriter out;
    out.Zeros(8);
    out.U32(static_cast<uint32_t>(sorted.size()));
    size_t first = 0;
    // Each bucket stores the index of its first label, and an empty one the start of the next
    // filled bucket or the label count. With top bytes 2, 2 and 5, buckets 0 to 2 get 0, 3 to 5
    // get 2, and the rest 3.
    for (uint32_t bucket = 0; bucket < 256; ++bucket) {
        while (first < sorted.size() && (sorted[first].hash >> 24) < bucket) ++first;
        out.U32(static_cast<uint32_t>(first));
    }
    for (const auto& entry : sorted) {
        const LabelDef& label = *entry.label;
        // The length field is one byte, so a name may have at most 255 bytes.
        out.U8(static_cast<uint8_t>(label.name.size()));
        out.Bytes(label.name);
        out.U32(entry.hash);
        out.U32(label.pc);
        out.U16(label.script);
        out.U8(label.blockDepth);
        out.U8(label.loopDepth);
    }
    return out.Take();
}

// The fixed part is 76 bytes, so the title's length is at offset 76 and its text at 78.
std::string ProjectSettingsFile(const ProjectSettings& s)
{
    ByteWriter out;
    out.Zeros(16);
    out.U32(static_cast<uint32_t>(s.width));
    out.U32(static_cast<uint32_t>(s.height));
    out.U32(s.showAtFirstFrame);
    out.Bytes(s.pictureOrder.data(), s.pictureOrder.size());
    out.Bytes(s.soundOrder.data(), s.soundOrder.size());
    out.U32(s.threadedMode);
    out.U32(s.debugMode);
    out.U32(s.soundMode);
    out.U32(s.resizable);
    out.U32(s.framed);
    out.Zeros(16);
    out.U16(static_cast<uint16_t>(s.title.size()));
    out.Bytes(s.title);
    return out.Take();
}

} // namespace gamedata
