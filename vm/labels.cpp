// The label table kvbin\kvl.kbn and the lookup of labels by name through its 256 buckets.
#include "foundation/str.h"
#include "vm/compiled_data.h"
#include "vm/compiled_file.h"
#include "vm/image_reader.h"

#include <cstring>
#include <memory>
#include <vector>

LabelRecord** g_labels = nullptr;
int32_t g_labelCount = 0;
uint32_t g_labelBuckets[256];

namespace {

constexpr const char* KVL_NAME = "kvbin\\kvl.kbn";
constexpr size_t RECORD_FIXED_BYTES = 13; // length, hash, pc, script, two depths

struct LabelTables {
    std::vector<LabelRecord> records;
    std::vector<LabelRecord*> pointers;
    std::vector<std::unique_ptr<char[]>> names;
};
std::unique_ptr<LabelTables> g_tables;

} // namespace

int Label_ParseLabels(const uint8_t* image, size_t size)
{
    ImageReader in(image, size, 8);
    uint32_t count = in.U32();
    uint32_t buckets[256];
    for (auto& start : buckets) start = in.U32();
    if (!in.ok() || count > in.left() / RECORD_FIXED_BYTES) return compiled::Damaged(KVL_NAME);
    buckets[0] = 0;

    auto t = std::make_unique<LabelTables>();
    t->records.resize(count);
    t->names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        LabelRecord& label = t->records[i];
        uint8_t length = in.U8();
        const uint8_t* name = in.Bytes(length);
        label.hash = in.U32();
        label.pc = in.U32();
        label.script = in.U16();
        label.blockDepth = in.U8();
        label.loopDepth = in.U8();
        // A label must lead into a script the list names: its body is loaded by that number.
        if (!in.ok() || label.script >= g_scriptCount) return compiled::Damaged(KVL_NAME);
        t->names[i].reset(new char[length + 1]());
        std::memcpy(t->names[i].get(), name, length);
        label.name = t->names[i].get();
        label.nameLength = length;
    }
    for (auto& label : t->records) t->pointers.push_back(&label);

    g_tables = std::move(t);
    g_labels = g_tables->pointers.data();
    g_labelCount = static_cast<int32_t>(count);
    std::memcpy(g_labelBuckets, buckets, sizeof g_labelBuckets);
    return 0;
}

int Label_LoadLabels()
{
    return compiled::Load(KVL_NAME, compiled::Order::Common, Label_ParseLabels);
}

int32_t Label_Find(const char* name, size_t length)
{
    uint32_t hash = Str_MurmurHash2(name, length);
    uint32_t start = g_labelBuckets[hash >> 24];
    // The scan runs on past the bucket's end to the end of the table.
    for (uint32_t i = start; i < static_cast<uint32_t>(g_labelCount); ++i) {
        const LabelRecord* label = g_labels[i];
        if (label->hash == hash && label->nameLength == length && std::memcmp(label->name, name, length) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}
