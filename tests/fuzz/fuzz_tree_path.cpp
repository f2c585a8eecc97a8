// Fuzz target: object paths from scripts, normalised against a current path and looked up.
// The input is the path, a NUL, then the base.
#include "foundation/err.h"
#include "foundation/tree.h"
#include "tests/fuzz/fuzz.h"

#include <cstring>
#include <string>

namespace {

TreeNode* Root()
{
    static TreeNode* root = [] {
        static TreeNode base{};
        Tree_CreateNode(&base, "W0", 1, 1);
        Tree_CreateNode(&base, "W0/a", 1, 1);
        Tree_CreateNode(&base, "W0/a/b", 0, 1);
        Tree_CreateNode(&base, "W0/\x95\x5C", 0, 2);
        return &base;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_errDialogShown = 1; // reports compose but show nothing
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string path = input.substr(0, split);
    std::string base = split == std::string::npos ? "W0" : input.substr(split + 1);
    base = base.substr(0, std::strlen(base.c_str()));
    char out[TREE_PATH_BYTES];
    if (Tree_NormalizePath(out, path.c_str(), base.c_str(), size > 0 && (data[0] & 1)) >= 0) {
        for (uint8_t mode = 0; mode < 3; ++mode) Tree_FindPath(Root(), out, mode);
    }
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    for (const char* path : {"a/b", "a/../a/./b/", ":W0/a//b", "../../x y", "\x95\x5C/\xB1/", "a/.."})
        seeds.push_back(std::string(path) + '\0' + "W0");
}
