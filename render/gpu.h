// The GPU scene and frame on the device (render/device.h): texture tiles, the scene draw of
// the textured and motion layers, the GPU frame with its read-back, the device re-creation,
// the capture of one layer, and the GPU output's vertices and present. What the layers
// call of it is declared in include/layer_gpu.h.
//
// Frame-step thread only.
#pragma once
#include "include/layer_gpu.h"
#include "render/device.h"

#include <cstdint>
#include <string>

// The title of a box that names no caption of its own, as the desktop titles it.
inline constexpr char GPU_DEFAULT_CAPTION[] = "エラー";

// ---- Texture tiles.

enum TexTileMode : int { TEX_TILES_NEW = 0, TEX_TILES_PASTE = 1 };
// The tiling run on g_d3d.upload: new textures for the target (its old ones released first),
// or the target's existing textures refilled. 0 or -1.
int Tex_BuildTiles(int mode);

// ---- The scene draw.

// Draws the GPU layers under `node` (children first for a group, then the node itself);
// 0, or -1 when a mask or partner path cannot be normalised.
int Gpu_DrawTree(TreeNode* node);
// Draws one layer tile by tile, through the rule pass with a mask, the cross-fade pass with
// a partner, or the blend mode's fixed-function states; draw flag 0 draws it transparent.
// 0, or -1 when a texture, state or draw call fails.
int Gpu_DrawLayer(LayerRecord* layer, LayerRecord* mask, LayerRecord* partner, int drawFlag, int blendMode);

// ---- The frame, re-creation, read-back.

// Re-creates every device object and uploads every GPU layer again; 0, or -1 after the
// switch to CPU drawing.
int D3d_ResetDevice();
enum GpuWalkMode : int { GPU_WALK_RELEASE = 1, GPU_WALK_RELOAD = 2 };
// Releases (or reloads and uploads again) the textures of every GPU layer under `node`;
// 0, or -1 when an upload failed.
int D3d_WalkLayerTextures(TreeNode* node, int mode);
// Copies a render target into a picture buffer of width x height pixels (rows width * 4
// bytes apart), as far as both reach.
void Gpu_ReadBack(SdevSurface* source, uint8_t* dst, int32_t width, int32_t height);
// Ends the effect and the scene of a capture.
void Gpu_EndCapture();

// ---- The GPU output.

// Fills one vertex: the position, rhw 1, the colour and the texture coordinates the drawing
// mode needs (one pair for layers; four or eight neighbouring pairs for the output filters).
void Gpu_SetVertex(GpuVertex* vertex, float x, float y, float z, uint32_t colour, float u, float v);
// Presents the back buffer (windowed: the output rectangle; otherwise all of it); 0.
int Out_Present();

// The adapter's display modes, one line "[%3d]%4dx%4d (%dHz) FORMAT" each, in the formats
// X8R8G8B8, A8R8G8B8, A2B10G10R10, X1R5G5B5, A1R5G5B5 and R5G6B5; needs the creator object.
std::string D3d_AdapterModeLines(uint32_t adapter);
