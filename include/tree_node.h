// The node of the four named object trees (layers, script threads, sounds, menu items).
// Siblings are kept in ascending priority, equal priorities in insertion order; the payload
// is the record of the tree's owner.
#pragma once
#include <cstdint>

inline constexpr uint32_t TREE_GROUP_BIT = 0x80000000u;

struct TreeNode {
    TreeNode* firstChild;
    TreeNode* lastChild;
    TreeNode* prevSibling;
    TreeNode* nextSibling;
    TreeNode* parent;
    char* name;         // own NUL-terminated copy (code page 932); null for the unnamed roots
    int32_t nameLength; // bytes, without the NUL
    uint32_t nameHash;  // bits 0..30 MurmurHash2 of the name; TREE_GROUP_BIT for group nodes
    int32_t childCount;
    int64_t priority;
    uint8_t group; // 1: may have children and be a path segment
    void* payload;
};
