// The GIF reader and its LZW decompressor (see gif.h for what is read and what is bounded).
#include "imagefiles/gif.h"

#include "foundation/err.h"
#include "foundation/file_source.h"
#include "imagefiles/decoders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

const uint8_t* g_memReadData = nullptr;
size_t g_memReadPos = 0;
size_t g_memReadSize = 0;

namespace {

constexpr uint8_t IMAGE_DESCRIPTOR = 0x2C;
constexpr uint8_t EXTENSION = 0x21;
constexpr uint8_t TRAILER = 0x3B;
constexpr uint8_t LABEL_GRAPHIC_CONTROL = 0xF9;
constexpr uint8_t LABEL_APPLICATION = 0xFF;
constexpr uint8_t TABLE_PRESENT = 0x80;
constexpr uint8_t INTERLACED = 0x40;
constexpr size_t ALLOC_PREFIX = 16; // keeps the blocks 16-byte aligned

// Rows of an interlaced image, pass by pass: first row and step.
constexpr int32_t PASS_START[4] = {0, 4, 2, 1};
constexpr int32_t PASS_STEP[4] = {8, 8, 4, 2};

// The graphic control values in force, carried from one image to the next until another
// control extension comes.
struct BlockState {
    int32_t disposal = 0;
    int32_t transparent = 0;
    int32_t delay = 0;
    int32_t transparentIndex = 0;
    int32_t loopCount = 1;
};

struct Descriptor {
    int32_t left, top, width, height;
    bool interlaced;
};

void MemSkip(size_t n)
{
    g_memReadPos += std::min(n, g_memReadSize - g_memReadPos);
}

// Passes data sub-blocks up to and including the zero-length one.
void SkipBlocks()
{
    for (uint8_t n = Img_MemReadByte(); n != 0; n = Img_MemReadByte()) MemSkip(n);
}

// Reads a colour table of 2^((packed & 7) + 1) entries over the first entries of `table`.
void ReadTable(uint8_t packed, uint8_t* table)
{
    const size_t entries = size_t{2} << (packed & 7);
    Img_MemRead(table, entries * 3);
}

// An extension after its introducer: graphic control values into the block state, the loop
// count of an application block; every extension's sub-blocks are passed up to their end.
void ReadExtension(BlockState* state)
{
    const uint8_t label = Img_MemReadByte();
    if (label != LABEL_GRAPHIC_CONTROL && label != LABEL_APPLICATION) {
        SkipBlocks();
        return;
    }
    const uint8_t n = Img_MemReadByte();
    if (n == 0) return; // the terminator already
    uint8_t block[256];
    if (label == LABEL_GRAPHIC_CONTROL) {
        Img_MemRead(block, n);
        std::memset(block + n, 0, sizeof block - n);
        state->disposal = (block[0] >> 2) & 7;
        state->transparent = block[0] & 1;
        state->delay = block[1] | block[2] << 8;
        state->transparentIndex = block[3];
    } else {
        MemSkip(n); // the application's name and code
        const uint8_t m = Img_MemReadByte();
        if (m == 0) return;
        Img_MemRead(block, m);
        if (m >= 3) state->loopCount = block[1] | block[2] << 8;
    }
    SkipBlocks();
}

Descriptor ReadDescriptor(uint8_t* table)
{
    Descriptor d;
    d.left = Img_MemReadU16();
    d.top = Img_MemReadU16();
    d.width = Img_MemReadU16();
    d.height = Img_MemReadU16();
    const uint8_t packed = Img_MemReadByte();
    d.interlaced = (packed & INTERLACED) != 0;
    if (packed & TABLE_PRESENT) ReadTable(packed, table);
    return d;
}

int32_t Shown(int32_t start, int32_t length, int32_t screen)
{
    return start < screen ? std::min(length, screen - start) : 0;
}

// A frame record for the image with room for its shown rows and indices, all zero.
GifFrame* NewFrame(const Descriptor& d, const BlockState& state, const uint8_t* table, int32_t screenWidth,
                   int32_t screenHeight)
{
    const int32_t shownWidth = Shown(d.left, d.width, screenWidth);
    const int32_t shownHeight = Shown(d.top, d.height, screenHeight);
    const size_t rows = static_cast<size_t>(shownHeight) * sizeof(int32_t);
    const size_t indices = static_cast<size_t>(shownWidth) * static_cast<size_t>(shownHeight);
    auto* frame = static_cast<GifFrame*>(Img_GifAlloc(sizeof(GifFrame) + rows + indices));
    if (!frame) return nullptr;
    frame->left = d.left;
    frame->top = d.top;
    frame->width = d.width;
    frame->height = d.height;
    frame->disposal = state.disposal;
    frame->transparent = state.transparent;
    frame->delay = state.delay;
    frame->transparentIndex = state.transparentIndex;
    frame->loopCount = state.loopCount;
    std::memcpy(frame->colours, table, sizeof frame->colours);
    frame->shownWidth = shownWidth;
    frame->shownHeight = shownHeight;
    frame->rowFilled = reinterpret_cast<int32_t*>(frame + 1);
    frame->indices = reinterpret_cast<uint8_t*>(frame + 1) + rows;
    return frame;
}

// The image's LZW data into the frame, rows in stored order (interlaced: four passes).
// 0, or -1 for a code size no table can hold or a failed allocation.
int DecodeImage(GifFrame* frame, bool interlaced)
{
    const int32_t minimum = Img_MemReadByte();
    if (minimum > GIF_MAX_MIN_CODE_SIZE) return -1;
    auto* state = static_cast<GifLzwState*>(Img_GifAlloc(sizeof(GifLzwState)));
    auto* line = static_cast<uint8_t*>(Img_GifAlloc(static_cast<size_t>(frame->width) + 1));
    if (!state || !line) {
        Img_GifFree(state);
        Img_GifFree(line);
        return -1;
    }
    Img_GifStartLzw(state, minimum);
    // Decoding stops once every row inside the screen has its pixels: rows below it, or an
    // image wholly off it, would cost time and show nothing.
    int32_t rowsLeft = frame->shownWidth > 0 ? frame->shownHeight : 0;
    const int passes = interlaced ? 4 : 1;
    for (int pass = 0; pass < passes && rowsLeft > 0 && !state->failed; ++pass) {
        const int32_t start = interlaced ? PASS_START[pass] : 0, step = interlaced ? PASS_STEP[pass] : 1;
        for (int32_t y = start; y < frame->height && rowsLeft > 0 && !state->failed; y += step) {
            const int got = Img_GifDecodeLine(state, line, frame->width);
            if (y >= frame->shownHeight) continue;
            const int32_t kept = std::min(got, frame->shownWidth);
            std::memcpy(frame->indices + static_cast<size_t>(y) * frame->shownWidth, line, kept);
            frame->rowFilled[y] = kept;
            --rowsLeft;
        }
    }
    Img_GifSkipData(state);
    Img_GifFree(state);
    Img_GifFree(line);
    return 0;
}

// Draws the frame on the cleared screen picture with its own table and transparency.
void DrawFrame(const GifFrame* frame, ImgPicture* picture)
{
    uint32_t colour[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* rgb = frame->colours + i * 3;
        colour[i] = 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    }
    if (frame->transparent) colour[frame->transparentIndex & 255] &= 0x00FFFFFFu;
    for (int32_t y = 0; y < frame->shownHeight; ++y) {
        const uint8_t* in = frame->indices + static_cast<size_t>(y) * frame->shownWidth;
        uint8_t* out = picture->pixels +
                       (static_cast<size_t>(frame->top + y) * picture->width + static_cast<size_t>(frame->left)) * 4;
        for (int32_t x = 0; x < frame->rowFilled[y]; ++x) std::memcpy(out + x * 4, &colour[in[x]], 4);
    }
}

// The block loop from the logical screen descriptor to the trailer; the first image's frame
// in `first`. 0, or -1 (the caller reports).
int ReadBlocks(int32_t screenWidth, int32_t screenHeight, uint8_t* table, GifFrame** first)
{
    BlockState state;
    for (;;) {
        switch (Img_MemReadByte()) {
        case IMAGE_DESCRIPTOR: {
            const Descriptor d = ReadDescriptor(table);
            if (*first) {
                if (Img_MemReadByte() > GIF_MAX_MIN_CODE_SIZE) return -1;
                SkipBlocks();
                break;
            }
            *first = NewFrame(d, state, table, screenWidth, screenHeight);
            if (!*first || DecodeImage(*first, d.interlaced) != 0) return -1;
            break;
        }
        case EXTENSION: ReadExtension(&state); break;
        case TRAILER: return *first ? 0 : -1;
        default: return -1; // an unknown block, or the end of a file without its trailer
        }
    }
}

} // namespace

