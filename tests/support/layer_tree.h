// A layer tree of a test's own for games run headless: the unnamed root and "W0" of the
// given size, as the start-up makes them, with the kernels and blend tables ready; the tree
// before it comes back when the object goes.
#pragma once
#include "foundation/memory.h"
#include "foundation/tree.h"
#include "include/layer_record.h"
#include "layers/blend.h"
#include "layers/layer.h"
#include "layers/pixel_kernels.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qvtest {

class LayerTree {
public:
    LayerTree(int32_t width, int32_t height)
    {
        static const bool prepared = [] {
            Px_InitKernels();
            Blend_InitTables();
            return true;
        }();
        (void)prepared;
        root_ = static_cast<TreeNode*>(Px_AllocZeroed(sizeof(TreeNode)));
        root_->payload = Px_AllocZeroed(sizeof(LayerRecord));
        Layer_InitRootRecord(root_);
        g_layerRoot = root_;
        std::strcpy(g_layerPath, "W0");
        EXPECT_NE(Layer_Create("W0", width, height, 1), nullptr);
    }
    ~LayerTree()
    {
        while (root_->firstChild) Layer_DeleteTree(root_->firstChild);
        Px_Free(root_->payload);
        Px_Free(root_);
        g_layerRoot = saved_;
        g_layerPath[0] = '\0';
    }
    LayerTree(const LayerTree&) = delete;
    LayerTree& operator=(const LayerTree&) = delete;

private:
    TreeNode* saved_ = g_layerRoot;
    TreeNode* root_ = nullptr;
};

} // namespace qvtest
