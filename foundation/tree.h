// Named object trees and their "/" paths. Scripts name objects by paths relative to a
// per-tree current path; ":" makes a path absolute, "." and ".." work as in file paths.
// Lookups compare the 31-bit name hash before any name bytes. Trees are used on the
// frame-step thread; the path work buffer is shared and unguarded.
#pragma once
#include "include/tree_node.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t TREE_PATH_BYTES = 256; // current paths, normalised paths, the work buffer

extern TreeNode* g_layerRoot;
extern TreeNode* g_threadRoot;
extern TreeNode* g_soundRoot;
extern TreeNode* g_menuRoot;
extern char g_layerPath[TREE_PATH_BYTES];
extern char g_threadPath[TREE_PATH_BYTES];
extern char g_soundPath[TREE_PATH_BYTES];
extern char g_menuPath[TREE_PATH_BYTES];
extern char g_pathWork[TREE_PATH_BYTES];
extern const char g_pathSpecialChars[]; // ".:/"

// How each tree's owner makes its payload records. The owners fill their slot before
// Tree_CreateRoots runs; an empty slot gives zeroed blocks of `recordSize` bytes.
enum TreeKind { TREE_LAYERS, TREE_THREADS, TREE_SOUNDS, TREE_MENUS, TREE_KIND_COUNT };
struct TreeOwnerHooks {
    size_t recordSize;                // the owner's record, zeroed, is the root's payload
    void (*initRoot)(TreeNode* root); // optional: the owner's extra set-up of the root record
    int (*attach)(TreeNode* node);    // the owner's constructor for a first node; 0 or -1
};
extern TreeOwnerHooks g_treeOwners[TREE_KIND_COUNT];

// MurmurHash2 of the bytes masked to 31 bits.
uint32_t Tree_NameHash(const char* name, size_t length);

// Links `node` under `parent` in front of the first child of strictly greater priority;
// returns the parent.
TreeNode* Tree_InsertChild(TreeNode* parent, TreeNode* node, int64_t priority);

// Takes the node out of its parent's child list (null is ignored); frees nothing.
void Tree_UnlinkNode(TreeNode* node);

// The n-th child counting from 1 (n <= 1: the first); null when there are fewer.
TreeNode* Tree_ChildAt(TreeNode* node, int n);

// The child group named by the `length` bytes at `segment`; null when none.
TreeNode* Tree_FindGroupChild(TreeNode* node, const char* segment, size_t length);

// Walks every "/"-ended segment of a normalised path as group children from `root`; the
// node the last segment lives under. A missing segment reports 100230 and gives null.
TreeNode* Tree_FindParent(const char* path, TreeNode* root);

// The node a normalised path names: mode 0 leaves only, 1 groups only, other either. Null
// when absent (reported only for a missing group segment on the way).
TreeNode* Tree_FindPath(TreeNode* root, const char* path, uint8_t mode);

// Writes the absolute path of `path` against `base` into `out` (TREE_PATH_BYTES). 1 when
// it ended with "/" (which is dropped), 0 otherwise, -1 after reporting 100242 (a space
// when `allowSpace` is 0, or a path of TREE_PATH_BYTES bytes or more).
int Tree_NormalizePath(char* out, const char* path, const char* base, uint8_t allowSpace);

// The creation every tree owner follows: a node named by the last segment of `path`,
// linked under the node its other segments name. Null after a report (100230 for a missing
// group, 900020 for a null path, 100010 for no memory). The owner attaches the payload.
TreeNode* Tree_CreateNode(TreeNode* root, const char* path, uint8_t group, int64_t priority);

// Frees a node made by Tree_CreateNode and its name; the owner unlinks it and frees the
// payload first.
void Tree_FreeNode(TreeNode* node);

// Builds the four trees at start-up; 0, or -1 after a report.
int Tree_CreateRoots();