void Img_MemReadSet(const uint8_t* data, size_t size)
{
    g_memReadData = data;
    g_memReadPos = 0;
    g_memReadSize = data ? size : 0;
}

uint8_t Img_MemReadByte()
{
    return g_memReadPos < g_memReadSize ? g_memReadData[g_memReadPos++] : 0;
}

uint16_t Img_MemReadU16()
{
    const size_t left = g_memReadSize - g_memReadPos;
    if (left == 0) return 0;
    if (left == 1) return g_memReadData[g_memReadPos++];
    const uint16_t v = Img_LoadU16(g_memReadData + g_memReadPos);
    g_memReadPos += 2;
    return v;
}

void Img_MemRead(uint8_t* out, size_t n)
{
    const size_t have = std::min(n, g_memReadSize - g_memReadPos);
    if (have) std::memcpy(out, g_memReadData + g_memReadPos, have);
    std::memset(out + have, 0, n - have);
    g_memReadPos += have;
}

void* Img_GifAlloc(size_t bytes)
{
    auto* block = static_cast<uint8_t*>(std::calloc(1, ALLOC_PREFIX + bytes));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    return block + ALLOC_PREFIX;
}

void Img_GifFree(void* block)
{
    if (block) std::free(static_cast<uint8_t*>(block) - ALLOC_PREFIX);
}

