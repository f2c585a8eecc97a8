// Object trees: sibling order, unlinking, path normalising and lookup, the four roots.
#include "foundation/tree.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Builds small object trees by path and checks sibling order, links, lookups and path normalising.
// The fixture makes a group named "root" under an in-object base node; tests hang nodes below it
// by path, compare the children's names and walk the links, and teardown frees whatever is still
// linked. Expected failures show up as codes in a report capture, so they can be compared as a
// list. The last test makes the four global trees, with owner hooks of its own in place of the
// run's.
std::vector<std::string> ChildNames(const TreeNode* parent)
{
    std::vector<std::string> names;
    for (const TreeNode* c = parent->firstChild; c; c = c->nextSibling) names.push_back(c->name);
    return names;
}

// Children linked both ways, counted, each pointing back at the parent.
void ExpectConsistent(const TreeNode* parent)
{
    // One forward walk checks both directions: each prevSibling must be the node visited just
    // before, and lastChild the final one. For an empty list both ends are null and the count is
    // 0.
    int count = 0;
    const TreeNode* previous = nullptr;
    for (const TreeNode* c = parent->firstChild; c; c = c->nextSibling) {
        EXPECT_EQ(c->parent, parent);
        EXPECT_EQ(c->prevSibling, previous);
        if (previous) {
            EXPECT_LE(previous->priority, c->priority);
        }
        previous = c;
        ++count;
    }
    EXPECT_EQ(parent->lastChild, previous);
    EXPECT_EQ(parent->childCount, count);
}

class TreeTest : public ::testing::Test {
protected:
    // The root is made as a group (kind 1), since a path can only lead on through groups.
    void SetUp() override
    {
        root_ = Tree_CreateNode(&base_, "root", 1, 0);
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override { FreeChildren(&base_); }
    // Frees depth first. Unlinking moves firstChild on, so the loop reads it afresh each time and
    // ends when the list is empty. The node passed in is not freed, which lets the base be a plain
    // member.
    static void FreeChildren(TreeNode* node)
    {
        while (TreeNode* child = node->firstChild) {
            FreeChildren(child);
            Tree_UnlinkNode(child);
            Tree_FreeNode(child);
        }
    }
    // Uses EXPECT, not ASSERT, because a fatal assertion can't be used in a function that returns
    // a value.
    TreeNode* Add(const char* path, uint8_t group, int64_t priority)
    {
        TreeNode* node = Tree_CreateNode(&base_, path, group, priority);
        EXPECT_NE(node, nullptr) << path;
        return node;
    }

    TreeNode base_{};
    TreeNode* root_ = nullptr;
    qvtest::ReportCapture capture_;
};

} // namespace

TEST_F(TreeTest, SiblingsByPriorityThenInsertion)
{
    Add("root/a", 0, 5);
    Add("root/b", 0, 3);
    Add("root/c", 0, 5);
    Add("root/d", 0, 1);
    Add("root/e", 0, -7);
    // INT64_MAX beside -7 also catches an order worked out by subtraction, which would overflow.
    // The equal priorities of a and c show that a later node goes behind its equals.
    Add("root/f", 0, INT64_MAX);
    EXPECT_EQ(ChildNames(root_), (std::vector<std::string>{"e", "d", "b", "a", "c", "f"}));
    ExpectConsistent(root_);
}

TEST_F(TreeTest, UnlinkKeepsNeighboursLinked)
{
    TreeNode* a = Add("root/a", 0, 1);
    TreeNode* b = Add("root/b", 0, 2);
    TreeNode* c = Add("root/c", 0, 3);
    // The middle node goes first, then the head, then the only one left, so each kind of link
    // repair is checked.
    Tree_UnlinkNode(b);
    EXPECT_EQ(ChildNames(root_), (std::vector<std::string>{"a", "c"}));
    ExpectConsistent(root_);
    Tree_UnlinkNode(a);
    ExpectConsistent(root_);
    Tree_UnlinkNode(c);
    EXPECT_EQ(root_->firstChild, nullptr);
    EXPECT_EQ(root_->lastChild, nullptr);
    EXPECT_EQ(root_->childCount, 0);
    Tree_UnlinkNode(nullptr);
    // Unlinked nodes can no longer be reached from the base, so teardown would miss them and the
    // test frees them itself.
    for (TreeNode* n : {a, b, c}) Tree_FreeNode(n);
}

TEST_F(TreeTest, ChildAtCountsFromOne)
{
    TreeNode* a = Add("root/a", 0, 1);
    TreeNode* b = Add("root/b", 0, 2);
    // Index 0 gives the first child just as 1 does; an index past the count gives null.
    EXPECT_EQ(Tree_ChildAt(root_, 0), a);
    EXPECT_EQ(Tree_ChildAt(root_, 1), a);
    EXPECT_EQ(Tree_ChildAt(root_, 2), b);
    EXPECT_EQ(Tree_ChildAt(root_, 3), nullptr);
}

