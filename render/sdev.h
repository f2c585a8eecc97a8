// The software 3D device: the drawing interface the renderer was written against (a
// Direct3D 9 device with its effect framework), reduced to what the renderer calls and done
// on the CPU. Its numbers (formats, states, operations, factors) are the interface's own, so
// the renderer reads as it would on a graphics card.
//
// What it offers: 32-bit (A8R8G8B8) and 16-bit (A4R4G4B4) textures and plain surfaces, one
// level each; render targets; clear, surface update, 16-bit conversion and read-back;
// pre-transformed vertices (position with rhw, a diffuse colour, up to eight texture
// coordinate pairs) drawn as triangle strips; two fixed-function texture stages (disable,
// select, modulate, blend by the current alpha over texture, diffuse, factor and current
// arguments); alpha blending with the factors zero, one, source colour and alpha, their
// inverses and the inverse destination colour, and the operations add, reverse subtract,
// minimum and maximum; point and linear sampling with clamped or wrapped addressing; the
// four pixel programs of the engine's effect; present to a window through the platform's
// blit. Anything else is refused with SDEV_ERR_INVALIDCALL.
//
// Rules, fixed so that tests can compare with the CPU compositor byte for byte:
// - Pixel (x, y) is sampled at the point (x, y): no half-pixel shift. Vertex positions are
//   snapped to 1/256 pixel; a pixel is covered when its point lies inside a triangle or on a
//   top or left edge of it, so the two triangles of a quad cover each pixel once.
// - Attributes are interpolated linearly (rhw plays no part) in double precision and handed
//   to the pixel work as floats. A quad whose corners form an upright rectangle with every
//   attribute varying along one axis only is interpolated per axis.
// - Texel i of a texture W wide has its centre at (i + 0.5) / W. Point sampling takes texel
//   floor(u * W); linear sampling blends the four texels around u * W - 0.5. Texels are
//   read as c / 255 (c / 15 for 16-bit ones); results are stored clamped to 0..1 and rounded
//   to the nearest 8-bit (4-bit) step.
// - A texture stage whose operation reads its texture while none is set ends the stage
//   cascade there, as a disabled stage does; a disabled alpha operation under an enabled
//   colour operation passes the current alpha on. A program sampling an unset texture reads
//   (0, 0, 0, 1).
// - Blend factors apply to all four channels; minimum and maximum ignore them.
// - Float arithmetic is done in one fixed order everywhere, so the SIMD bodies give the
//   scalar body's bytes; the same calls always give the same bytes on any worker count.
//
// One thread calls the device (the frame-step thread); draws split their rows over the
// worker pool. Nothing here is a graphics card, so a device is never lost by itself: tests
// simulate the loss, make calls fail and change the reported capabilities.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Results, formats, pools.

enum SdevResult : int32_t {
    SDEV_OK = 0,
    SDEV_ERR_INVALIDCALL = -1,
    SDEV_ERR_OUTOFMEMORY = -2,
    SDEV_ERR_NOTAVAILABLE = -3,
    SDEV_ERR_DEVICELOST = -4,
    SDEV_ERR_DEVICENOTRESET = -5,
};

enum SdevFormat : int32_t {
    SDEV_FMT_UNKNOWN = 0,
    SDEV_FMT_A8R8G8B8 = 21, // bytes B, G, R, A
    SDEV_FMT_X8R8G8B8 = 22,
    SDEV_FMT_R5G6B5 = 23,
    SDEV_FMT_X1R5G5B5 = 24,
    SDEV_FMT_A1R5G5B5 = 25,
    SDEV_FMT_A4R4G4B4 = 26, // 16-bit words, alpha in the top nibble
    SDEV_FMT_A2B10G10R10 = 31,
};

enum SdevPool : int32_t { SDEV_POOL_DEFAULT = 0, SDEV_POOL_SYSTEMMEM = 2 };

inline constexpr uint32_t SDEV_USAGE_RENDERTARGET = 1;
inline constexpr uint32_t SDEV_LOCK_DISCARD = 0x2000;
inline constexpr uint32_t SDEV_CLEAR_TARGET = 1;

