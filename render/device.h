// The drawing device: brought up at start-up when a GPU drawing mode is on (g_gpuScene or
// g_gpuPresent), its capabilities checked, re-created after a display change, and released
// at shutdown. The device is the software one of render/sdev.h; every object of it the
// renderer keeps lives in g_d3d. What the layers ask of the GPU scene (texture upload, the
// scene draw) is declared in include/layer_gpu.h, the GPU output in render/output.h.
//
// Frame-step thread only.
#pragma once
#include "include/layer_record.h"
#include "render/sdev.h"

#include <cstddef>
#include <cstdint>

// The vertex of every quad: a pre-transformed position, a diffuse colour (ARGB) and eight
// texture coordinate pairs; 84 bytes, as the vertex declaration says.
struct GpuVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float tex[SDEV_TEXCOORD_SETS][2];
};
static_assert(sizeof(GpuVertex) == 84, "the declared vertex layout");

// What a tiling run of the texture upload works on (filled by its caller, cleared after).
struct D3dUpload {
    float centreX, centreY;
    int32_t width, height; // the picture size to tile
    uint8_t option;
    int32_t tileWidthLimit, tileHeightLimit; // 0: none
    LayerRecord* source;                     // whose pixels are read
    LayerRecord* target;                     // whose tiles are written
};

// Every device object the renderer keeps; null while absent.
struct D3dContext {
    SdevObject* d3d;
    SdevDevice* device;
    SdevPresentParams present;
    SdevTexture* whiteTexture; // scene mode: stage-1 textures of the multiply, screen, darken modes
    SdevTexture* blackTexture;
    SdevTexture* frameTexture; // GPU output: made at the first output
    SdevSurface* frameLevel;
    SdevSurface* uploadSurface; // system memory, the logical size
    SdevTexture* captureTexture;
    SdevTexture* renderTexture; // made and released, never drawn into
    SdevSurface* renderLevel;
    SdevSurface* backBuffer;
    SdevSurface* readbackSurface; // system memory, the back buffer's size
    SdevVertexDecl* vertexDecl;
    D3dUpload upload;
};
extern D3dContext g_d3d;

// The embedded effect and its technique.
extern SdevEffect* g_lpEffect;
extern uint32_t g_technique;

extern int32_t g_backBufferWidth; // the main window's logical size (GPU output: its client size)
extern int32_t g_backBufferHeight;
extern int32_t g_surfaceFormat;   // A8R8G8B8 for the back buffer and the system-memory surfaces
extern int32_t g_maxTextureWidth; // 256 until the capability check
extern int32_t g_maxTextureHeight;
// 1 until the first GPU output makes the frame texture (and again after a re-creation).
extern uint8_t g_frameTexFirstUse;
// Set when a display change means the device must be re-created before the next GPU frame.
extern uint8_t g_deviceResetPending;
// Once per run: the capability check, the adapter modes' report. Tests clear them.
extern uint8_t g_capsChecked;
extern uint8_t g_adapterModesLogged;

// What the shell and the motion players do around the device; null hooks do nothing.
// The system report's adapter modes (the shell's Sys_LogAdapterModes), once per run.
extern void (*g_logAdapterModes)(uint32_t adapter);
// The motion players: started on a new device (transforms, the driver on the device),
// stopped before it goes (state saved, players and driver released), one motion layer's
// player rendered into its texture before the layer is drawn, and a motion layer whose file
// a re-creation loaded again given back its saved settings.
extern void (*g_motionDeviceStart)(SdevDevice* device);
extern void (*g_motionDeviceStop)();
extern void (*g_motionRender)(LayerRecord* layer, SdevTexture* texture);
extern void (*g_motionReload)(LayerRecord* layer);

// 0 running, 1 unusable (drawing falls back to the CPU with a box), -1 a failure that stops
// the run. A failed bring-up leaves no device object behind.
int D3d_Startup();
// The steps, in the order D3d_Startup takes them; 0 or nonzero.
int D3d_CreateDeviceObjects();
int D3d_CreateDevice(uint32_t adapter);
int D3d_SetPresentParams();
int D3d_CheckCaps();
int D3d_SetupDevice();
int D3d_CreateVertexDecl();
int D3d_CreateEffect();

// A BMP file image of width x height pixels of one 32-bit colour (bottom-up rows); null
// when memory is short. Free it with Px_Free.
uint8_t* D3d_BuildSolidBmp(int32_t width, int32_t height, uint32_t colour, size_t* size);
// The frame texture with its level and the upload surface, for a picture of width x height
// (the main window's root picture); 0 or -1.
int D3d_CreateFrameTexture(int32_t width, int32_t height);
// Releases the frame texture and the upload surface; the next GPU output makes them again.
void D3d_ReleaseFrameTexture();
// Releases the frame, capture and render textures (those a re-creation and the shutdown
// release first); the next GPU output makes the frame texture again.
void D3d_ReleaseTargets();
// Releases every device object (the targets above included); 0.
int D3d_ReleaseAll();
// The white and black textures and every GPU layer's tiles; 0.
int D3d_ReleaseLayerTextures();
// The effect and the vertex declaration; 0.
int D3d_ReleaseEffect();
// Clears the current render target to transparent black; 0.
int D3d_Clear();
