// The layer tree "W0" and its records: creating, sharing and freeing layer records and
// nodes, the deferred visibility and opacity applied once per frame, marking a layer and its
// groups changed, order keys, and the helpers with which every property command applies an
// argument's assignment operator.
//
// All of it runs on the thread that runs the frame step; no lock guards the tree. A node
// never stays in the tree without a record: a creation that fails part-way takes the node
// out again.
#pragma once
#include "include/layer_record.h"
#include "include/tree_node.h"

#include <cstdint>

// Error codes of the layer tree and the layer commands. Texts come from kvbin\kve.kbn.
enum LayerErrCode : int {
    ERR_LAYER_MISSING = 101230,         // leaf missing, no picture or share path (command, path)
    ERR_LAYER_NO_ORDER = 100240,        // a leaf to create without an order key (command)
    ERR_LAYER_NOT_FOUND = 101250,       // a named layer does not exist (command, path)
    ERR_LAYER_GROUP_PICTURE = 101280,   // a picture or share path given to a group (command)
    ERR_LAYER_SIZE_NO_PICTURE = 100244, // a leaf size without a picture (command)
    ERR_LAYER_SIZE_HALF = 100243,       // only one side of a leaf size (command)
    ERR_LAYER_POINT = 101295,           // a picture point query without both coordinates (command, parameter)
    ERR_LAYER_MASK_SIZE = 100310,       // mask and layer differ in size (names and sizes of both)
};

// ---- Records and nodes.

// Gives the node a new record with the defaults (visible, opacity 256, 1 x 1 without
// pixels, mask threshold 256, scale 10000, saturation 128, colour 0x808080, motion ratios 1,
// persistent, one reference). 0, or 1 after reporting 100010.
int Tree_AttachLayerRecord(TreeNode* node);
// The node's new record, or null (for a null node, or after the report above).
LayerRecord* Tree_NewLayerRecord(TreeNode* node);
// The node carries `record` too (one reference more); the record, or null for a null node.
LayerRecord* Tree_ShareLayerRecord(TreeNode* node, LayerRecord* record);
// The node carries `record`; its reference count grows by one. 0.
int Tree_AddLayerRef(TreeNode* node, LayerRecord* record);

// A node without record named by the last segment of `path` (below `root`), under the
// group its other segments name, with the group byte and the order key. Null after a report
// (900020 null path, 100230 missing group, 100010).
TreeNode* Layer_CreateNode(TreeNode* root, const char* path, uint8_t group, int64_t order);
// A group layer under g_layerRoot with a cleared width x height picture, wholly dirty, its
// groups marked; with a side of 0 or less it holds no picture. Null after a report (nothing
// is left in the tree).
LayerRecord* Layer_Create(const char* path, int32_t width, int32_t height, int64_t order);
// Frees one node: forgets it wherever the windows, the message, the read-back and the
// hit-test layer name it, unlinks it, and frees its record once no node carries it.
void Layer_FreeNode(TreeNode* node);
// Frees every node below `node` (groups depth first), then the node.
void Layer_DeleteTree(TreeNode* node);
// Frees the record's multi-frame container, if any.
void Layer_FreeFrameData(LayerRecord* record);
// Loads the named picture into the record, or the placeholder for an empty name; the motion
// file name is forgotten first. 0, or -1 after the loader reported.
int Layer_LoadPicture(LayerRecord* record, const char* name);

// The picture buffer every layer operation makes, by the picture-buffer rule
// (foundation/picture_buffer.h), zeroed. A side outside 1..8192 shows the size box and
// reports 100010; a failed allocation reports 104030 with an empty name. Null after either.
uint8_t* Layer_NewPixelBuffer(int32_t width, int32_t height);

// ---- Frame time and order.

// Applies deferred visibility and opacity to every node of the sibling list starting at
// `first` and below its groups; a node that changes marks itself dirty and the scene.
void Layer_ApplyPending(TreeNode* first);
// Marks the node and every ancestor with a record as changed in its own record: each
// picture is to be composed again whole.
void Layer_MarkDirtyChain(TreeNode* node);
// Marks the record's whole picture for a full redraw: full-redraw, a valid dirty rectangle
// covering the picture, and dirty.
void Layer_MarkWholePicture(LayerRecord* record);
// Empties the change marks of every node of the sibling list starting at `first` and below
// its groups, once a frame is out: merge count, dirty, rectangle valid, and an empty update
// rectangle ready to grow. The frame step calls it after the output (hence its prefix).
void App_ClearLayerChanges(TreeNode* first);
// Moves the node among its siblings by a new order key. 1, or 0 for a null node or one
// without parent.
int Layer_SetOrder(TreeNode* node, int64_t order);
// Exchanges two nodes' order keys (each stays under its own parent). 1, or 0 when either
// is null.
int Layer_SwapOrder(TreeNode* a, TreeNode* b);

// ---- Assignment operators (ArgOperator 0 =, 1 +=, 2 -=, 3 *=, 4 /=) on 64-bit values.
// Arithmetic wraps; a division by 0 keeps the value; INT64_MIN / -1 gives INT64_MIN.

// Any other operator keeps the value.
int64_t Layer_AssignOp(int32_t op, int64_t current, int64_t value);
// = stores unclamped; += is lowered to max only; -= raised to min only; *= and /= clamped to
// min..max (/ 0 keeps the value, unclamped).
int64_t Layer_AssignOpClamp(int32_t op, int64_t current, int64_t value, int64_t min, int64_t max);
// = and += unclamped; -=, *= and /= raised to min (/ 0 keeps the value, unclamped).
int64_t Layer_AssignOpMin(int32_t op, int64_t current, int64_t value, int64_t min);

// ---- Start-up.

// Tells the object trees how the layer tree makes its records: the unnamed root gets a
// zeroed record of the main window's logical size, the group "W0" a picture of that size.
// Called before Tree_CreateRoots.
void Layer_RegisterTreeOwner();
// The root's record: zeroed, the main window's logical width and height.
void Layer_InitRootRecord(TreeNode* root);