// Device creation: vertex processing and threading behaviour (recorded; every choice draws
// alike).
inline constexpr uint32_t SDEV_CREATE_FPU_PRESERVE = 0x02;
inline constexpr uint32_t SDEV_CREATE_MULTITHREADED = 0x04;
inline constexpr uint32_t SDEV_CREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr uint32_t SDEV_CREATE_MIXED_VERTEXPROCESSING = 0x80;

// The version the creator is asked for.
inline constexpr uint32_t SDEV_SDK_VERSION = 32;

// ---- Surfaces and textures.

struct SdevSurface {
    int32_t width = 0, height = 0;
    int32_t pitch = 0; // bytes from one row to the next
    SdevFormat format = SDEV_FMT_UNKNOWN;
    SdevPool pool = SDEV_POOL_DEFAULT;
    bool renderTarget = false;
    bool locked = false;
    uint8_t* bits = nullptr; // rows top first
};

// A texture has one level.
struct SdevTexture {
    SdevSurface level;
};

struct SdevRect {
    int32_t left, top, right, bottom; // right and bottom exclusive
};

// ---- The creator object ("Direct3D object"): adapters, their modes and capabilities.

struct SdevDisplayMode {
    int32_t width, height, refreshRate;
    SdevFormat format;
};

// What the device reports and honours. Tests may change g_sdevCaps before a device is made.
struct SdevCaps {
    uint32_t pixelShaderVersion;  // (major << 8) | minor
    uint32_t vertexShaderVersion; // likewise
    int32_t maxTextureWidth, maxTextureHeight;
    uint32_t textureMemoryBytes; // what GetAvailableTextureMem answers
};
extern SdevCaps g_sdevCaps;
// The capabilities a new process starts with: pixel programs 2.0, textures up to 8192.
SdevCaps Sdev_DefaultCaps();

struct SdevObject;
struct SdevDevice;

// Creates the creator object; null when `sdkVersion` is not SDEV_SDK_VERSION (or a test made
// the call fail).
SdevObject* Sdev_Create(uint32_t sdkVersion);
void Sdev_ReleaseObject(SdevObject* object);
// Display modes of adapter 0 in one format: the desktop's modes with 32-bit pixels are
// X8R8G8B8, those with 16-bit pixels R5G6B5; the current desktop mode is always among them.
// Ordered by width, height and refresh rate.
uint32_t Sdev_AdapterModeCount(SdevObject* object, uint32_t adapter, SdevFormat format);
int Sdev_EnumAdapterModes(SdevObject* object, uint32_t adapter, SdevFormat format, uint32_t mode,
                          SdevDisplayMode* out);

// Present parameters (the fields the device looks at).
struct SdevPresentParams {
    int32_t backBufferWidth, backBufferHeight;
    SdevFormat backBufferFormat;
    uint32_t backBufferCount;
    uint32_t multiSampleType, multiSampleQuality;
    uint32_t swapEffect; // 3: copy
    int32_t deviceWindow; // a window slot; -1: the focus window
    int32_t windowed;
    int32_t enableAutoDepthStencil;
    uint32_t flags;
    uint32_t refreshRate;
    uint32_t presentationInterval; // 0x80000000: immediate
};
inline constexpr uint32_t SDEV_SWAPEFFECT_COPY = 3;
inline constexpr uint32_t SDEV_PRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Creates the device for adapter 0, hardware type, presenting into the window slot
// `focusWindow`. A back buffer of the requested size in A8R8G8B8 is made, cleared.
int Sdev_CreateDevice(SdevObject* object, uint32_t adapter, int32_t focusWindow, uint32_t behaviour,
                      const SdevPresentParams* params, SdevDevice** out);
void Sdev_ReleaseDevice(SdevDevice* device);

// ---- Device objects.

int Sdev_GetDeviceCaps(SdevDevice* device, SdevCaps* out);
uint32_t Sdev_GetAvailableTextureMem(SdevDevice* device);
// SDEV_OK, SDEV_ERR_DEVICELOST or SDEV_ERR_DEVICENOTRESET.
int Sdev_TestCooperativeLevel(SdevDevice* device);

