// The GIF reader: the first image of a GIF87a or GIF89a file drawn on its logical screen,
// with the LZW decompressor of variable-length codes up to 12 bits. Later images are
// passed over by their data blocks (their descriptors, tables and code sizes still read and
// checked): the engine shows no GIF animation, so it does not keep frames it never draws.
//
// Hostile files are bounded everywhere: reads stop at the end of the file image, an image
// reaching past the logical screen is clipped to it, code tables never grow past 4096
// entries, and LZW data that breaks off or goes wrong ends the image there; what was decoded
// up to that point shows, and pixels no image covers stay clear (alpha 0).
#pragma once
#include "imagefiles/picture.h"

#include <cstddef>
#include <cstdint>

inline constexpr int GIF_MAX_CODE_BITS = 12;
inline constexpr int GIF_TABLE_ENTRIES = 4096;
inline constexpr int GIF_NO_CODE = 4098;       // a prefix entry or previous code that is undefined
inline constexpr int GIF_MAX_MIN_CODE_SIZE = 11; // larger ones leave no room for a single string

// The in-memory reader over the file being decoded: reads never pass the end, a byte read
// there gives 0. One decode at a time (the frame-step thread's).
extern const uint8_t* g_memReadData;
extern size_t g_memReadPos;
extern size_t g_memReadSize;

void Img_MemReadSet(const uint8_t* data, size_t size);
// The next byte, or 0 at the end.
uint8_t Img_MemReadByte();
// The next little-endian 16-bit value; the single byte when only one is left; 0 at the end.
uint16_t Img_MemReadU16();
// Copies up to n bytes; the rest of `out` is zero-filled.
void Img_MemRead(uint8_t* out, size_t n);

// One image of the file: its place and size as its descriptor gives them, the graphic
// control values in force for it, the colour table it is drawn with (R, G, B), and its
// pixel indices inside the logical screen (shownWidth x shownHeight, rows top-down); for
// each shown row the count of pixels the LZW data actually gave (the rest stay clear).
struct GifFrame {
    int32_t left, top, width, height;
    int32_t disposal;
    int32_t transparent; // 1: transparentIndex draws with alpha 0
    int32_t delay;
    int32_t transparentIndex;
    int32_t loopCount;
    uint8_t colours[256 * 3];
    int32_t shownWidth, shownHeight;
    int32_t* rowFilled;
    uint8_t* indices;
};

// The decompressor's work record for one image.
struct GifLzwState {
    int32_t minimum;     // the minimum code size of the data
    int32_t clearCode;   // 1 << minimum
    int32_t endCode;     // clearCode + 1
    int32_t runningCode; // the next table slot + 2
    int32_t codeWidth;   // bits of the next code
    int32_t codeLimit;   // 1 << codeWidth
    int32_t previous;    // the last code decoded, GIF_NO_CODE after a clear
    int32_t pending;     // indices of the last string still on the stack
    uint32_t bitCount, bitBuffer;
    uint8_t endOfData; // the zero-length block was read: no more data
    uint8_t failed;    // the data broke off or went wrong: the image ends
    int32_t blockPos, blockLength;
    uint8_t block[256];
    uint8_t stack[GIF_TABLE_ENTRIES];
    uint8_t suffix[GIF_TABLE_ENTRIES];
    int32_t prefix[GIF_TABLE_ENTRIES];
};

// Zero-filled blocks with their size in front (null when none can be had), and their release.
void* Img_GifAlloc(size_t bytes);
void Img_GifFree(void* block);

// A state for data of the given minimum code size (0..GIF_MAX_MIN_CODE_SIZE): code table
// cleared, nothing read yet.
void Img_GifStartLzw(GifLzwState* state, int32_t minimum);
// The next byte of the image's data blocks, or -1 once they are used up.
int Img_GifNextByte(GifLzwState* state);
// The next code, or -1 when the data ends inside it.
int Img_GifReadCode(GifLzwState* state);
// Follows the prefix table from `code` down to the first character of its string.
int Img_WalkLzwChain(const int32_t* prefix, int code, int clearCode);
// Decodes up to n indices of one row into `out`; returns how many were written. Sets
// `failed` when the data broke off or went wrong before the row was full; an end code with
// exactly one index of the row missing ends the row one short without failing.
int Img_GifDecodeLine(GifLzwState* state, uint8_t* out, int n);
// Passes the data blocks left up to the zero-length one.
void Img_GifSkipData(GifLzwState* state);
