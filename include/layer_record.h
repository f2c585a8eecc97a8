// The layer record: the payload of every node of the layer tree. Everything the engine shows
// is a layer. A group layer (a node with the group byte, named in scripts by a path ending
// in "/") owns a picture that the compositor fills from its children every frame; a leaf
// layer holds a picture of its own. Several nodes may carry one record (reference counted):
// a change through one node shows through all of them.
//
// The in-memory record is ours; save data carries it as a fixed 1600-byte block written
// field by field (layers/layer_save.h), so its size and order here are free.
//
// Records live on the thread that runs the frame step; worker threads only read them while
// a compose job of that thread runs.
#pragma once
#include "include/tree_node.h"

#include <cstddef>
#include <cstdint>

struct FrameSet; // a multi-frame picture container, owned by the picture files

inline constexpr size_t LAYER_PATH_BYTES = 261; // the three path and name buffers, with the NUL
inline constexpr int LAYER_TILE_LINES = 32;     // tile columns or rows of a texture upload
inline constexpr int LAYER_TEXTURES = 256;      // texture tiles, index row * tilesAcross + column

// How a layer is drawn: on the CPU by the compositor, or by the GPU scene (textures, a motion
// player). The CPU compositor leaves the other kinds to the renderer.
enum LayerKind : uint8_t { LAYER_KIND_CPU = 0, LAYER_KIND_TEXTURED = 1, LAYER_KIND_MOTION = 2 };

// Inclusive corners.
struct LayerRect {
    int64_t x1, y1, x2, y2;
};
// The update rectangle after the frame step emptied it: the first merge takes what it is given.
inline constexpr LayerRect LAYER_RECT_EMPTY = {999999999, 999999999, -999999999, -999999999};

struct LayerRecord {
    // --- Change marks: set by every change, consumed by the compositor and the frame output,
    // emptied by the frame step after output.
    uint8_t windowRoot;   // 1 while a window record displays this layer as its root
    uint8_t messageLayer; // 1 while this layer is the message text layer
    int32_t mergeCount;   // rectangles merged into dirtyRect since the last output; 0 = empty
    LayerRect updateRect; // what the frame output shows of this picture
    LayerRect dirtyRect;  // what the compositor draws again in this picture
    uint8_t dirtyRectValid;
    uint8_t fullRedraw; // the whole picture is to be composed and shown
    uint8_t dirty;      // something in or under this layer changed
    uint8_t composed;   // drawn into its parent by the last composition (nothing reads it)

    char maskPath[LAYER_PATH_BYTES]; // the mask layer's path; "" = no mask
    int64_t refCount;                // tree nodes carrying this record
    int64_t userValue1, userValue2;  // script values the engine gives no meaning

    // --- Geometry and drawing.
    int64_t x, y;           // the picture's top-left corner in the parent's picture
    int32_t width, height;  // 1..8192 each
    int16_t opacity;        // 0..256, 256 opaque (clamped where it is used)
    int16_t maskThreshold;  // 0..256; 256 = the mask has no effect
    int16_t maskVagueness;  // softness of the mask edge; 256 = hard
    uint8_t hasAlpha;       // the picture's alpha bytes are honoured
    uint8_t blendMode;      // BlendMode (layers/blend.h); others draw as normal
    uint8_t visible;        // 1 = drawn
    uint8_t pendingVisible; // deferred visibility and opacity, applied by Layer_ApplyPending
    uint8_t pendingVisibleSet;
    int16_t pendingOpacity;
    uint8_t pendingOpacitySet;
    // Rows of B, G, R, A bytes, width * 4 bytes each, top row first, in a buffer of
    // width * 4 * height + width * 4 + 4 bytes (a spare row and 4 spare bytes); null when the
    // layer has no picture.
    uint8_t* pixels;
    uint8_t keepBuffer; // a resize into this layer keeps its larger buffer

    // --- Pictures from files and the GPU scene.
    void* gifFrames;    // decoded GIF frames, owned by the picture files
    FrameSet* frameSet; // multi-frame picture container
    uint8_t gpuKind;    // LayerKind
    uint8_t textureOption;
    uint8_t tilesAcross, tilesDown;
    int32_t reuploadTileWidth, reuploadTileHeight; // limits of the last texture upload, 0 none
    int32_t tileWidths[LAYER_TILE_LINES];
    int32_t tileHeights[LAYER_TILE_LINES];
    int64_t x100, y100;                    // the position in hundredths of a pixel
    int64_t scaleX, scaleY;                // GPU drawing scale, 10000 = 100 %
    int64_t originX, originY;              // GPU drawing origin, hundredths of a pixel
    int64_t motionOffsetX, motionOffsetY;  // handed to a motion player
    int64_t userValue3;                    // a third script value
    float rotation1, rotation2, rotation3; // hundredths of a degree
    int32_t saturation;                    // 0..256, 128 unchanged (motion players)
    int32_t colour;                        // 0xRRGGBB tint of motion players, 0x808080 neutral
    uint8_t userByte;                      // a script byte
    char partnerPath[LAYER_PATH_BYTES];    // cross-fade partner of the GPU draw
    int16_t crossFade;                     // 0..256
    char pictureName[LAYER_PATH_BYTES];    // the motion file loaded, "" after any picture load
    void* textures[LAYER_TEXTURES];        // texture tiles
    uintptr_t motionPlayer;                // 0 = none
    float motionRatio1, motionRatio2, motionRatio3;
    uint8_t motionPersistent;
    char* motionVariables;
    char* motionMainTimeline;
    char* motionSecondTimeline;
    float motionSecondRatio;
};

// The record a layer node carries (null for none).
inline LayerRecord* Layer_Record(const TreeNode* node)
{
    return node ? static_cast<LayerRecord*>(node->payload) : nullptr;
}

// Set by every change that the GPU scene must draw again; the compositor clears it when it
// has the scene drawn.
extern uint8_t g_sceneDirty;
// The layer the GPU scene is read back into (set by the layer command), or null.
extern TreeNode* g_readbackLayer;

// What other subsystems hang on a record and release themselves. Each owner sets its hook at
// start-up; a null hook has nothing to release (its owner never attached anything).
// The message record forgets its text layer when that layer's node is freed.
extern void (*g_messageLayerFreed)(TreeNode* node);
// Frees a record's decoded GIF frame table (gifFrames).
extern void (*g_layerFreeGifFrames)(LayerRecord* record);
// Frees a record's multi-frame container with its file image (frameSet).
extern void (*g_layerFreeFrameSet)(LayerRecord* record);
