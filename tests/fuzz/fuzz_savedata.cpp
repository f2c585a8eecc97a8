// Fuzz target: the save reader over save files, which come from disk and may be anything.
// The first byte picks the target (bits 0-2: an integer, a real array, a string array, an
// element of an integer or string array, a layer, or nothing), the record number (bits 6-7)
// and how the rest makes the file (bits 4-5), so that mutations reach every stage:
//   0  the rest is the whole file;
//   1  the rest is one record frame (number, header, stored bytes) behind a sound head;
//   2  the rest is a record kind and a body, which the target compresses itself;
//   3  the rest is group members (variable number, body length, body), each compressed.
// Variables and layers are made afresh for every input.
#include "foundation/memory.h"
#include "foundation/tree.h"
#include "include/command_codes.h"
#include "include/project_settings.h"
#include "include/layer_record.h"
#include "layers/blend.h"
#include "layers/layer.h"
#include "layers/pixel_kernels.h"
#include "savedata/save_reader.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/save_file.h"

#include <algorithm>
#include <cstring>

namespace {

struct Memory {
    std::string bytes;
};

bool ReadMemory(const void* context, uint64_t at, void* out, size_t length)
{
    const std::string& b = static_cast<const Memory*>(context)->bytes;
    if (at > b.size() || length > b.size() - at) return false;
    std::memcpy(out, b.data() + at, length);
    return true;
}

void MakeLayers()
{
    static const bool once = [] {
        Px_InitKernels();
        Blend_InitTables();
        g_logicalWidth = 32;
        g_logicalHeight = 16;
        auto* root = static_cast<TreeNode*>(Px_AllocZeroed(sizeof(TreeNode)));
        root->payload = Px_AllocZeroed(sizeof(LayerRecord));
        Layer_InitRootRecord(root);
        g_layerRoot = root;
        std::strcpy(g_layerPath, "W0");
        Layer_Create("W0", 32, 16, 1);
        return true;
    }();
    (void)once;
    // A leaf "pic" of 3 x 2 (a load re-creates it; a refused one must leave it).
    TreeNode* old = Tree_FindPath(g_layerRoot, "W0/pic", 0);
    if (old) Layer_FreeNode(old);
    TreeNode* node = Layer_CreateNode(g_layerRoot, "W0/pic", 0, 2);
    LayerRecord* r = node ? Tree_NewLayerRecord(node) : nullptr;
    if (!r) return;
    r->width = 3;
    r->height = 2;
    r->pixels = Layer_NewPixelBuffer(3, 2);
}

uint16_t LoadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A file whose head and table are sound and whose record `number` is `frame`.
std::string AroundFrame(uint32_t number, const std::string& frame)
{
    gamedata::ByteWriter out;
    out.Bytes("KVSD", 4);
    out.U32(480);
    out.U32(1);
    out.U32(1024);
    out.Zeros(4096);
    out.PatchU32(16 + 4 * (number - 1), 4112);
    out.Bytes(frame);
    return out.Take();
}

std::string FrameOf(const gamedata::SaveRecord& r)
{
    std::string image = gamedata::SaveFileImage({r});
    return image.substr(gamedata::SAVE_RECORDS_AT);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    g_errShowBox = [](const PlatBox&) { return 1; };
    if (size < 1) return 0;
    vmfuzz::MakeVariables();
    MakeLayers();
    const uint8_t select = data[0];
    const uint32_t number = (select >> 6) + 1u;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

    Memory file;
    switch ((select >> 4) & 3) {
    case 0: file.bytes = rest; break;
    case 1: file.bytes = AroundFrame(number, rest); break;
    case 2: {
        if (rest.empty()) return 0;
        gamedata::SaveRecord r = gamedata::SaveBodyRecord(number, gamedata::SAVE_VARIABLE, 0, rest.substr(1));
        r.kind = static_cast<uint8_t>(rest[0]);
        file.bytes = AroundFrame(number, FrameOf(r));
        break;
    }
    default: {
        std::vector<std::pair<uint16_t, std::string>> members;
        const auto* p = data + 1;
        size_t left = size - 1;
        while (left >= 4) {
            const uint16_t variable = LoadU16(p);
            const size_t length = std::min<size_t>(LoadU16(p + 2), left - 4);
            members.push_back({variable, std::string(reinterpret_cast<const char*>(p + 4), length)});
            p += 4 + length;
            left -= 4 + length;
        }
        file.bytes = AroundFrame(number, FrameOf(gamedata::SaveGroupRecord(number, members)));
        break;
    }
    }

    SdLoadTarget target{nullptr, nullptr, false, 0, false, 0};
    switch (select & 7) {
    case 0: target = {nullptr, nullptr, true, 1000, true, 0}; break;
    case 1: target = {nullptr, nullptr, true, 1001, true, 0}; break;
    case 2: target = {nullptr, nullptr, true, 1002, true, 0}; break;
    case 3: target = {nullptr, nullptr, true, 1003, false, 5}; break;
    case 4: target = {nullptr, nullptr, true, 1002, false, 4}; break;
    case 5:
        target.layerPath = "W0/pic";
        target.layer = Tree_FindPath(g_layerRoot, target.layerPath, 0);
        break;
    default: break;
    }
    const SdFileName name{"fuzz.sd", "save\\fuzz.sd"};
    const SdSource source{&file, file.bytes.size(), ReadMemory};
    Sd_LoadRecord(CMD_LOAD_SAVE_RECORD, source, static_cast<int>(number), target, name);
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    using namespace gamedata;
    const std::string ints = SaveVariableBody(1, {}, SaveIntData({7}));
    const std::string reals = SaveVariableBody(2, {4}, SaveRealData({1.5, -0.0, 1e300, 4.9e-324}));
    const std::string texts = SaveVariableBody(3, {2, 3}, SaveStringData({"a", "", "表示", "ｱ", "x", "yz"}));
    const std::string element = SaveVariableBody(1, {}, SaveIntData({-9}));
    const std::string text = SaveVariableBody(3, {}, SaveStringData({"ソ"}));
    const std::string layer = SaveLayerBody(3, 2, std::string(24, 'p'));
    const std::string bodies[] = {ints, reals, texts, element, text};
    // Whole files, each target's own record as number 1.
    for (uint8_t t = 0; t < 5; ++t) {
        std::string seed(1, static_cast<char>(t));
        seeds.push_back(seed + SaveFileImage({SaveBodyRecord(1, SAVE_VARIABLE, 0, bodies[t])}));
    }
    seeds.push_back(std::string(1, 5) + SaveFileImage({SaveBodyRecord(1, SAVE_LAYER, 0, layer)}));
    seeds.push_back(std::string(1, 6) + SaveFileImage({SaveGroupRecord(1, {{1000, ints}, {1001, reals}})}));
    // Frames, bodies and group members for records 2 and 3.
    seeds.push_back(std::string(1, 0x50) + FrameOf(SaveBodyRecord(2, SAVE_VARIABLE, 0, ints)));
    for (uint8_t t = 0; t < 5; ++t) seeds.push_back(std::string(1, static_cast<char>(0x60 + t)) + '\0' + bodies[t]);
    seeds.push_back(std::string(1, 0x65) + '\1' + layer);
    std::string members(1, static_cast<char>(0xB6));
    for (auto [v, body] : {std::pair<uint16_t, std::string>{1000, ints}, {1003, SaveVariableBody(1, {3, 4}, SaveIntData(std::vector<int64_t>(12, 2)))}}) {
        ByteWriter w;
        w.U16(v);
        w.U16(static_cast<uint16_t>(body.size()));
        members += w.Take() + body;
    }
    seeds.push_back(members);
}