// The device's back buffer (owned by the device).
int Sdev_GetBackBuffer(SdevDevice* device, SdevSurface** out);
// Gives the back buffer a new size (cleared); what the present path uses when the window's
// client area changes size.
int Sdev_ResizeBackBuffer(SdevDevice* device, int32_t width, int32_t height);

// One-level textures: `levels` must be 1, `format` A8R8G8B8 or A4R4G4B4, the pool default;
// sides 1..the capability maximum.
int Sdev_CreateTexture(SdevDevice* device, int32_t width, int32_t height, uint32_t levels, uint32_t usage,
                       SdevFormat format, SdevPool pool, SdevTexture** out);
void Sdev_ReleaseTexture(SdevTexture* texture);
// Level 0 of a texture (owned by the texture).
int Sdev_GetSurfaceLevel(SdevTexture* texture, uint32_t level, SdevSurface** out);
// A lockable surface in system memory.
int Sdev_CreateOffscreenPlainSurface(SdevDevice* device, int32_t width, int32_t height, SdevFormat format,
                                     SdevPool pool, SdevSurface** out);
void Sdev_ReleaseSurface(SdevSurface* surface);
// Locks a whole system-memory surface: its rows and their pitch.
int Sdev_LockRect(SdevSurface* surface, uint8_t** bits, int32_t* pitch, uint32_t flags);
int Sdev_UnlockRect(SdevSurface* surface);
// Copies a whole system-memory surface to the top-left corner of a default-pool surface at
// least as large, converting between the two formats.
int Sdev_UpdateSurface(SdevDevice* device, SdevSurface* source, SdevSurface* destination);
// The whole source converted into the destination of the same size: 32-bit to 16-bit
// rounds each channel to the nearest step, or, with SDEV_FILTER_DITHER_DIFFUSION, carries
// each pixel's rounding error to its neighbours (error diffusion, row by row).
inline constexpr uint32_t SDEV_FILTER_BOX = 5;
inline constexpr uint32_t SDEV_FILTER_DITHER_DIFFUSION = 0x100000;
int Sdev_LoadSurfaceFromSurface(SdevSurface* destination, const SdevSurface* source, uint32_t filter);
// Copies a render target into a system-memory surface of the same size.
int Sdev_GetRenderTargetData(SdevDevice* device, SdevSurface* renderTarget, SdevSurface* destination);

// ---- State.

enum SdevRenderState : uint32_t {
    SDEV_RS_ZENABLE = 7,
    SDEV_RS_ZWRITEENABLE = 14,
    SDEV_RS_SRCBLEND = 19,
    SDEV_RS_DESTBLEND = 20,
    SDEV_RS_CULLMODE = 22,
    SDEV_RS_ZFUNC = 23,
    SDEV_RS_DITHERENABLE = 26,
    SDEV_RS_ALPHABLENDENABLE = 27,
    SDEV_RS_TEXTUREFACTOR = 60,
    SDEV_RS_LIGHTING = 137,
    SDEV_RS_BLENDOP = 171,
};
enum SdevCull : uint32_t { SDEV_CULL_NONE = 1, SDEV_CULL_CW = 2, SDEV_CULL_CCW = 3 };
inline constexpr uint32_t SDEV_CMP_NEVER = 1;
enum SdevBlend : uint32_t {
    SDEV_BLEND_ZERO = 1,
    SDEV_BLEND_ONE = 2,
    SDEV_BLEND_SRCCOLOR = 3,
    SDEV_BLEND_INVSRCCOLOR = 4,
    SDEV_BLEND_SRCALPHA = 5,
    SDEV_BLEND_INVSRCALPHA = 6,
    SDEV_BLEND_INVDESTCOLOR = 10,
};
enum SdevBlendOp : uint32_t {
    SDEV_BLENDOP_ADD = 1,
    SDEV_BLENDOP_REVSUBTRACT = 3,
    SDEV_BLENDOP_MIN = 4,
    SDEV_BLENDOP_MAX = 5,
};

