// Named object trees: insertion by priority, unlinking, path normalising and lookup, and the
// four roots made at start-up.
#include "foundation/tree.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/str.h"

#include <cstring>
#include <string>

// Keeps four trees of named nodes, with siblings doubly linked in ascending priority.
// Tree_NormalizePath joins a path to its base and resolves "./" and "../"; WalkPath then descends
// through group nodes to the parent of the last segment, where Tree_FindPath searches and
// Tree_CreateNode inserts. Names match by hash, length and exact bytes, so letter case counts.
// Tree_CreateRoots reads g_treeOwners, so the hooks and record sizes must be filled in before it
// runs.
TreeNode* g_layerRoot = nullptr;
TreeNode* g_threadRoot = nullptr;
TreeNode* g_soundRoot = nullptr;
TreeNode* g_menuRoot = nullptr;
char g_layerPath[TREE_PATH_BYTES];
char g_threadPath[TREE_PATH_BYTES];
char g_soundPath[TREE_PATH_BYTES];
char g_menuPath[TREE_PATH_BYTES];
// Scratch for Tree_NormalizePath, overwritten by each call that takes its long route, so two
// threads must not normalise at once and no result may be kept here.
char g_pathWork[TREE_PATH_BYTES];
const char g_pathSpecialChars[] = ".:/";
TreeOwnerHooks g_treeOwners[TREE_KIND_COUNT] = {};

