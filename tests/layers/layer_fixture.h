// Shared by the layer tests: the script machine with the writer's command list (through
// which the layer commands bind their arguments), error texts for the layer codes, the
// kernels and blend tables, a fresh layer tree of its own with "W0" shown by window 0, and
// helpers that run a command, paint a picture as a decoder would and end a frame the way
// the frame step does.
#pragma once
#include "foundation/memory.h"
#include "foundation/tree.h"
#include "include/layer_record.h"
#include "include/player_settings.h"
#include "include/window_record.h"
#include "layers/blend.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "layers/layer_commands.h"
#include "layers/pixel_kernels.h"
#include "tests/vm/vm_fixture.h"
#include "vm/command_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace layertest {

using vmtest::Arg;
using vmtest::E;

// Texts for the codes the layer tree, the commands and the compositor report (the writer's
// defaults name every value passed).
inline std::vector<gamedata::ErrorText> LayerErrorTexts()
{
    return gamedata::DefaultErrorTexts();
}

// Arguments: a number (with its assignment operator), a string, a variable reference.
inline Arg N(uint8_t p, int64_t v, uint8_t op = ARG_OP_SET)
{
    return {p, 1, E().Int(v), op};
}
inline Arg S(uint8_t p, const std::string& text)
{
    return {p, 3, E().Str(text)};
}
inline Arg V(uint8_t p, uint16_t variable)
{
    return {p, 1, E().Ref(variable)};
}

// A UTF-8 literal as the boxes record their texts.
inline const char* U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

inline uint32_t PixelOf(const LayerRecord* r, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, r->pixels + (static_cast<size_t>(y) * r->width + x) * 4, 4);
    return v;
}

class LayerTest : public vmtest::VmTest {
protected:
    static constexpr int32_t W = 64, H = 48;

    LayerTest()
    {
        static const bool prepared = [] {
            Px_InitKernels();
            Blend_InitTables();
            return true;
        }();
        (void)prepared;
        savedSet_ = g_pxSet;
        savedImpl_ = g_pxImpl;
        std::string kve = gamedata::ErrorTextTable(LayerErrorTexts());
        Err_SetTextImage(Image(kve), kve.size());
        g_logicalWidth = W;
        g_logicalHeight = H;

        // A layer tree of this test's own: the unnamed root and "W0".
        savedRoot_ = g_layerRoot;
        root_ = static_cast<TreeNode*>(Px_AllocZeroed(sizeof(TreeNode)));
        root_->payload = Px_AllocZeroed(sizeof(LayerRecord));
        Layer_InitRootRecord(root_);
        g_layerRoot = root_;
        std::strcpy(g_layerPath, "W0");
        EXPECT_NE(Layer_Create("W0", W, H, 1), nullptr);
        w0_ = Tree_FindPath(g_layerRoot, "W0", 1);

        for (int i = 0; i < WND_COUNT; ++i) {
            savedWindows_[i] = g_windows[i];
            windows_[i].index = i;
            g_windows[i] = &windows_[i];
        }
        WindowRecord& main = windows_[0];
        main.show = 1;
        main.layerNode = w0_;
        main.logicalWidth = W;
        main.logicalHeight = H;
        Layer_Record(w0_)->windowRoot = 1;
    }

    ~LayerTest() override
    {
        while (root_->firstChild) Layer_DeleteTree(root_->firstChild);
        Px_Free(root_->payload);
        Px_Free(root_);
        g_layerRoot = savedRoot_;
        for (int i = 0; i < WND_COUNT; ++i) g_windows[i] = savedWindows_[i];
        g_readbackLayer = nullptr;
        g_sceneDirty = 0;
        g_gpuScene = 0;
        g_messageLayerFreed = nullptr;
        g_hitTestEnabled = 0;
        g_hitTestLayer = nullptr;
        g_hitTestNode = nullptr;
        g_engineSwitches[1] = 1;
        Px_UseKernels(savedSet_, savedImpl_);
    }

    // Runs command `code` over the arguments through the command table, as the interpreter
    // would after setting the current instruction.
    int Run(int code, const std::vector<Arg>& args)
    {
        SetInstruction(args);
        return g_cmdTable[code]();
    }

    static TreeNode* Node(const char* path, bool group = false)
    {
        return Tree_FindPath(g_layerRoot, path, group ? 1 : 0);
    }
    static LayerRecord* Rec(const char* path, bool group = false) { return Layer_Record(Node(path, group)); }
    LayerRecord* W0() const { return Layer_Record(w0_); }

    // A leaf `name` of w x h at (x, y) with the given order, made by the layer command: the
    // placeholder picture cut to size (opaque black).
    void MakeLeaf(const std::string& name, int32_t w, int32_t h, int64_t x, int64_t y, int64_t order)
    {
        ASSERT_EQ(Run(CMD_LAYER, {S(0, name), N(6, order), S(33, ""), N(7, w), N(8, h), N(4, x), N(5, y)}),
                  0);
    }

    // Gives a layer's picture seeded random bytes, as a decoder would fill it: with alpha
    // (hasAlpha 1) or opaque. Alpha bytes take the extreme values often, where the
    // formulas' edges are.
    static void Paint(LayerRecord* r, uint32_t seed, bool alpha)
    {
        std::mt19937 rng(seed);
        const size_t count = static_cast<size_t>(r->width) * r->height;
        for (size_t i = 0; i < count; ++i) {
            uint8_t* p = r->pixels + 4 * i;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(rng());
            const uint32_t a = rng() % 8;
            p[3] = !alpha ? 255 : a == 0 ? 0 : a == 1 ? 255 : static_cast<uint8_t>(rng());
        }
        r->hasAlpha = alpha ? 1 : 0;
    }

    // What the frame step does after the output: every change mark emptied.
    static void ClearMarks(TreeNode* first) { App_ClearLayerChanges(first); }

    // One frame of window 0: deferred changes applied, composed, marks emptied.
    int Frame()
    {
        Layer_ApplyPending(g_layerRoot->firstChild);
        const int result = Comp_DrawWindow(&windows_[0]);
        ClearMarks(g_layerRoot->firstChild);
        Layer_Record(g_layerRoot)->dirty = 0;
        return result;
    }

    TreeNode* root_ = nullptr;
    TreeNode* w0_ = nullptr;
    WindowRecord windows_[WND_COUNT]{};

private:
    TreeNode* savedRoot_ = nullptr;
    WindowRecord* savedWindows_[WND_COUNT] = {};
    PxSet savedSet_{};
    PxImpl savedImpl_{};
};

} // namespace layertest