enum SdevStageState : uint32_t {
    SDEV_TSS_COLOROP = 1,
    SDEV_TSS_COLORARG1 = 2,
    SDEV_TSS_COLORARG2 = 3,
    SDEV_TSS_ALPHAOP = 4,
    SDEV_TSS_ALPHAARG1 = 5,
    SDEV_TSS_ALPHAARG2 = 6,
};
enum SdevTextureOp : uint32_t {
    SDEV_TOP_DISABLE = 1,
    SDEV_TOP_SELECTARG1 = 2,
    SDEV_TOP_SELECTARG2 = 3,
    SDEV_TOP_MODULATE = 4,
    SDEV_TOP_BLENDCURRENTALPHA = 16,
};
enum SdevTextureArg : uint32_t {
    SDEV_TA_DIFFUSE = 0,
    SDEV_TA_CURRENT = 1,
    SDEV_TA_TEXTURE = 2,
    SDEV_TA_TFACTOR = 3,
};

enum SdevSamplerState : uint32_t {
    SDEV_SAMP_ADDRESSU = 1,
    SDEV_SAMP_ADDRESSV = 2,
    SDEV_SAMP_MAGFILTER = 5,
    SDEV_SAMP_MINFILTER = 6,
    SDEV_SAMP_MIPFILTER = 7,
};
enum SdevAddress : uint32_t { SDEV_TADDRESS_WRAP = 1, SDEV_TADDRESS_CLAMP = 3 };
// Anisotropic filtering samples as linear.
enum SdevFilter : uint32_t {
    SDEV_TEXF_NONE = 0,
    SDEV_TEXF_POINT = 1,
    SDEV_TEXF_LINEAR = 2,
    SDEV_TEXF_ANISOTROPIC = 3,
};

inline constexpr int SDEV_STAGES = 3;   // texture stages the device has
inline constexpr int SDEV_SAMPLERS = 3; // samplers 0..2 (fixed-function stages read theirs)

int Sdev_SetRenderState(SdevDevice* device, SdevRenderState state, uint32_t value);
int Sdev_SetTextureStageState(SdevDevice* device, uint32_t stage, SdevStageState state, uint32_t value);
int Sdev_SetSamplerState(SdevDevice* device, uint32_t sampler, SdevSamplerState state, uint32_t value);
// Binds a texture to a stage (null unbinds).
int Sdev_SetTexture(SdevDevice* device, uint32_t stage, SdevTexture* texture);
// Render target 0: the back buffer or the level of a render-target texture.
int Sdev_SetRenderTarget(SdevDevice* device, uint32_t index, SdevSurface* surface);
int Sdev_GetRenderTarget(SdevDevice* device, uint32_t index, SdevSurface** out);
// The world, view and projection transforms: kept for whoever draws untransformed geometry
// on the device (the motion driver); the device's own pre-transformed vertices ignore them,
// as on a graphics card. Identity at creation.
enum SdevTransformState : uint32_t { SDEV_TS_VIEW = 2, SDEV_TS_PROJECTION = 3, SDEV_TS_WORLD = 256 };
struct SdevMatrix {
    float m[4][4]; // m[row][column], row vectors times the matrix
};
int Sdev_SetTransform(SdevDevice* device, SdevTransformState state, const SdevMatrix* matrix);
int Sdev_GetTransform(SdevDevice* device, SdevTransformState state, SdevMatrix* out);
// Pixel shaders exist only inside effect passes; this takes null (back to the fixed
// function) and nothing else.
int Sdev_SetPixelShader(SdevDevice* device, const void* shader);

// ---- Vertices.

// The flexible vertex format bits the device reads: pre-transformed position, a diffuse
// colour, up to eight texture coordinate pairs.
inline constexpr uint32_t SDEV_FVF_XYZRHW = 0x004;
inline constexpr uint32_t SDEV_FVF_DIFFUSE = 0x040;
inline constexpr uint32_t SDEV_FVF_TEXCOUNT_SHIFT = 8;
inline constexpr int SDEV_TEXCOORD_SETS = 8;
int Sdev_SetFVF(SdevDevice* device, uint32_t fvf);

