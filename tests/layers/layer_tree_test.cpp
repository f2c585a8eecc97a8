// Layer records and the layer tree: defaults, sharing and freeing, what a freed node is
// forgotten by, the assignment helpers, deferred visibility and opacity, order keys, the
// picture buffer rule, the group marks, the save-data block and the start-up owner hooks.
#include "include/picture_load.h"
#include "layers/layer_save.h"
#include "tests/layers/layer_fixture.h"

#include <cstdint>
#include <limits>

namespace {

using namespace layertest;

// Builds small layer trees under W0, either through the CMD_LAYER command or by direct calls, then
// reads the nodes, records and globals back to check them. A node holds the place in the tree and
// its order key, while the record behind it holds size, pixels and marks and may serve several
// nodes. Making or changing layers leaves dirty marks, so tests about marking call ClearMarks
// after the set-up and before the step they measure. Paths ending in "/" name groups, which Node
// and Rec find only with their second argument true. The operator table needs no tree and runs
// without the fixture.
class LayerTreeTest : public LayerTest {};

TEST_F(LayerTreeTest, NewRecordHasTheDefaults)
{
    TreeNode* node = Layer_CreateNode(g_layerRoot, "W0/fresh", 0, 7);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->priority, 7);
    // Layer_CreateNode only places the node and its order key; the record is made by this second
    // call and starts with one reference, the node's own.
    LayerRecord* r = Tree_NewLayerRecord(node);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->refCount, 1);
    EXPECT_EQ(r->visible, 1);
    EXPECT_EQ(r->opacity, 256);
    EXPECT_EQ(r->width, 1);
    EXPECT_EQ(r->height, 1);
    EXPECT_EQ(r->pixels, nullptr);
    EXPECT_EQ(r->maskThreshold, 256);
    EXPECT_EQ(r->maskVagueness, 0);
    EXPECT_EQ(r->scaleX, 10000);
    EXPECT_EQ(r->scaleY, 10000);
    EXPECT_EQ(r->saturation, 128);
    EXPECT_EQ(r->colour, 0x808080);
    EXPECT_EQ(r->motionRatio1, 1.0f);
    EXPECT_EQ(r->motionRatio3, 1.0f);
    EXPECT_EQ(r->motionPersistent, 1);
    EXPECT_EQ(r->hasAlpha, 0);
    EXPECT_STREQ(r->maskPath, "");
    EXPECT_STREQ(r->partnerPath, "");
    EXPECT_STREQ(r->pictureName, "");
    // Without a node both calls return null, even when a valid record is offered for sharing.
    EXPECT_EQ(Tree_NewLayerRecord(nullptr), nullptr);
    EXPECT_EQ(Tree_ShareLayerRecord(nullptr, r), nullptr);
}

// Two nodes hold one record, and freeing a node takes away one reference: the count goes 2, 1, and
// only the last free may release the pixels.
TEST_F(LayerTreeTest, SharedRecordLivesUntilItsLastNodeIsFreed)
{
    MakeLeaf("a", 4, 3, 0, 0, 1);
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "b"), N(6, 2), S(34, "a")}), 0);
    LayerRecord* shared = Rec("W0/a");
    ASSERT_EQ(Rec("W0/b"), shared);
    EXPECT_EQ(shared->refCount, 2);
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "b"), N(3, 40)}), 0);
    EXPECT_EQ(shared->pendingOpacity, 40); // the change shows through both nodes

    Layer_FreeNode(Node("W0/a"));
    EXPECT_EQ(Node("W0/a"), nullptr);
    ASSERT_EQ(Rec("W0/b"), shared);
    EXPECT_EQ(shared->refCount, 1);
    // (3, 2) is the last pixel of the 4 by 3 picture, so an opaque black here shows that the
    // buffer outlived the first node.
    EXPECT_EQ(PixelOf(shared, 3, 2), 0xFF000000u); // the picture is still there
    Layer_FreeNode(Node("W0/b"));                  // and goes with the last node (leak checks see it)
    EXPECT_EQ(W0()->pixels != nullptr, true);
}