void Img_GifStartLzw(GifLzwState* s, int32_t minimum)
{
    s->minimum = minimum;
    s->clearCode = 1 << minimum;
    s->endCode = s->clearCode + 1;
    s->runningCode = s->endCode + 1;
    s->codeWidth = minimum + 1;
    s->codeLimit = 1 << s->codeWidth;
    s->previous = GIF_NO_CODE;
    s->pending = 0;
    s->bitCount = 0;
    s->bitBuffer = 0;
    s->endOfData = 0;
    s->failed = 0;
    s->blockPos = 0;
    s->blockLength = 0;
    std::fill(std::begin(s->prefix), std::end(s->prefix), GIF_NO_CODE);
}

int Img_GifNextByte(GifLzwState* s)
{
    if (s->endOfData) return -1;
    if (s->blockPos >= s->blockLength) {
        const uint8_t n = Img_MemReadByte();
        if (n == 0) {
            s->endOfData = 1;
            return -1;
        }
        Img_MemRead(s->block, n);
        s->blockLength = n;
        s->blockPos = 0;
    }
    return s->block[s->blockPos++];
}

int Img_GifReadCode(GifLzwState* s)
{
    while (s->bitCount < static_cast<uint32_t>(s->codeWidth)) {
        const int byte = Img_GifNextByte(s);
        if (byte < 0) return -1;
        s->bitBuffer |= static_cast<uint32_t>(byte) << s->bitCount;
        s->bitCount += 8;
    }
    const int code = static_cast<int>(s->bitBuffer & ((1u << s->codeWidth) - 1));
    s->bitBuffer >>= s->codeWidth;
    s->bitCount -= static_cast<uint32_t>(s->codeWidth);
    // Past the last slot the count stops: the table is full and the width stays 12 bits.
    if (s->runningCode < GIF_TABLE_ENTRIES + 1) {
        ++s->runningCode;
        if (s->runningCode > s->codeLimit && s->codeWidth < GIF_MAX_CODE_BITS) {
            s->codeLimit <<= 1;
            ++s->codeWidth;
        }
    }
    return code;
}

int Img_WalkLzwChain(const int32_t* prefix, int code, int clearCode)
{
    for (int steps = 0; code > clearCode && code < GIF_TABLE_ENTRIES && steps < GIF_TABLE_ENTRIES; ++steps)
        code = prefix[code];
    return code;
}