// Vertex declarations: elements of stream 0 with their offsets; the list ends with an
// element of stream 0xFF.
enum SdevDeclType : uint8_t { SDEV_DECLTYPE_FLOAT2 = 1, SDEV_DECLTYPE_FLOAT4 = 3, SDEV_DECLTYPE_D3DCOLOR = 4 };
enum SdevDeclUsage : uint8_t { SDEV_DECLUSAGE_TEXCOORD = 5, SDEV_DECLUSAGE_POSITIONT = 9, SDEV_DECLUSAGE_COLOR = 10 };
struct SdevVertexElement {
    uint16_t stream, offset;
    uint8_t type, method, usage, usageIndex;
};
inline constexpr SdevVertexElement SDEV_DECL_END = {0xFF, 0, 17, 0, 0, 0};
struct SdevVertexDecl;
int Sdev_CreateVertexDeclaration(SdevDevice* device, const SdevVertexElement* elements, SdevVertexDecl** out);
int Sdev_SetVertexDeclaration(SdevDevice* device, SdevVertexDecl* decl);
void Sdev_ReleaseVertexDecl(SdevVertexDecl* decl);

// ---- Drawing.

int Sdev_Clear(SdevDevice* device, uint32_t rectCount, const SdevRect* rects, uint32_t flags, uint32_t argb,
               float z, uint32_t stencil);
int Sdev_BeginScene(SdevDevice* device);
int Sdev_EndScene(SdevDevice* device);
inline constexpr uint32_t SDEV_PT_TRIANGLESTRIP = 5;
// Draws `primitives` triangles of a strip from vertices `stride` bytes apart, laid out as
// the current vertex format or declaration says. Only inside a scene.
int Sdev_DrawPrimitiveUP(SdevDevice* device, uint32_t type, uint32_t primitives, const void* vertices,
                         uint32_t stride);
// Shows the back buffer: the source rectangle onto the destination rectangle of the
// device's window (null: the whole back buffer, the whole client area), then presents
// the window.
int Sdev_Present(SdevDevice* device, const SdevRect* source, const SdevRect* destination);

// ---- Effects: the engine's pixel programs with their parameters, bound by name.

// The device's pixel programs (what a pass runs).
enum SdevProgram : uint8_t {
    SDEV_PROGRAM_CROSS_FADE = 1,     // layer and partner mixed by a fade value
    SDEV_PROGRAM_RULE = 2,           // layer shown through a rule picture's red channel
    SDEV_PROGRAM_SHARP_BILINEAR = 3, // point samples, bilinear with sharpened weights
    SDEV_PROGRAM_CUBIC16 = 4,        // point samples, 4 x 4 cubic convolution (a = -1)
};
// What the programs read; an effect's parameters and samplers name these slots.
enum SdevProgramInput : uint8_t {
    SDEV_IN_NONE = 0,
    SDEV_IN_SAMPLER1, // the program's first texture (CROSS_FADE, RULE) or only one (the filters)
    SDEV_IN_SAMPLER2, // the second texture (CROSS_FADE, RULE)
    SDEV_IN_ALPHA,    // float: opacity factor
    SDEV_IN_FADE,     // float: fade amount or rule threshold
    SDEV_IN_FADE2,    // float: rule softness
    SDEV_IN_TEXSIZE,  // float2: texture width and height in texels
    SDEV_IN_TEXDIFFU, // float2: the offset to the right-hand columns of the cubic filter
    SDEV_IN_SHARPN,   // float2: sharpening of the bilinear weights
    SDEV_IN_COUNT,
};
enum SdevParamType : uint8_t { SDEV_PARAM_TEXTURE, SDEV_PARAM_FLOAT, SDEV_PARAM_FLOAT2 };