// Other parts of the program keep bare pointers to nodes and records. Freeing a node has to clear
// those that point at it, or they would dangle, and must leave pointers to other nodes alone.
TEST_F(LayerTreeTest, FreedNodeIsForgottenByWindowsMessageReadBackAndHitTest)
{
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "set/"), N(6, 2), N(7, 8), N(8, 8)}), 0);
    TreeNode* set = Node("W0/set", true);
    windows_[2].layerNode = set;
    Layer_Record(set)->windowRoot = 1;
    MakeLeaf("set/text", 2, 2, 0, 0, 1);
    TreeNode* text = Node("W0/set/text");
    Layer_Record(text)->messageLayer = 1;
    // Static because a lambda without captures can't reach an ordinary local variable.
    static TreeNode* forgotten = nullptr;
    g_messageLayerFreed = [](TreeNode* node) { forgotten = node; };
    g_readbackLayer = text;
    g_hitTestEnabled = 1;
    g_hitTestNode = text;
    g_hitTestLayer = Layer_Record(text);

    Layer_FreeNode(text);
    // The node is already freed here, so the pointer is compared as an address and must not be
    // followed.
    EXPECT_EQ(forgotten, text);
    EXPECT_EQ(g_readbackLayer, nullptr);
    EXPECT_EQ(g_hitTestEnabled, 0);
    EXPECT_EQ(g_hitTestLayer, nullptr);
    EXPECT_EQ(g_hitTestNode, nullptr);
    // The window points at the group, not at the freed child, so its pointer stays until the group
    // itself goes.
    EXPECT_EQ(windows_[2].layerNode, set);

    Layer_FreeNode(set);
    EXPECT_EQ(windows_[2].layerNode, nullptr);
    EXPECT_EQ(windows_[0].layerNode, w0_);
}

TEST_F(LayerTreeTest, DeletingAGroupFreesEverythingUnderIt)
{
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "g/"), N(6, 2), N(7, 8), N(8, 8)}), 0);
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "g/h/"), N(6, 2), N(7, 4), N(8, 4)}), 0);
    MakeLeaf("g/a", 2, 2, 0, 0, 1);
    MakeLeaf("g/h/b", 2, 2, 0, 0, 1);
    Layer_DeleteTree(Node("W0/g", true));
    EXPECT_EQ(Node("W0/g", true), nullptr);
    // childCount covers direct children only: g was the one child of W0, and its descendants had
    // to go with it.
    EXPECT_EQ(w0_->childCount, 0);
    // A group freed on its own takes its children too.
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "k/"), N(6, 2), N(7, 8), N(8, 8)}), 0);
    MakeLeaf("k/a", 2, 2, 0, 0, 1);
    Layer_FreeNode(Node("W0/k", true));
    EXPECT_EQ(w0_->childCount, 0);
}

TEST(LayerAssign, OperatorsClampsAndEdges)
{
    constexpr int64_t MIN64 = std::numeric_limits<int64_t>::min(),
                      MAX64 = std::numeric_limits<int64_t>::max();
    // Each row gives one operator and its operands with the results of three helpers: no limit,
    // limits 0 to 256, and a minimum of 1. Which limit applies depends on the operator. Adding 300
    // to 200 gives 500, lowered to 256 by the clamp but left at 500 by the minimum; 10 - 30 gives
    // -20, raised to 0 and to 1.
    struct Case {
        int32_t op;
        int64_t current, value;
        int64_t plain, clamped, floored; // Layer_AssignOp, ..Clamp (0..256), ..Min (1)
    };
    // The extreme rows pin down wrapping. MAX64 * 2 is 2^64 - 2, which wraps to -2. MIN64 / -1 has
    // no 64-bit result and is undefined as a plain C++ division, so the helper must yield MIN64
    // without dividing that way. MAX64 + 1 wraps to MIN64 and stays there even when clamped, since
    // an addition is checked against the maximum only.
    const Case cases[] = {
        {ARG_OP_SET, 5, 300, 300, 300, 300}, // "=" is never clamped
        {ARG_OP_SET, 5, -9, -9, -9, -9},
        {ARG_OP_ADD, 200, 300, 500, 256, 500}, // += lowered to the maximum only
        {ARG_OP_ADD, -50, 10, -40, -40, -40},  // a sum below the minimum stays
        {ARG_OP_SUB, 10, 30, -20, 0, 1},       // -= raised to the minimum only
        {ARG_OP_SUB, 900, 1, 899, 899, 899},
        {ARG_OP_MUL, 100, 3, 300, 256, 300},
        {ARG_OP_MUL, 100, -3, -300, 0, 1},
        {ARG_OP_DIV, 100, 0, 100, 100, 100}, // a division by 0 keeps the value, unclamped
        {ARG_OP_DIV, 900, 0, 900, 900, 900},
        {ARG_OP_DIV, -7, 2, -3, 0, 1}, // truncated toward zero
        {ARG_OP_DIV, MIN64, -1, MIN64, 0, 1},
        {ARG_OP_MUL, MAX64, 2, -2, 0, 1}, // products wrap
        {ARG_OP_ADD, MAX64, 1, MIN64, MIN64, MIN64},
        {ARG_OP_MOD, 8, 3, 8, 8, 8}, // other operators keep the value
        {99, 8, 3, 8, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << ", " << c.current << ", " << c.value);
        EXPECT_EQ(Layer_AssignOp(c.op, c.current, c.value), c.plain);
        EXPECT_EQ(Layer_AssignOpClamp(c.op, c.current, c.value, 0, 256), c.clamped);
        EXPECT_EQ(Layer_AssignOpMin(c.op, c.current, c.value, 1), c.floored);
    }
}