namespace {

constexpr int ERR_TREE_NO_GROUP = 100230;
constexpr int ERR_TREE_BAD_PATH = 100242;
constexpr int ERR_TREE_NULL_PATH = 900020;

bool HasSpecialChars(const char* path)
{
    // The loop stops before the NUL, which strchr would otherwise find as the terminator of the
    // set.
    for (const char* p = path; *p; p += Str_CharLen(p))
        if (std::strchr(g_pathSpecialChars, *p)) return true;
    return false;
}

// A path too long for the 256-byte buffers is refused like a malformed one.
int RefusePath(const std::string& path)
{
    Err_ReportScriptf(ERR_TREE_BAD_PATH, 1, path.c_str());
    return -1;
}

// Walks the "/"-ended segments of `path` from `root`; the node the last segment lives under,
// with `last` at that segment. Null after reporting a missing group.
TreeNode* WalkPath(const char* path, TreeNode* root, const char** last)
{
    // For "A/B/c" the walk finds group A under the root and B under A, and leaves the last segment
    // at "c", which is not looked up. A path without "/" gives the root itself.
    TreeNode* node = root;
    const char* segment = path;
    for (const char* p = path; *p;) {
        if (*p != '/') {
            p += Str_CharLen(p);
            continue;
        }
        TreeNode* child = Tree_FindGroupChild(node, segment, static_cast<size_t>(p - segment));
        if (!child) {
            std::string missing(segment, static_cast<size_t>(p - segment));
            Err_ReportScriptf(ERR_TREE_NO_GROUP, 1, missing.c_str());
            return nullptr;
        }
        node = child;
        segment = ++p;
    }
    *last = segment;
    return node;
}

// Takes the output back over one segment: the characters back to the previous "/", then
// that "/" and any run of "/" before it.
void BackOverSegment(char* out, size_t& pos)
{
    while (pos > 0 && out[pos - 1] != '/') out[--pos] = '\0';
    while (pos > 0 && out[pos - 1] == '/') out[--pos] = '\0';
}

int AttachPayload(TreeKind kind, TreeNode* node)
{
    // Takes the result of Tree_CreateNode directly; a null there has already been reported.
    if (!node) return -1;
    const TreeOwnerHooks& owner = g_treeOwners[kind];
    // An attach hook replaces the default zeroed record completely, and its result is passed on.
    if (owner.attach) return owner.attach(node);
    node->payload = Px_AllocZeroed(owner.recordSize);
    if (!node->payload) {
        Err_Report(ERR_NO_MEMORY, 1);
        return -1;
    }
    return 0;
}

TreeNode* CreateRoot(TreeKind kind, char* pathBuffer, const char* initialPath)
{
    std::strcpy(pathBuffer, initialPath);
    auto* root = static_cast<TreeNode*>(Px_AllocZeroed(sizeof(TreeNode)));
    void* record = Px_AllocZeroed(g_treeOwners[kind].recordSize);
    if (!root || !record) {
        Px_Free(root);
        Px_Free(record);
        Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    root->payload = record;
    // The hook runs after the payload is set, so it can fill in the record.
    if (g_treeOwners[kind].initRoot) g_treeOwners[kind].initRoot(root);
    return root;
}

} // namespace

uint32_t Tree_NameHash(const char* name, size_t length)
{
    // The cleared top bit leaves room for the group mark, which is ORed in when a node is made or
    // searched for.
    return Str_MurmurHash2(name, length) & 0x7FFFFFFFu;
}

TreeNode* Tree_InsertChild(TreeNode* parent, TreeNode* node, int64_t priority)
{
    node->parent = parent;
    node->priority = priority;
    // Stops at the first sibling with a higher priority, so a node goes behind those equal to it:
    // a 5 put into 1, 5, 9 lands between 5 and 9. The node must not be linked anywhere yet.
    TreeNode* before = parent->firstChild;
    while (before && before->priority <= priority) before = before->nextSibling;
    if (before) {
        node->nextSibling = before;
        node->prevSibling = before->prevSibling;
        if (before->prevSibling) {
            before->prevSibling->nextSibling = node;
        } else {
            parent->firstChild = node;
        }
        // Must come last, since the lines above still need the old previous sibling.
        before->prevSibling = node;
    } else {
        node->nextSibling = nullptr;
        node->prevSibling = parent->lastChild;
        if (parent->lastChild) {
            parent->lastChild->nextSibling = node;
        } else {
            parent->firstChild = node;
        }
        parent->lastChild = node;
    }
    ++parent->childCount;
    return parent;
}

void Tree_UnlinkNode(TreeNode* node)
{
    // A root has no parent and is ignored. The node keeps its own parent and sibling pointers, so
    // unlinking it a second time would lower the count again.
    if (!node || !node->parent) return;
    TreeNode* parent = node->parent;
    if (parent->childCount == 1) {
        parent->firstChild = nullptr;
        parent->lastChild = nullptr;
    } else {
        if (parent->firstChild == node) parent->firstChild = node->nextSibling;
        if (parent->lastChild == node) parent->lastChild = node->prevSibling;
        if (node->prevSibling) node->prevSibling->nextSibling = node->nextSibling;
        if (node->nextSibling) node->nextSibling->prevSibling = node->prevSibling;
    }
    --parent->childCount;
}

TreeNode* Tree_ChildAt(TreeNode* node, int n)
{
    // Counts from 1: an n of 1 or less gives the first child, and one beyond the last gives null.
    TreeNode* child = node ? node->firstChild : nullptr;
    for (int i = 1; i < n && child; ++i) child = child->nextSibling;
    return child;
}

TreeNode* Tree_FindGroupChild(TreeNode* node, const char* segment, size_t length)
{
    if (!node) return nullptr;
    // With the group bit in the hash, a plain node of the same name is passed over.
    uint32_t hash = Tree_NameHash(segment, length) | TREE_GROUP_BIT;
    for (TreeNode* child = node->firstChild; child; child = child->nextSibling) {
        if (child->nameHash == hash && static_cast<size_t>(child->nameLength) == length &&
            std::memcmp(child->name, segment, length) == 0)
            return child;
    }
    return nullptr;
}

TreeNode* Tree_FindParent(const char* path, TreeNode* root)
{
    const char* last = nullptr;
    // The last segment need not exist: "A/b" gives A, and "A/b/" gives b if that is a group.
    return WalkPath(path, root, &last);
}

TreeNode* Tree_FindPath(TreeNode* root, const char* path, uint8_t mode)
{
    const char* last = nullptr;
    TreeNode* parent = WalkPath(path, root, &last);
    if (!parent) return nullptr;
    size_t length = std::strlen(last);
    uint32_t hash = Tree_NameHash(last, length);
    for (TreeNode* child = parent->firstChild; child; child = child->nextSibling) {
        // Mode 0 takes plain nodes, 1 takes groups, and any other value takes both, in which case
        // the sibling that comes first wins.
        bool kindMatches = mode == 0   ? child->nameHash == hash
                           : mode == 1 ? child->nameHash == (hash | TREE_GROUP_BIT)
                                       : (child->nameHash & ~TREE_GROUP_BIT) == hash;
        if (kindMatches && child->name && static_cast<size_t>(child->nameLength) == length &&
            std::memcmp(child->name, last, length) == 0)
            return child;
    }
    return nullptr;
}

// Returns 0, 1 when a closing "/" was taken off, or -1 after a report. The inputs are joined in a
// separate string before anything is written, so the output may be the same buffer as the path or
// the base. It needs room for TREE_PATH_BYTES.
int Tree_NormalizePath(char* out, const char* path, const char* base, uint8_t allowSpace)
{
    if (!path) path = "";
    if (!base) base = "";
    if (!HasSpecialChars(path)) {
        std::string joined = *base ? std::string(base) + "/" + path : std::string(path);
        if (joined.size() >= TREE_PATH_BYTES) return RefusePath(joined);
        std::memcpy(out, joined.c_str(), joined.size() + 1);
        return 0;
    }

    std::string work;
    // A leading ":" drops the base, so ":a" and ":/a" both give "a". A leading "/" does not: "/a"
    // with base "W0" gives "W0/a".
    if (path[0] == ':') {
        work = path + (path[1] == '/' ? 2 : 1);
    } else {
        work = base;
        if (*base) work += '/';
        work += path + (path[0] == '/' ? 1 : 0);
    }
    // This also bounds the output, because no step below writes more than it consumes.
    if (work.size() >= TREE_PATH_BYTES) return RefusePath(work);
    std::memcpy(g_pathWork, work.c_str(), work.size() + 1);
    // An empty work string gives an empty path (the output is always written, so a caller
    // never reads what its buffer held before).
    out[0] = '\0';
    if (work.empty()) return 0;

    // Whether the output ends with a "/" of its own, not the second byte of a character.
    bool endsWithSeparator = false;
    size_t pos = 0;
    const char* p = g_pathWork;
    while (*p) {
        // A segment takes its own closing "/" with it, so one met here is leading or repeated.
        // Such runs are kept: "a//b" stays as it is.
        if (*p == '/') {
            while (*p == '/') out[pos++] = *p++;
            out[pos] = '\0';
            endsWithSeparator = true;
            continue;
        }
        const char* segment = p;
        bool endsWithSlash = false;
        while (*p) {
            if (*p == '/') {
                ++p;
                endsWithSlash = true;
                break;
            }
            // By now the output may already hold the earlier segments, so after -1 it must not be
            // used.
            if (*p == ' ' && !allowSpace) {
                Err_ReportScriptf(ERR_TREE_BAD_PATH, 1, g_pathWork);
                return -1;
            }
            p += Str_CharLen(p);
        }
        size_t length = static_cast<size_t>(p - segment);
        // Dots count only with a "/" after them; a final "." or ".." is copied like a name.
        if (endsWithSlash && length == 2 && segment[0] == '.') continue; // "./"
        if (endsWithSlash && length == 3 && segment[0] == '.' && segment[1] == '.') {
            // "../" removes the segment before it; at the start the output just stays empty.
            BackOverSegment(out, pos);
            // The first call removed just the closing "/", this one removes the name: for
            // "W0/a/../x" the output goes from "W0/a/" to "W0/a" to "W0", gets its "/" back and
            // ends as "W0/x".
            BackOverSegment(out, pos);
            if (pos > 0) {
                out[pos++] = '/';
                out[pos] = '\0';
            }
            endsWithSeparator = pos > 0;
            continue;
        }
        std::memcpy(out + pos, segment, length);
        pos += length;
        out[pos] = '\0';
        endsWithSeparator = endsWithSlash;
    }
    if (pos == 0) return 0;
    // Only one "/" is taken off: "W0/a/" becomes "W0/a" and the result 1 tells the caller it was
    // there.
    if (endsWithSeparator) {
        out[pos - 1] = '\0';
        return 1;
    }
    return 0;
}

TreeNode* Tree_CreateNode(TreeNode* root, const char* path, uint8_t group, int64_t priority)
{
    if (!path || !root) {
        Err_Report(ERR_TREE_NULL_PATH, 1);
        return nullptr;
    }
    const char* last = nullptr;
    // Groups on the way must already exist, as none are created here. A name already in use is not
    // refused either; Tree_FindPath then returns whichever sibling comes first.
    TreeNode* parent = WalkPath(path, root, &last);
    if (!parent) return nullptr;
    size_t length = std::strlen(last);
    auto* node = static_cast<TreeNode*>(Px_AllocZeroed(sizeof(TreeNode)));
    auto* name = static_cast<char*>(Px_AllocZeroed(length + 1));
    if (!node || !name) {
        Px_Free(node);
        Px_Free(name);
        Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    // The zeroed block is one byte longer than the name, which supplies the NUL.
    std::memcpy(name, last, length);
    node->name = name;
    node->nameLength = static_cast<int32_t>(length);
    node->nameHash = Tree_NameHash(last, length) | (group ? TREE_GROUP_BIT : 0);
    node->group = group ? 1 : 0;
    // Linking comes last, so a failed allocation leaves the tree as it was. The payload is still
    // null and is the caller's to attach.
    Tree_InsertChild(parent, node, priority);
    return node;
}

void Tree_FreeNode(TreeNode* node)
{
    // Frees just the name and the node: unlink it first, and deal with its payload and children
    // separately.
    if (!node) return;
    Px_Free(node->name);
    Px_Free(node);
}

int Tree_CreateRoots()
{
    g_layerRoot = CreateRoot(TREE_LAYERS, g_layerPath, "W0");
    g_threadRoot = CreateRoot(TREE_THREADS, g_threadPath, "");
    g_soundRoot = CreateRoot(TREE_SOUNDS, g_soundPath, "S0");
    g_menuRoot = CreateRoot(TREE_MENUS, g_menuPath, "M0");
    // Tested once after all four attempts, so on failure the roots that were made stay in their
    // globals.
    if (!g_layerRoot || !g_threadRoot || !g_soundRoot || !g_menuRoot) return -1;

    // The first nodes: the main window's layer group, the unnamed thread group beside the
    // thread "SYSTEM" (both directly under the root, so "SYSTEM" is found from it), the sound
    // group and the menu group.
    if (AttachPayload(TREE_LAYERS, Tree_CreateNode(g_layerRoot, "W0", 1, 1)) != 0) return -1;
    // An empty path has an empty last segment, so this group gets a name of length 0.
    if (AttachPayload(TREE_THREADS, Tree_CreateNode(g_threadRoot, "", 1, 100)) != 0) return -1;
    // The equal priority places this node behind the unnamed group.
    if (AttachPayload(TREE_THREADS, Tree_CreateNode(g_threadRoot, "SYSTEM", 0, 100)) != 0) return -1;
    if (AttachPayload(TREE_SOUNDS, Tree_CreateNode(g_soundRoot, "S0", 1, 1)) != 0) return -1;
    if (AttachPayload(TREE_MENUS, Tree_CreateNode(g_menuRoot, "M0", 1, 0)) != 0) return -1;
    return 0;
}
