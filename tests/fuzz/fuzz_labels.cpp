// Fuzz target: the label table kvbin\kvl.kbn, and finding every label by its name through
// the buckets. Seeds are the writer's tables.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    if (Label_ParseLabels(data, size) != 0) return 0;
    for (int32_t i = 0; i < g_labelCount; ++i) {
        const LabelRecord* label = g_labels[i];
        int32_t found = Label_Find(label->name, label->nameLength);
        if (found >= g_labelCount) __builtin_trap();
    }
    Label_Find("SYSTEM_START", 12);
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    std::vector<gamedata::LabelDef> labels = {{"SYSTEM_START"}, {"SUB", 12, 1, 2, 3}, {"ラベル", 4, 0}};
    for (int k = 0; k < 20; ++k) labels.push_back({"L" + std::to_string(k), static_cast<uint32_t>(k), 1});
    seeds.push_back(gamedata::LabelTableFile(labels));
    seeds.push_back(gamedata::LabelTableFile({}));
}