TEST_F(LayerTreeTest, PendingValuesApplyOnceAndOnlyChangesMark)
{
    MakeLeaf("a", 4, 4, 2, 2, 1);
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "g/"), N(6, 2), N(7, 8), N(8, 8)}), 0);
    MakeLeaf("g/inner", 4, 4, 0, 0, 1);
    // Creating the layers left marks behind; without this reset the checks for 0 below would see
    // those instead of the effect of Layer_ApplyPending.
    ClearMarks(g_layerRoot->firstChild);
    g_sceneDirty = 0;

    LayerRecord* a = Rec("W0/a");
    a->pendingOpacity = 256; // equal to the current opacity
    a->pendingOpacitySet = 1;
    a->pendingVisible = 1;
    a->pendingVisibleSet = 1;
    // Both pending values equal the current ones, so the call uses up the two flags but marks
    // neither the window picture nor the scene.
    Layer_ApplyPending(g_layerRoot->firstChild);
    EXPECT_EQ(a->pendingOpacitySet, 0);
    EXPECT_EQ(a->pendingVisibleSet, 0);
    EXPECT_EQ(W0()->dirty, 0);
    EXPECT_EQ(g_sceneDirty, 0);

    ASSERT_EQ(Run(CMD_LAYER, {S(0, "g/inner"), N(2, 0)}), 0);
    EXPECT_EQ(Rec("W0/g/inner")->visible, 1); // deferred
    // The walk reaches layers inside groups, and a real change marks upwards: the group holding
    // the layer, then W0, then the scene.
    Layer_ApplyPending(g_layerRoot->firstChild);
    EXPECT_EQ(Rec("W0/g/inner")->visible, 0);
    EXPECT_EQ(g_sceneDirty, 1);
    EXPECT_EQ(Rec("W0/g", true)->dirty, 1);
    EXPECT_EQ(W0()->dirty, 1);
}

TEST_F(LayerTreeTest, OrderKeysPlaceNodesAmongTheirSiblings)
{
    MakeLeaf("a", 1, 1, 0, 0, 5);
    MakeLeaf("b", 1, 1, 0, 0, 3);
    MakeLeaf("c", 1, 1, 0, 0, 8);
    TreeNode* a = Node("W0/a");
    TreeNode* b = Node("W0/b");
    TreeNode* c = Node("W0/c");
    // Siblings stand in ascending key order, whatever the order of creation: b (3), a (5), c (8).
    EXPECT_EQ(w0_->firstChild, b);
    EXPECT_EQ(Layer_SetOrder(b, 5), 1); // equal to a's: placed after it
    EXPECT_EQ(a->nextSibling, b);
    EXPECT_EQ(b->nextSibling, c);
    // The keys change hands and the nodes move with them: a takes 8 and becomes last, c takes 5.
    // With b also at 5, the order of b and c is not checked.
    EXPECT_EQ(Layer_SwapOrder(a, c), 1);
    EXPECT_EQ(a->priority, 8);
    EXPECT_EQ(c->priority, 5);
    EXPECT_EQ(w0_->lastChild, a);
    EXPECT_EQ(Layer_SetOrder(nullptr, 1), 0);
    EXPECT_EQ(Layer_SwapOrder(a, nullptr), 0);
    EXPECT_EQ(w0_->childCount, 3);
}

