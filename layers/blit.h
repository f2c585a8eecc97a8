// The clipped blit rectangle and the rule ramp builder shared by the compositor and the
// picture operations that combine layers. One operation runs at a time (the frame-step
// thread), so the rule ramp is a plain global: g_ruleRamp (layers/pixel_kernels.h).
#pragma once
#include <cstdint>

// The part of a source picture drawn into a destination: its corner in the source and in
// the destination, and its size. A width or height of 0 or less draws nothing.
struct BlitRect {
    int32_t srcX, srcY;
    int32_t dstX, dstY;
    int32_t width, height;
};

// Fills g_ruleRamp for a position p (0..256) and a vagueness v. A hard edge (v = 256):
// 0 below 256 - p, 256 from there. Otherwise entry i = d + 1 with
// d = p * (v >> 1) + p + ((i * v) >> 1) - 128 * v, or 256 when d reaches 256; negative
// entries stand (weights of 1 or less leave a pixel).
void Cg_BuildRuleRamp(int32_t position, int32_t vagueness);
