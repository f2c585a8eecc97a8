// Fuzz target: the layer image command over random parameter sets on small layers. The first
// four bytes shape the layers a to d (sizes 1..16 x 1..12, alpha flag, some without pixels),
// the rest is up to 14 arguments of two bytes each: a parameter number and a value picked from
// numbers scripts give (edges, negatives, colours, sizes just past the limits) or a layer
// name for the path parameters. After the command the tree must still compose: every record
// keeps a size its buffer holds, whatever ran or was refused.
#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/tree.h"
#include "include/engine_state.h"
#include "include/project_settings.h"
#include "include/layer_record.h"
#include "layers/blend.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "layers/layer_commands.h"
#include "layers/pixel_kernels.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t W0_WIDTH = 32, W0_HEIGHT = 24;

const char* const NAMES[] = {"a",   "b", "c",       "d",  "grp/", "grp/e",
                             "a.1", "",  "missing", "a/", "../a", ":W0/b"};

const int64_t VALUES[] = {0,
                          1,
                          2,
                          3,
                          4,
                          5,
                          7,
                          8,
                          15,
                          16,
                          31,
                          100,
                          128,
                          200,
                          255,
                          256,
                          257,
                          300,
                          360,
                          -1,
                          -5,
                          -90,
                          -300,
                          1000,
                          8192,
                          8193,
                          9000,
                          100000,
                          0xFFFFFF,
                          0x1000000,
                          0xFF00FF00,
                          0xFEFFFFFF,
                          INT64_MIN,
                          INT64_MAX,
                          int64_t{1} << 32,
                          50,
                          -100000,
                          int64_t{1} << 40,
                          1700,
                          2300};

void SetUpTree()
{
    static TreeNode* root = [] {
        Px_InitKernels();
        Blend_InitTables();
        auto* node = static_cast<TreeNode*>(Px_AllocZeroed(sizeof(TreeNode)));
        node->payload = Px_AllocZeroed(sizeof(LayerRecord));
        g_logicalWidth = W0_WIDTH;
        g_logicalHeight = W0_HEIGHT;
        Layer_InitRootRecord(node);
        return node;
    }();
    while (root->firstChild) Layer_DeleteTree(root->firstChild);
    g_layerRoot = root;
    std::strcpy(g_layerPath, "W0");
    Layer_Create("W0", W0_WIDTH, W0_HEIGHT, 1);
}

// A leaf under W0 (or the group "grp") shaped by one byte.
void MakeLeaf(const char* path, uint8_t shape, uint32_t seed)
{
    TreeNode* node = Layer_CreateNode(g_layerRoot, path, 0, seed);
    LayerRecord* r = Tree_NewLayerRecord(node);
    if (!r || (shape & 0x80)) return; // a leaf without pixels, as the command makes them
    r->width = 1 + (shape & 15);
    r->height = 1 + ((shape >> 4) & 7) + (seed & 3);
    r->hasAlpha = (shape >> 6) & 1;
    r->pixels = Layer_NewPixelBuffer(r->width, r->height);
    uint32_t x = seed * 2654435761u;
    for (int32_t i = 0; i < r->width * r->height * 4; ++i) {
        x = x * 1103515245u + 12345u;
        r->pixels[i] = static_cast<uint8_t>(x >> 16);
    }
}

void CheckRecords(TreeNode* node)
{
    for (TreeNode* k = node->firstChild; k; k = k->nextSibling) {
        const LayerRecord* r = Layer_Record(k);
        if (r && (r->width < 1 || r->height < 1 || r->width > 8192 || r->height > 8192)) __builtin_trap();
        if (k->group) CheckRecords(k);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    g_errShowBox = [](const PlatBox&) { return 1; };
    if (size < 4) return 0;
    SetUpTree();
    Layer_Create("W0/grp", 12, 10, 9);
    const char* leaves[] = {"W0/a", "W0/b", "W0/c", "W0/d"};
    for (int i = 0; i < 4; ++i) MakeLeaf(leaves[i], data[i], static_cast<uint32_t>(i + 1));
    MakeLeaf("W0/grp/e", data[0] ^ data[1], 5);

    std::vector<vmfuzz::Argument> args;
    bool given[128] = {};
    for (size_t at = 4; at + 1 < size && args.size() < 14; at += 2) {
        const int p = data[at] % 70;
        if (given[p]) continue; // one record per parameter, as the compiler writes them
        given[p] = true;
        const uint8_t pick = data[at + 1];
        gamedata::ExprCode code;
        if (p <= 3 || p == 11)
            code.Str(p == 11 ? "text" : NAMES[pick % std::size(NAMES)]);
        else if (pick >= 128)
            code.Int(static_cast<int8_t>(pick - 192)); // small numbers, either sign
        else
            code.Int(VALUES[pick % std::size(VALUES)]);
        args.push_back({static_cast<uint8_t>(p), code});
    }
    vmfuzz::SetInstruction(args);
    Cmd_LayerImage();
    g_curInstr = {};
    g_stopFlag = 0;

    CheckRecords(g_layerRoot);
    // Whatever the command left, the tree composes.
    TreeNode* w0 = Tree_FindPath(g_layerRoot, "W0", 1);
    if (w0) {
        Layer_MarkWholePicture(Layer_Record(w0));
        Layer_ApplyPending(g_layerRoot->firstChild);
        Comp_ComposeLayer(w0, 0);
    }
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    // Each operation parameter once, with a first layer, a second and a few values.
    for (int op = 24; op < 70; ++op)
        seeds.push_back(std::string{'\x15', '\x37', '\x08', '\x5B', 0, 0, 1, 1, static_cast<char>(op), 1, 9,
                                    static_cast<char>(op % 40), 12, '\x82', 13, '\x81'});
    seeds.push_back(std::string{'\x0F', '\x0F', '\x0F', '\x0F', 0, 4, 1, 0, 25, 1, 16, 11, 17, 12});
}