// A side is accepted from 1 to 8192. The same error code and text answer a side that is too large
// and one of 0 or less, but the latter only when a buffer is asked for.
TEST_F(LayerTreeTest, PictureSizeRuleChecksBothSides)
{
    struct Case {
        int32_t w, h;
        const char8_t* box;
    };
    const Case refused[] = {
        {8193, 10, u8"ＣＧサイズが大きすぎます。X=8193, Y=10"},
        {10, 8193, u8"ＣＧサイズが大きすぎます。X=10, Y=8193"},
        {0, 10, u8"ＣＧサイズが大きすぎます。X=0, Y=10"},
        {-4, 10, u8"ＣＧサイズが大きすぎます。X=-4, Y=10"},
        {10, -1, u8"ＣＧサイズが大きすぎます。X=10, Y=-1"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(U8(c.box));
        // A side past any picture refuses the group; a side of 0 or less makes a group
        // without a picture, but no buffer of such a side is ever made.
        const bool tooLarge = c.w > 8192 || c.h > 8192;
        // The count before the call is also the index of the first new box, which is how the
        // checks below find the size message even if an error dialog follows it.
        size_t before = capture_.boxes().size();
        if (tooLarge) {
            EXPECT_EQ(Layer_Create("W0/big", c.w, c.h, 2), nullptr);
            EXPECT_EQ(Node("W0/big", true), nullptr); // nothing is left in the tree
        } else {
            LayerRecord* empty = Layer_Create("W0/big", c.w, c.h, 2);
            ASSERT_NE(empty, nullptr);
            EXPECT_EQ(empty->width, c.w);
            EXPECT_EQ(empty->height, c.h);
            EXPECT_EQ(empty->pixels, nullptr);
            // Making the group without a picture shows no box, so the one checked below comes from
            // the direct Layer_NewPixelBuffer call.
            EXPECT_EQ(capture_.boxes().size(), before);
            Layer_FreeNode(Node("W0/big", true));
            EXPECT_EQ(Layer_NewPixelBuffer(c.w, c.h), nullptr);
        }
        ASSERT_GT(capture_.boxes().size(), before); // the size box (and the error dialog, once a run)
        EXPECT_EQ(capture_.boxes()[before].caption, "");
        EXPECT_EQ(capture_.boxes()[before].text, U8(c.box));
        EXPECT_EQ(LastReport().code, 100010);
        EXPECT_EQ(LastReport().fatal, 1);
        // Cleared so that a stop left by one row's fatal report can't affect the next row.
        g_stopFlag = 0;
    }
    LayerRecord* edge = Layer_Create("W0/edge", 8192, 2, 2);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->width, 8192);
    // Two rows of 8192 pixels at 4 bytes take 65536 bytes, so offset 65539 is the alpha of the
    // first pixel in the row after the picture.
    EXPECT_EQ(edge->pixels[8192 * 4 * 2 + 3], 0); // the spare row is there and clear
}

TEST_F(LayerTreeTest, GroupChainMarksWholePictures)
{
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "g/"), N(6, 2), N(7, 20), N(8, 10), N(4, 30), N(5, 20)}), 0);
    ClearMarks(g_layerRoot->firstChild);
    LayerRecord* g = Rec("W0/g", true);
    // A small mark first, then the chain: the union still covers the whole picture.
    g->dirtyRect = {5, 5, 6, 6};
    g->dirtyRectValid = 1;
    g->mergeCount = 1;
    W0()->dirtyRect = {40, 30, 41, 31};
    W0()->dirtyRectValid = 1;
    W0()->mergeCount = 1;
    Layer_MarkDirtyChain(Node("W0/g", true));
    EXPECT_EQ(g->dirty, 1);
    EXPECT_EQ(g->dirtyRect.x1, 0);
    EXPECT_EQ(g->dirtyRect.y1, 0);
    // Rectangle corners are inclusive: a picture 20 wide ends at 19. The check accepts a larger
    // edge as well.
    EXPECT_GE(g->dirtyRect.x2, 19);
    EXPECT_GE(g->dirtyRect.y2, 9);
    // Marking the chain raises the count from 1 to 2, unlike a second Layer_MarkDirty, which keeps
    // it.
    EXPECT_EQ(g->mergeCount, 2);
    EXPECT_EQ(W0()->dirtyRect.x1, 0);
    EXPECT_EQ(W0()->dirtyRect.y1, 0);
    // The group covers only x 30..49 and y 20..29 of the window, yet the chain marks the whole of
    // W0.
    EXPECT_GE(W0()->dirtyRect.x2, W - 1);
    EXPECT_GE(W0()->dirtyRect.y2, H - 1);
}