struct SdevEffectParam {
    const char* name;
    SdevParamType type;
    SdevProgramInput input; // for floats: the slot they feed; textures feed through samplers
    float initial[2];
};
struct SdevEffectSampler {
    const char* name;
    const char* texture;        // the texture parameter it samples
    SdevProgramInput input;     // SDEV_IN_SAMPLER1 or SDEV_IN_SAMPLER2
    SdevFilter minFilter, magFilter;
    SdevAddress address;
};
struct SdevEffectPass {
    const char* name;
    SdevProgram program;
    const char* samplers[2]; // the samplers the program reads, in input order (null: none)
};
// An effect as the engine stores it: one technique of passes, its parameters and samplers.
struct SdevEffectDesc {
    const char* technique;
    const SdevEffectPass* passes;
    uint32_t passCount;
    const SdevEffectParam* params;
    uint32_t paramCount;
    const SdevEffectSampler* samplers;
    uint32_t samplerCount;
};

struct SdevEffect;
// Checks the description (every pass runs a program the device has, every sampler names a
// texture parameter, every name is unique) and makes the effect; no technique is selected.
int Sdev_CreateEffect(SdevDevice* device, const SdevEffectDesc* desc, SdevEffect** out);
void Sdev_ReleaseEffect(SdevEffect* effect);
// A technique handle (1-based), 0 when there is none of that name.
uint32_t Sdev_EffectTechniqueByName(SdevEffect* effect, const char* name);
int Sdev_EffectSetTechnique(SdevEffect* effect, uint32_t technique);
// Begin and End bracket the passes; each pass binds its program (and its samplers' textures
// and filters) on the device until EndPass. Parameter changes inside a pass reach the
// program at CommitChanges.
int Sdev_EffectBegin(SdevEffect* effect, uint32_t* passes, uint32_t flags);
int Sdev_EffectBeginPass(SdevEffect* effect, uint32_t pass);
int Sdev_EffectCommitChanges(SdevEffect* effect);
int Sdev_EffectEndPass(SdevEffect* effect);
int Sdev_EffectEnd(SdevEffect* effect);
int Sdev_EffectSetTexture(SdevEffect* effect, const char* name, SdevTexture* texture);
int Sdev_EffectSetFloat(SdevEffect* effect, const char* name, float value);
// Sets `bytes` bytes of a float or float2 parameter.
int Sdev_EffectSetValue(SdevEffect* effect, const char* name, const void* data, uint32_t bytes);

// ---- Tests.

// The device's calls that tests can make fail.
enum SdevCall : uint8_t {
    SDEV_CALL_CREATE,          // Sdev_Create
    SDEV_CALL_CREATE_DEVICE,   // Sdev_CreateDevice, per attempt
    SDEV_CALL_GET_BACK_BUFFER, // Sdev_GetBackBuffer
    SDEV_CALL_CREATE_TEXTURE,  // Sdev_CreateTexture
    SDEV_CALL_CREATE_SURFACE,  // Sdev_CreateOffscreenPlainSurface
    SDEV_CALL_UPDATE_SURFACE,  // Sdev_UpdateSurface
    SDEV_CALL_LOCK,            // Sdev_LockRect
    SDEV_CALL_READ_BACK,       // Sdev_GetRenderTargetData
    SDEV_CALL_CREATE_DECL,     // Sdev_CreateVertexDeclaration
    SDEV_CALL_CREATE_EFFECT,   // Sdev_CreateEffect
    SDEV_CALL_DRAW,            // Sdev_DrawPrimitiveUP
    SDEV_CALL_SET_TEXTURE,     // Sdev_SetTexture
    SDEV_CALL_COUNT,
};
// The call fails `times` times in a row, after `passes` more calls of its kind succeed; a
// negative count of passes stops failing it.
void Sdev_FailCall(SdevCall call, int passes, int times = 1);
// Stops every planned failure.
void Sdev_ClearFailures();
// Makes the device answer the cooperative-level test with `result` (SDEV_OK ends it).
void Sdev_SimulateLoss(SdevDevice* device, int result);
// How many devices exist now (tests check that releases leave none behind).
int Sdev_LiveDevices();
// How many textures and surfaces exist now, on every device.
int Sdev_LiveResources();
// Test switches, so that the general paths can be compared with the fast ones: every quad
// drawn as two triangles with plane interpolation; the output filters run pixel by pixel
// instead of sharing each source row's horizontal sums between output rows.
extern bool g_sdevNoRectPath;
extern bool g_sdevNoSeparablePrograms;
