// Command slots 107, 108 and 109: a multi-frame picture container on a layer, loaded and
// shown frame by frame, released, and its header read by scripts.
#include "foundation/err.h"
#include "foundation/str.h"
#include "imagefiles/frame_set.h"
#include "layers/layer.h"
#include "layers/layer_args.h"
#include "vm/arg.h"
#include "vm/var.h"

#include <string>

using namespace layer_args;

namespace {

enum : int {
    P_PATH = 0,
    P_NUMBER = 1,
    P_FILE = 2,   // command 107
    P_FRAME = 3,  // command 107
    P_TARGET = 2, // command 109
    P_COUNT = 3,  // command 109, then the header values 4, 5, 6
};

// Binds the command's arguments and finds the leaf its path names: the node, or null after
// a report (sets *failed) or, with `needPath`, when parameter 0 is absent (nothing to do).
TreeNode* BindLayer(int code, bool needPath, bool* failed)
{
    *failed = true;
    if (Arg_Bind(code) != 0) return nullptr;
    if (needPath && !Has(P_PATH)) {
        *failed = false;
        return nullptr;
    }
    char path[TREE_PATH_BYTES];
    if (ResolvePath(path, P_PATH, P_NUMBER) < 0) return nullptr;
    TreeNode* node = FindLayer(path, false);
    if (!node) {
        Err_ReportScriptf(ERR_LAYER_NOT_FOUND, 1, CommandName(code), path);
        return nullptr;
    }
    *failed = false;
    return node;
}

} // namespace

int Cmd_FrameSet()
{
    bool failed = false;
    TreeNode* node = BindLayer(CMD_FRAME_SET, true, &failed);
    if (!node) return failed ? -1 : 0;
    if (Has(P_FILE)) {
        std::string name = Str(P_FILE);
        Str_LowerPath(name.data());
        Str_ReplaceChar(name.data(), '/', '\\');
        // A container that cannot be had is reported; the frame is still asked for (of the
        // container the layer keeps).
        Img_FrameSetLoad(node, name.c_str());
    }
    if (Has(P_FRAME)) Img_FrameSetShow(node, static_cast<int32_t>(Num(P_FRAME)));
    return 0;
}

int Cmd_FrameSetRelease()
{
    bool failed = false;
    TreeNode* node = BindLayer(CMD_FRAME_SET_RELEASE, true, &failed);
    if (!node) return failed ? -1 : 0;
    Layer_FreeFrameData(Layer_Record(node));
    return 0;
}

int Cmd_FrameSetInfo()
{
    bool failed = false;
    TreeNode* node = BindLayer(CMD_FRAME_SET_INFO, false, &failed);
    if (!node) return -1;
    if (!Has(P_TARGET)) return 0;
    const int slot = g_paramSlot[P_TARGET];
    const int32_t var = g_argVarId[slot];
    const int64_t element = g_argVarElem[slot];
    const LayerRecord* r = Layer_Record(node);
    const FrameSet* set = r ? r->frameSet : nullptr;
    // Without a container the target reads 0 (or 0.0); a string target is an error.
    if (!set) {
        Var_SetInt(var, element, 0);
        return 0;
    }
    const int32_t values[4] = {set->frameCount, set->value4, set->value5, set->value6};
    for (int p = P_COUNT; p < P_COUNT + 4; ++p)
        if (Has(p)) {
            Var_SetInt(var, element, values[p - P_COUNT]);
            break;
        }
    return 0;
}
