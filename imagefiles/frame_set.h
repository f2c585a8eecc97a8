// Multi-frame picture containers: a sequence of JPEG frames, each optionally with a grey
// JPEG stream for its alpha, kept whole in memory on a layer so that scripts can show any
// frame cheaply (command 107), release the container (108) and read its header (109).
//
// File layout (little-endian 32-bit words): 0 and 4 not read; 8 frame count n; 12 alpha
// flag (1: the frames carry alpha and the layer honours it; any other nonzero value: the
// alpha streams are decoded but the layer is drawn opaque); 16, 20, 24 header values 4, 5, 6
// that command 109 reports; 28 not read; from 32 the table of n stream offsets, then n
// colour stream lengths, then n alpha stream lengths. A frame's alpha stream follows its
// colour stream directly. Every stream byte is stored XORed with FrameStreamKeyByte of its
// position in the stream (include/scramble_keys.h).
//
// Every count, offset and length is checked against the file before anything is touched:
// a container that lies is refused whole (104010). Showing a frame decodes it into a spare
// buffer of the frame's size that then changes places with the layer's picture, so a frame
// that fails to decode leaves the last one shown and the decoder ready for the next.
// Frames are shown as decoded: fully transparent pixels keep their colour.
//
// One libjpeg decompressor, made at the first frame of the run, serves every container;
// frame-step thread only.
#pragma once
#include "include/command_codes.h"
#include "include/layer_record.h"
#include "include/tree_node.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t FRAMESET_HEADER_BYTES = 32;
inline constexpr size_t FRAMESET_AT_COUNT = 8;
inline constexpr size_t FRAMESET_AT_ALPHA_FLAG = 12;
inline constexpr size_t FRAMESET_AT_VALUE4 = 16;
inline constexpr size_t FRAMESET_AT_VALUE5 = 20;
inline constexpr size_t FRAMESET_AT_VALUE6 = 24;
inline constexpr size_t FRAMESET_TABLE_ENTRY_BYTES = 12; // offset, colour length, alpha length

struct FrameSet {
    int32_t frameCount;
    int32_t alphaFlag;
    int32_t value4, value5, value6;
    uint8_t* image; // the whole file, streams unscrambled
    size_t imageSize;
    const uint8_t* offsets;       // n words: file offset of each frame's colour stream
    const uint8_t* colourLengths; // n words
    const uint8_t* alphaLengths;  // n words
    // The next frame is decoded here, then exchanged with the layer's buffer.
    uint8_t* spare;
    int32_t spareWidth, spareHeight;
};

// Reads the container `name` (code page 932, "\" separators, lower case) from the file
// sources and hangs it on the layer in place of its previous one. 0, or -1 after a report:
// 104060 absent, 104010 unreadable or damaged, 901040 pack, 100010 no memory. A refused
// file leaves the previous container.
int Img_FrameSetLoad(TreeNode* node, const char* name);
// Shows frame k (clamped to the frames there are) in the layer: size, pixels, hasAlpha,
// and the layer marked dirty. Nothing without a container or frames, or when the frame
// does not decode (a frame outside 1..8192 pixels each way shows the size box and 100010).
void Img_FrameSetShow(TreeNode* node, int32_t k);
// Decodes an alpha stream for the next colour decode: a one-component stream's bytes,
// kept as far as a frame can reach; other streams, and an empty one, give no alpha. 0; -1 no
// memory (reported); -2 the stream did not decode.
int Img_FrameSetDecodeAlpha(const uint8_t* stream, size_t length, FrameSet* set);
// Decodes a colour stream into the set's spare buffer (resized to the frame) with alpha 255,
// or the alpha decoded just before as far as both reach. 0; -1 no buffer (reported); -2 the
// decompressor could not be made or the stream did not decode.
int Img_FrameSetDecodeColor(const uint8_t* stream, size_t length, FrameSet* set);
// The pixel buffer rule without a file name.
uint8_t* Img_FrameSetAllocPixels(int32_t width, int32_t height);
// XORs a stream with the container key, in place; the same call scrambles and unscrambles.
void Img_FrameSetUnscramble(uint8_t* stream, size_t length);
// Frees the record's container and its file image (the layer's release hook).
void Img_FrameSetFree(LayerRecord* record);

// Command slots 107, 108, 109. The layer is named by parameter 0, with parameter 1
// appended after "." when given, and must be a leaf (101250 otherwise).
// 107: parameter 2 a container to load, 3 a frame to show; without parameter 0 nothing.
int Cmd_FrameSet();
// 108: releases the layer's container; without parameter 0 nothing.
int Cmd_FrameSetRelease();
// 109: into the variable parameter 2 names, the first given of: 3 the frame count, 4, 5, 6
// the header values; 0 when the layer has no container.
int Cmd_FrameSetInfo();
