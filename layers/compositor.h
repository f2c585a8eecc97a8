// The CPU compositor. Changes to layers only mark rectangles dirty; once per frame each
// window's root group is composed again where it is dirty, and so, recursively, is every
// group below it: children bottom to top through the blend routines on the worker pool,
// starting at the topmost child that covers the rectangle opaquely. Layers the GPU scene
// draws are left to it. The frame output then shows each root's update rectangle, and the
// frame step empties every change mark.
//
// Runs on the frame-step thread; the blending runs on the workers, and the compositor waits
// for them after every child.
#pragma once
#include "include/layer_record.h"
#include "layers/blit.h"
#include "include/tree_node.h"
#include "include/window_record.h"

#include <cstdint>

// Marks the node's rectangle dirty in its parent's picture, then the parent's rectangle in
// the grandparent's, up to the root. A record carried by several nodes marks the place of
// each. 0.
int Layer_MarkDirty(TreeNode* node);

// The frame's redraw of one window: its root layer is composed where it is dirty (into the
// root's own picture, which the frame output shows). -1 after a composition error, else the
// stop byte. Called by the frame step for windows 0 to 3 in order.
int Comp_DrawWindow(WindowRecord* window);

// Composes the node's dirty rectangle from its children. groupCall 0 for a window's root
// (its picture keeps its alpha), 1 for a group drawn into its parent (drawn as opaque).
// 0, or -1 after a composition error.
int Comp_ComposeLayer(TreeNode* node, uint8_t groupCall);

// Adds the node's dirty rectangle to its update rectangle; a full redraw makes the update
// rectangle the whole picture.
void Comp_MergeUpdateRect(TreeNode* node);

// The part of the child's picture inside the target's dirty rectangle (width and height 0
// when they do not meet).
BlitRect Comp_ClipBlit(const LayerRecord* target, const LayerRecord* child);
