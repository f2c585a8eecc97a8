// What the layer image command asks of the text display: choosing a text style slot and
// drawing a line of text into a layer. Declared here because the layers sit below the text
// display; the text display defines both (text/).
#pragma once
#include <cstdint>
struct TreeNode;
// Chooses the current text style slot (the value as given; the text subsystem ignores slots
// outside 0..7).
void Font_SelectSlot(int64_t slot);
// Order 31 of the layer image command: draws `text` (code page 932) into the layer's picture,
// pen starting at (x, y), one glyph after another with the current text style slot's colour,
// second colour, gradient, rotation, size, height, bold, smooth and blend values and `outline`
// as the outline value (0 plain, 1..10 outline, above 10 shadow); the pen's x advances by each
// glyph's advance, y stays, nothing wraps. 0, or -1 on failure (reported where found).
int Glyph_DrawText(TreeNode* layer, const char* text, int64_t outline, int32_t x, int32_t y);