// The leaf spans x -50..-11 of its group and so shows nowhere in it. The group stays unmarked, but
// W0 gets the group's whole area: x 3..22 and y 4..13, from position (3, 4) and size 20 by 10.
TEST_F(LayerTreeTest, MarkingALayerOutsideItsParentStillMarksTheParentAbove)
{
    ASSERT_EQ(Run(CMD_LAYER, {S(0, "g/"), N(6, 2), N(7, 20), N(8, 10), N(4, 3), N(5, 4)}), 0);
    MakeLeaf("g/out", 40, 5, -50, 0, 1);
    MakeLeaf("far", 2, 2, 60, 1, 3);
    ClearMarks(g_layerRoot->firstChild);
    Layer_MarkDirty(Node("W0/g/out"));
    EXPECT_EQ(Rec("W0/g", true)->dirty, 0);
    EXPECT_EQ(W0()->dirty, 1);
    EXPECT_EQ(W0()->dirtyRect.x1, 3);
    EXPECT_EQ(W0()->dirtyRect.y1, 4);
    EXPECT_EQ(W0()->dirtyRect.x2, 22);
    EXPECT_EQ(W0()->dirtyRect.y2, 13);
    EXPECT_EQ(W0()->mergeCount, 1);
    // A second mark widens the rectangle and keeps the count.
    Layer_MarkDirty(Node("W0/far"));
    // The second leaf covers x 60..61 and y 1..2, so the union reaches right to 61 and up to 1.
    EXPECT_EQ(W0()->dirtyRect.x2, 61);
    EXPECT_EQ(W0()->dirtyRect.y1, 1);
    EXPECT_EQ(W0()->mergeCount, 1);
}