TEST(TreePath, NormalisesAgainstTheBase)
{
    // A leading ":" drops the base, and result 1 tells that a trailing "/" was removed. ".." takes
    // away the name before it only when a "/" follows: "a/../b" becomes "W0/b", but "a/.." stays
    // whole.
    struct Case {
        const char* path;
        const char* base;
        const char* out;
        int result;
    } cases[] = {
        {"a", "W0", "W0/a", 0},
        {"a/b/", "W0", "W0/a/b", 1},
        {":x/y", "W0", "x/y", 0},
        {":/x", "W0", "x", 0},
        {"/a", "W0", "W0/a", 0},
        {"a/../b", "W0", "W0/b", 0},
        {"a/b/../../c", "W0", "W0/c", 0},
        {"./a", "W0", "W0/a", 0},
        {"a/..", "W0", "W0/a/..", 0},
        {"a//b", "W0", "W0/a//b", 0},
        {"W0/../x", "", "x", 0},
        {"../../x", "W0", "x", 0}, // ".." at the start stays at the start
        {".hidden/x", "W0", "W0/.hidden/x", 0},
        {"a b", "W0", "W0/a b", 0}, // no ".", ":" or "/": passes unchanged
        {"", "W0", "W0/", 0},
        {":", "W0", "", 0},
    };
    qvtest::ReportCapture capture;
    for (const auto& c : cases) {
        // The old text in the buffer shows that each call writes its output, even when the result
        // is empty, as for ":".
        char out[TREE_PATH_BYTES] = "garbage";
        EXPECT_EQ(Tree_NormalizePath(out, c.path, c.base, 0), c.result) << c.path;
        EXPECT_STREQ(out, c.out) << c.path;
    }
    EXPECT_TRUE(capture.reports().empty());
}

TEST(TreePath, RefusesSpacesAndOverlongPaths)
{
    qvtest::ReportCapture capture;
    char out[TREE_PATH_BYTES];
    // The last argument decides whether a space is accepted: the same path fails with 0 and passes
    // with 1.
    EXPECT_EQ(Tree_NormalizePath(out, "a b/c", "W0", 0), -1);
    EXPECT_EQ(Tree_NormalizePath(out, "a b/c", "W0", 1), 0);
    EXPECT_STREQ(out, "W0/a b/c");
    std::string longName(300, 'x');
    EXPECT_EQ(Tree_NormalizePath(out, longName.c_str(), "W0", 1), -1);
    EXPECT_EQ(Tree_NormalizePath(out, ("a/" + longName).c_str(), "W0", 1), -1);
    // With "W0/" in front this makes 253 characters, which still fit.
    std::string fits(250, 'y');
    EXPECT_EQ(Tree_NormalizePath(out, fits.c_str(), "W0", 1), 0);
    // One report for each of the three refusals; the calls that succeed add none.
    EXPECT_EQ(capture.codes(), (std::vector<int>{100242, 100242, 100242}));
    EXPECT_EQ(capture.reports()[0].fatal, 1);
}

TEST(TreePath, DoubleByteCharactersAreNotSplit)
{
    // 0x95 0x5C and 0x83 0x2F: second bytes that look like "\" and "/" stay inside the
    // character; a lead byte before the terminating NUL ends the path.
    char out[TREE_PATH_BYTES];
    // With an empty base nothing is put in front, and the "./" in the middle is dropped.
    EXPECT_EQ(Tree_NormalizePath(out, "\x95\x5C/./\x83\x2F", "", 0), 0);
    EXPECT_STREQ(out, "\x95\x5C/\x83\x2F");
    EXPECT_EQ(Tree_NormalizePath(out, "a/\x81", "", 0), 0);
    EXPECT_STREQ(out, "a/\x81");
}

TEST_F(TreeTest, FindPathByKindAndMissingGroups)
{
    // A group and a leaf may share a name under one parent. Kind 0 finds the leaf, 1 the group and
    // 2 either; here that is the group, which also comes first by priority.
    TreeNode* group = Add("root/x", 1, 1);
    TreeNode* leaf = Add("root/x", 0, 2);
    TreeNode* inner = Add("root/x/y", 0, 1);
    EXPECT_EQ(Tree_FindPath(&base_, "root/x", 0), leaf);
    EXPECT_EQ(Tree_FindPath(&base_, "root/x", 1), group);
    EXPECT_EQ(Tree_FindPath(&base_, "root/x", 2), group);
    EXPECT_EQ(Tree_FindPath(&base_, "root/x/y", 0), inner);
    EXPECT_EQ(Tree_FindPath(&base_, "root/x/y", 1), nullptr);
    EXPECT_EQ(Tree_FindPath(&base_, "root/X", 2), nullptr); // names are case-sensitive
    EXPECT_TRUE(capture_.reports().empty());

    // A missing last name was a silent null above; a missing group on the way is reported as well.
    EXPECT_EQ(Tree_FindPath(&base_, "root/missing/y", 2), nullptr);
    EXPECT_EQ(Tree_FindParent("root/x/y/z", &base_), nullptr); // y is a leaf, not a group
    EXPECT_EQ(Tree_CreateNode(&base_, "root/nope/z", 0, 1), nullptr);
    ASSERT_EQ(capture_.codes(), (std::vector<int>{100230, 100230, 100230}));
    EXPECT_EQ(capture_.reports()[0].fatal, 1);
    EXPECT_EQ(Tree_CreateNode(&base_, nullptr, 0, 1), nullptr);
    EXPECT_EQ(capture_.codes().back(), 900020);
}