int Img_GifDecodeLine(GifLzwState* s, uint8_t* out, int n)
{
    int i = 0;
    while (s->pending > 0 && i < n) out[i++] = s->stack[--s->pending];
    const int clear = s->clearCode;
    while (i < n) {
        const int code = Img_GifReadCode(s);
        if (code < 0) {
            s->failed = 1;
            return i;
        }
        if (code == s->endCode) {
            // Some writers end the data one index early; that last index stays clear.
            if (n - i != 1) s->failed = 1;
            return i;
        }
        if (code == clear) {
            std::fill(std::begin(s->prefix), std::end(s->prefix), GIF_NO_CODE);
            s->runningCode = s->endCode + 1;
            s->codeWidth = s->minimum + 1;
            s->codeLimit = 1 << s->codeWidth;
            s->previous = GIF_NO_CODE;
            continue;
        }
        const int slot = s->runningCode - 2; // where this code's string is added
        int first;                           // the first character of this code's string
        if (code < clear) {
            first = code;
            out[i++] = static_cast<uint8_t>(code);
        } else {
            int walk = code;
            if (s->prefix[code] == GIF_NO_CODE) {
                // Only the string being defined right now may be unknown: the previous
                // string plus its own first character.
                if (code != slot || s->previous == GIF_NO_CODE) {
                    s->failed = 1;
                    return i;
                }
                const int previousFirst = Img_WalkLzwChain(s->prefix, s->previous, clear);
                if (previousFirst >= clear) {
                    s->failed = 1;
                    return i;
                }
                s->suffix[code] = static_cast<uint8_t>(previousFirst);
                s->stack[s->pending++] = static_cast<uint8_t>(previousFirst);
                walk = s->previous;
            }
            while (walk > clear && walk < GIF_TABLE_ENTRIES && s->pending < GIF_TABLE_ENTRIES - 1) {
                s->stack[s->pending++] = s->suffix[walk];
                walk = s->prefix[walk];
            }
            if (walk >= clear) { // a chain too long, or one that leads nowhere
                s->pending = 0;
                s->failed = 1;
                return i;
            }
            first = walk;
            s->stack[s->pending++] = static_cast<uint8_t>(walk);
            while (s->pending > 0 && i < n) out[i++] = s->stack[--s->pending];
        }
        if (s->previous != GIF_NO_CODE && slot < GIF_TABLE_ENTRIES) {
            s->prefix[slot] = s->previous;
            s->suffix[slot] = static_cast<uint8_t>(first);
        }
        s->previous = code;
    }
    return i;
}

void Img_GifSkipData(GifLzwState* s)
{
    if (!s->endOfData) SkipBlocks();
    s->endOfData = 1;
}

int Img_DecodeGif(FileLocator* loc, ImgPicture* picture, const char* name)
{
    if (File_ReadFound(loc, name) != 0) return -1;
    ImgFileImage guard(loc);
    Img_MemReadSet(loc->data, static_cast<size_t>(loc->size));

    MemSkip(6); // "GIF87a" or "GIF89a", not checked
    const int32_t screenWidth = Img_MemReadU16();
    const int32_t screenHeight = Img_MemReadU16();
    const uint8_t packed = Img_MemReadByte();
    Img_MemReadByte(); // background index
    Img_MemReadByte(); // pixel aspect
    uint8_t table[256 * 3] = {};
    if (packed & TABLE_PRESENT) ReadTable(packed, table);
    if (screenWidth < 1 || screenWidth > PX_MAX_SIDE || screenHeight < 1 || screenHeight > PX_MAX_SIDE) {
        Err_ReportScriptf(ERR_IMAGE_TOO_LARGE, 1, name);
        Img_MemReadSet(nullptr, 0);
        return -1;
    }

    GifFrame* first = nullptr;
    int result = ReadBlocks(screenWidth, screenHeight, table, &first);
    Img_MemReadSet(nullptr, 0);
    ImgPicture decoded;
    if (result == 0) {
        decoded.width = screenWidth;
        decoded.height = screenHeight;
        decoded.hasAlpha = first->transparent ? 1 : 0;
        // Cleared: pixels no image covers stay transparent.
        decoded.pixels = Px_AllocPicture(nullptr, screenWidth, screenHeight, name, PX_PICTURE_CLEAR);
        if (decoded.pixels) {
            DrawFrame(first, &decoded);
            Img_ReplacePicture(picture, &decoded);
        } else {
            result = -1;
        }
    }
    Img_GifFree(first);
    return result;
}