TEST_F(LayerTreeTest, SaveBlockIsTheFixedLayoutFieldByField)
{
    MakeLeaf("a", 20, 10, -3, 7, 1);
    LayerRecord* r = Rec("W0/a");
    ASSERT_NE(r, nullptr);
    r->opacity = 200;
    // Eight different bytes, so a swapped or shortened field can't pass by chance.
    r->x100 = 0x0102030405060708;
    r->colour = 0x123456;
    r->motionSecondRatio = 2.5f;
    std::strcpy(r->maskPath, "m");
    uint8_t block[LAYER_SAVE_BLOCK_BYTES];
    // The filler makes a byte that the writer skips differ from one it sets to zero.
    std::memset(block, 0xEE, sizeof block);
    Layer_WriteSaveBlock(*r, block);

    // Reads a little-endian field, lowest byte first: opacity 200 is stored as C8 00 and comes
    // back as 200.
    auto le = [&block](size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t{block[at + i]} << (8 * i);
        return v;
    };
    int32_t w = 0, h = 0;
    Layer_ReadSaveBlockSize(block, &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    // Positions are stored as 64-bit two's complement, so -3 fills the upper bytes with FF.
    EXPECT_EQ(le(104, 8), static_cast<uint64_t>(-3)); // x
    EXPECT_EQ(le(112, 8), 7u);                        // y
    EXPECT_EQ(le(80, 8), 1u);                         // refCount
    EXPECT_EQ(le(128, 2), 200u);                      // opacity
    EXPECT_EQ(le(130, 2), 256u);                      // mask threshold
    EXPECT_EQ(le(136, 1), 1u);                        // visible
    EXPECT_EQ(le(432, 8), 0x0102030405060708u);       // x100
    EXPECT_EQ(le(448, 8), 10000u);                    // scaleX
    EXPECT_EQ(le(516, 4), 128u);                      // saturation
    EXPECT_EQ(le(520, 4), 0x123456u);                 // colour
    EXPECT_EQ(le(1580, 1), 1u);                       // motion persistent
    EXPECT_EQ(le(1596, 4), 0x40200000u);              // motionSecondRatio 2.5f
    // Pointers are written as zero: the mask path, the pixels, the textures.
    EXPECT_EQ(le(76, 4), 0u);
    EXPECT_EQ(le(144, 4), 0u);
    // ASSERT ends the test at the first wrong byte instead of reporting up to 1024 of them.
    for (size_t at = 540; at < 1564; ++at) ASSERT_EQ(block[at], 0) << at;
}

TEST_F(LayerTreeTest, StartUpMakesTheRootAndW0AtTheLogicalSize)
{
    // The owner hooks as the start-up installs them, run on a root of this test's own.
    Layer_RegisterTreeOwner();
    EXPECT_EQ(g_treeOwners[TREE_LAYERS].recordSize, sizeof(LayerRecord));
    TreeNode* root = static_cast<TreeNode*>(Px_AllocZeroed(sizeof(TreeNode)));
    root->payload = Px_AllocZeroed(g_treeOwners[TREE_LAYERS].recordSize);
    // Set before initRoot runs, because the hooks take the size of the root and of W0 from these
    // globals.
    g_logicalWidth = 40;
    g_logicalHeight = 30;
    g_treeOwners[TREE_LAYERS].initRoot(root);
    EXPECT_EQ(Layer_Record(root)->width, 40);
    EXPECT_EQ(Layer_Record(root)->height, 30);
    TreeNode* w0 = Tree_CreateNode(root, "W0", 1, 1);
    // The attach hook gives the bare node its record and a cleared picture, marks it for a full
    // redraw and marks the root too; 0 means success.
    ASSERT_EQ(g_treeOwners[TREE_LAYERS].attach(w0), 0);
    const LayerRecord* r = Layer_Record(w0);
    EXPECT_EQ(r->width, 40);
    EXPECT_EQ(r->height, 30);
    EXPECT_EQ(r->fullRedraw, 1);
    EXPECT_EQ(r->dirty, 1);
    EXPECT_EQ(r->dirtyRect.x2, 39);
    EXPECT_EQ(r->dirtyRect.y2, 29);
    EXPECT_EQ(PixelOf(r, 39, 29), 0u);
    EXPECT_EQ(Layer_Record(root)->dirty, 1);
    // W0 goes first, while its parent still exists. The root and its payload were allocated by
    // hand above, so they are freed by hand.
    Layer_DeleteTree(w0);
    Px_Free(root->payload);
    Px_Free(root);
    // The table is global; emptying the entry keeps these hooks from staying registered for later
    // tests.
    g_treeOwners[TREE_LAYERS] = {};
}

TEST_F(LayerTreeTest, PictureLoadGivesThePlaceholderForNoFile)
{
    MakeLeaf("a", 4, 4, 0, 0, 1);
    LayerRecord* r = Rec("W0/a");
    ASSERT_NE(r, nullptr);
    // The name and alpha flag are set beforehand so that the load can be seen to reset them.
    std::strcpy(r->pictureName, "motion.psb");
    r->hasAlpha = 1;
    EXPECT_EQ(Layer_LoadPicture(r, ""), 0);
    EXPECT_STREQ(r->pictureName, "");
    EXPECT_EQ(r->width, 1);
    EXPECT_EQ(r->height, 1);
    EXPECT_EQ(r->hasAlpha, 0);
    // Mid grey with alpha 0, in a picture shrunk from 4 by 4 to a single pixel.
    EXPECT_EQ(PixelOf(r, 0, 0), 0x00808080u);
    EXPECT_TRUE(capture_.reports().empty());

    // A named picture that no source holds gives the placeholder too, without a word.
    r->hasAlpha = 1;
    EXPECT_EQ(Layer_LoadPicture(r, "cg\\face"), 0);
    EXPECT_EQ(r->width, 1);
    EXPECT_EQ(r->hasAlpha, 0);
    EXPECT_EQ(PixelOf(r, 0, 0), 0x00808080u);
    EXPECT_TRUE(capture_.reports().empty());
}

} // namespace
