// The picture operations that combine layers: one layer's picture drawn over another's at a
// position, two pictures mixed into a third, the rule-picture transition between two
// pictures, and keeping the pixels where two pictures differ or agree; with the clipped blit
// rectangle and the rule ramp the compositor shares.
//
// Every placing operation puts the first layer's picture with its top-left corner at (x, y)
// in its destination's picture, clips that placement to the destination, marks the
// destination as carrying alpha and runs its rows through the pixel kernels. A picture an
// operation needs that is missing (no layer, or a layer without pixels) draws nothing, and
// so does a placement wholly outside the destination. None of them marks a layer dirty: the
// layer image command has marked every layer it names. A layer may take part twice (drawn
// onto itself); it is then read as it was before the operation.
//
// One operation runs at a time (the frame-step thread), so the rule ramp is a plain global:
// g_ruleRamp (layers/pixel_kernels.h).
#pragma once
#include "include/layer_record.h"
#include "include/tree_node.h"

#include <cstdint>

// The part of a source picture drawn into a destination: its corner in the source and in
// the destination, and its size. A width or height of 0 or less draws nothing.
struct BlitRect {
    int32_t srcX, srcY;
    int32_t dstX, dstY;
    int32_t width, height;
};

// The source of sw x sh pixels placed at (x, y) in a destination of dw x dh: destination
// corner (max(x, 0), max(y, 0)), source corner that minus (x, y), size up to the nearer of
// the two pictures' far edges. Positions far outside every picture act where they are.
BlitRect Cg_ClipRect(const LayerRecord* destination, const LayerRecord* source, int64_t x, int64_t y);

// Fills g_ruleRamp for a position p (0..256) and a vagueness v. A hard edge (v = 256):
// 0 below 256 - p, 256 from there. Otherwise entry i = d + 1 with
// d = p * (v >> 1) + p + ((i * v) >> 1) - 128 * v, or 256 when d reaches 256; negative
// entries stand (weights of 1 or less leave a pixel).
void Cg_BuildRuleRamp(int32_t position, int32_t vagueness);

// The first layer's picture over the second's at (x, y), through the over kernels at the
// first's opacity. An opacity of 0 draws nothing and leaves the second's alpha flag. 0.
int Cg_BlitOver(TreeNode* first, TreeNode* second, int64_t x, int64_t y);
// The same with the second's alpha first scaled by the second's opacity (the scaled over
// kernels); no shortcut at opacity 0. 0.
int Cg_BlitOverScaled(TreeNode* first, TreeNode* second, int64_t x, int64_t y);
// Into the third's picture at (x, y): the first's picture mixed toward the second's, read at
// the first's coordinates, by k = ratio + 1 (256 from a ratio of 255 on): a + (((b - a) * k)
// >> 8) through the mix kernel. Nothing unless the second covers the first's drawn part. 0.
int Cg_BlitMix(TreeNode* first, TreeNode* second, TreeNode* third, int64_t x, int64_t y, int64_t ratio);

// One row of the rule transition: per pixel w = g_ruleRamp[rule pixel's first byte]; for
// w > 1 every byte s - (((s - f) * w) >> 8) (f the first's byte, s the second's), otherwise
// the second's pixel. out may be the first's or the second's row itself.
void Cg_RuleMixRow(const uint8_t* first, const uint8_t* second, const uint8_t* rule, uint8_t* out,
                   int32_t bytes);
// The transition from the first picture (value 0) to the second (value 255) through the
// rule picture (third), written into the fourth at (x, y); the value is held to 0..255, the
// second and the rule picture are read at the first's coordinates. Values 0 and 255 copy a
// picture; otherwise nothing is drawn unless the second and the rule picture cover the
// first's drawn part. 0.
int Cg_RuleTransition(TreeNode* first, TreeNode* second, TreeNode* third, TreeNode* fourth, int64_t x,
                      int64_t y, int64_t value, int64_t vagueness);

// Over the first's placement in the second: pixels that equal the first's become 0, the
// others take the first's. 0.
int Cg_MaskDiffer(TreeNode* first, TreeNode* second, int64_t x, int64_t y);
// The opposite: equal pixels stay (they are the first's), the others become 0. 0.
int Cg_MaskEqual(TreeNode* first, TreeNode* second, int64_t x, int64_t y);
