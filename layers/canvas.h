// The picture operations of the layer image command that change a picture's frame: cutting
// away transparent borders, copying a rectangle, growing or cutting the canvas with
// margins, and swapping two layers' places in the tree.
//
// Trim and canvas write their result into the second layer in copy mode, else into the
// first, and mark that layer dirty before and after. A first layer without pixels changes
// nothing.
#pragma once
#include "include/layer_record.h"
#include "include/tree_node.h"

#include <cstdint>

// The sides Cg_Trim cuts.
enum TrimSide : int32_t { TRIM_RIGHT = 1, TRIM_LEFT = 2, TRIM_BOTTOM = 4, TRIM_TOP = 8 };

// Cuts the first's picture to the box around its pixels of nonzero alpha, on the sides
// `flags` names (the others stay). A picture without such a pixel is left as it is. In copy
// mode a second layer of the result's size is written in place. 0, or -1 when the buffer
// rule refuses the new picture (the result layer unchanged).
int Cg_Trim(TreeNode* first, TreeNode* second, uint8_t copy, int32_t flags);

// Copies the inclusive source rectangle (x1, y1)..(x2, y2) row by row to the destination's
// top-left; rows are srcWidth and dstWidth pixels long.
void Cg_CopyRect(uint8_t* destination, const uint8_t* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 int32_t srcWidth, int32_t dstWidth);

// A new canvas of (left + width + right) x (top + height + bottom) filled with
// g_transparentColor, the first's picture at (left, top); negative margins cut. A size that
// is not positive shows "リサイズ後のサイズが不正です。" and gives -1 without a report. The
// result carries alpha unless all four margins are 0 or less. 0, or -1.
int Cg_ResizeCanvas(TreeNode* first, TreeNode* second, uint8_t copy, int64_t left, int64_t right, int64_t top,
                    int64_t bottom);

// The canvas copy: source columns max(x0, 0)..min(srcWidth - 1, x1) and rows max(y0, 0)..
// min(srcHeight - 1, y1), row by row, to (max(left, 0), max(top, 0)) of the destination.
void Cg_CopyClipped(uint8_t* destination, const uint8_t* source, int64_t x0, int64_t y0, int64_t x1,
                    int64_t y1, int32_t srcWidth, int32_t srcHeight, int64_t left, int64_t top,
                    int32_t dstWidth);

// Swaps two layers' places: their order keys and names (each node keeps its parent), and
// their positions (mode 1), or their positions with visibility, opacity, mask threshold and
// vagueness and blend mode (mode 2). A group and a leaf are never swapped. 0.
int Layer_Swap(TreeNode* a, TreeNode* b, int32_t mode);