TEST_F(TreeTest, EqualHashesAreToldApartByName)
{
    // Two names whose 31-bit hashes collide, found by search so the test needs no table.
    std::unordered_map<uint32_t, std::string> seen;
    std::string first, second;
    for (int i = 0; second.empty(); ++i) {
        std::string name = "n" + std::to_string(i);
        // emplace leaves an existing entry alone, so on a collision the iterator still holds the
        // earlier name. With evenly spread 31-bit hashes, a pair turns up after some 58,000 names
        // on average.
        auto [it, added] = seen.emplace(Tree_NameHash(name.c_str(), name.size()), name);
        if (!added) {
            first = it->second;
            second = name;
        }
    }
    TreeNode* a = Add(("root/" + first).c_str(), 0, 1);
    TreeNode* b = Add(("root/" + second).c_str(), 0, 1);
    // Both nodes have the same hash, parent and priority, so a lookup by hash alone would return
    // the same node twice.
    EXPECT_EQ(Tree_FindPath(&base_, ("root/" + first).c_str(), 0), a);
    EXPECT_EQ(Tree_FindPath(&base_, ("root/" + second).c_str(), 0), b);
}

namespace {

// A tree the test below made, with the payloads its owners made (zeroed blocks, or the node
// itself).
void FreeMadeTree(TreeNode* root)
{
    // Frees one level only, so the root's children must have none of their own. A payload that is
    // the node itself is skipped, or its memory would be freed twice.
    while (TreeNode* node = root ? root->firstChild : nullptr) {
        if (node->payload != node) Px_Free(node->payload);
        Tree_UnlinkNode(node);
        Tree_FreeNode(node);
    }
    if (root) Px_Free(root->payload);
    Px_Free(root);
}

} // namespace

TEST(TreeRoots, FourTreesWithTheirFirstNodes)
{
    // The run's trees and their owners stay as they were.
    qvtest::Keep keep{g_treeOwners, g_layerRoot, g_threadRoot, g_soundRoot, g_menuRoot,
                      g_layerPath,  g_threadPath, g_soundPath, g_menuPath};
    // Declared after the keeper and so destroyed before it: the new trees are freed while the
    // globals still point at them. It also runs when an ASSERT leaves the test early.
    struct MadeTrees {
        ~MadeTrees()
        {
            for (TreeNode* root : {g_layerRoot, g_threadRoot, g_soundRoot, g_menuRoot}) FreeMadeTree(root);
        }
    } made;
    // Static, so the hook can count without capturing; reset because the value would outlast a
    // repeated run.
    static int attached;
    attached = 0;
    for (auto& owner : g_treeOwners) owner = TreeOwnerHooks{};
    g_treeOwners[TREE_MENUS].attach = [](TreeNode* node) {
        ++attached;
        node->payload = node;
        return 0;
    };
    g_treeOwners[TREE_SOUNDS].recordSize = 464;
    ASSERT_EQ(Tree_CreateRoots(), 0);
    EXPECT_STREQ(g_layerPath, "W0");
    EXPECT_STREQ(g_threadPath, "");
    EXPECT_STREQ(g_soundPath, "S0");
    EXPECT_STREQ(g_menuPath, "M0");
    for (TreeNode* root : {g_layerRoot, g_threadRoot, g_soundRoot, g_menuRoot}) {
        EXPECT_EQ(root->name, nullptr);
        EXPECT_NE(root->payload, nullptr);
    }
    TreeNode* w0 = Tree_FindPath(g_layerRoot, "W0", 1);
    ASSERT_NE(w0, nullptr);
    EXPECT_EQ(w0->priority, 1);
    EXPECT_NE(w0->payload, nullptr);
    TreeNode* system = Tree_FindPath(g_threadRoot, "SYSTEM", 0);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->priority, 100);
    // The thread tree starts with a nameless group ahead of SYSTEM, in keeping with its empty
    // path.
    TreeNode* unnamed = Tree_ChildAt(g_threadRoot, 1);
    EXPECT_EQ(unnamed->group, 1);
    EXPECT_EQ(unnamed->nameLength, 0);
    EXPECT_EQ(Tree_ChildAt(g_threadRoot, 2), system);
    EXPECT_NE(Tree_FindPath(g_soundRoot, "S0", 1), nullptr);
    TreeNode* m0 = Tree_FindPath(g_menuRoot, "M0", 1);
    ASSERT_NE(m0, nullptr);
    EXPECT_EQ(m0->priority, 0);
    EXPECT_EQ(m0->payload, m0);
    // The hook ran for M0 alone; the menu root got its payload without it.
    EXPECT_EQ(attached, 1);
}
