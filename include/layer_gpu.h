// What the layers ask of the GPU scene and the motion players, which are built above them:
// texture upload and release, drawing the scene (read back into g_readbackLayer), the
// layer image command's texture paste and off-screen capture, and the release of a layer's
// motion player. The layer command and the compositor call these only
// while the GPU scene is on (g_gpuScene); freeing a layer releases what a record holds.
#pragma once
#include "include/layer_record.h"
#include "include/tree_node.h"

#include <cstdint>

// Uploads the layer's picture into texture tiles no larger than the limits; 0, or nonzero
// after a failure.
int Tex_UploadLayer(LayerRecord* record, uint8_t option, int32_t tileWidthLimit, int32_t tileHeightLimit);
// Releases the layer's texture tiles (nothing when it has none).
void Tex_ReleaseLayer(LayerRecord* record);
// Draws the GPU layers of the main window and reads them back into g_readbackLayer; 0.
int Gpu_DrawFrame();
// Releases the layer's motion player (nothing when it has none).
void Gpu_ReleaseMotion(LayerRecord* record);

// Texture paste of the layer image command: the second layer's texture tiles are refilled
// from the first layer's picture, which must have the second's size; 0 or -1.
int Cg_PasteTexture(TreeNode* first, TreeNode* second);
// Off-screen GPU capture of the layer image command: the first layer drawn alone by the
// device becomes the second layer's picture at the main window's logical size; 0 or -1.
int Gpu_CaptureLayer(TreeNode* first, TreeNode* second);
