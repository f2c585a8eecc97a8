// What the layer commands share: reading their bound parameters, naming the layer their
// path parameters give, and the names their reports carry. Internal to the layer commands.
#pragma once
#include "foundation/tree.h"
#include "include/arg_slots.h"
#include "vm/compiled_data.h"

#include <cstdint>
#include <string>

namespace layer_args {

inline bool Has(int p)
{
    return g_paramSlot[p] != 0;
}
inline int64_t Num(int p)
{
    return g_argValue[g_paramSlot[p]];
}
inline int32_t Op(int p)
{
    return g_argOperator[g_paramSlot[p]];
}
inline const char* Str(int p)
{
    const char* s = Has(p) ? g_argString[g_paramSlot[p]] : nullptr;
    return s ? s : "";
}

inline const char* CommandName(int code)
{
    return g_cmdNames[code] ? g_cmdNames[code] : "";
}
inline const char* ParamName(int code, int p)
{
    return g_paramNames[code] && p < g_paramCounts[code] && g_paramNames[code][p] ? g_paramNames[code][p]
                                                                                  : "";
}

// The path a string parameter names, with "." and the decimal number of `suffix` appended
// when that parameter is given, normalised against g_layerPath (spaces refused) into `out`
// (TREE_PATH_BYTES). 1 when the path ended with "/", 0 otherwise, -1 after a report.
inline int ResolvePath(char* out, int pathParam, int suffix)
{
    std::string path = Str(pathParam);
    if (Has(suffix)) path += "." + std::to_string(Num(suffix));
    return Tree_NormalizePath(out, path.c_str(), g_layerPath, 0);
}

// The layer node at a normalised path: a group or a leaf. Null when there is none (or no
// layer tree yet).
inline TreeNode* FindLayer(const char* path, bool group)
{
    return g_layerRoot ? Tree_FindPath(g_layerRoot, path, group ? 1 : 0) : nullptr;
}

} // namespace layer_args
