// The save-data block of a layer record, written in order with each field at its natural
// alignment in a 32-bit layout (pointers and handles 4 bytes).
#include "layers/layer_save.h"

#include <cassert>
#include <cstring>
#include <initializer_list>

namespace {

// Lays fields out one after another in a block the caller owns. The write offset only moves
// forward, so the order of calls alone decides where each field lands. The block is zeroed first,
// which makes padding bytes come out as zero.
class BlockWriter {
public:
    explicit BlockWriter(uint8_t* out) : out_(out) { std::memset(out, 0, LAYER_SAVE_BLOCK_BYTES); }
    void U8(uint8_t v) { Put(&v, 1, 1); }
    void I16(int16_t v) { PutLe(static_cast<uint16_t>(v), 2); }
    void I32(int32_t v) { PutLe(static_cast<uint32_t>(v), 4); }
    void I64(int64_t v) { PutLe(static_cast<uint64_t>(v), 8); }
    void F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        PutLe(bits, 4);
    }
    // Needed for the offset rather than the value: it takes 4 bytes even where the build's own
    // pointers take 8.
    void Pointer() { PutLe(0, 4); }
    void Rect(const LayerRect& r)
    {
        I64(r.x1);
        I64(r.y1);
        I64(r.x2);
        I64(r.y2);
    }
    size_t At() const { return at_; }

private:
    void PutLe(uint64_t v, size_t bytes)
    {
        // Shifts give the low byte first on any host: 640 (0x280) in 4 bytes becomes 80 02 00 00.
        // The size doubles as the alignment.
        uint8_t b[8];
        for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        Put(b, bytes, bytes);
    }
    void Put(const uint8_t* bytes, size_t n, size_t align)
    {
        // Rounds up to the next multiple of align: at offset 2, a 4-byte field starts at 4. A
        // field that would pass the block's end is dropped without moving the offset beyond this
        // rounding.
        at_ = (at_ + align - 1) / align * align;
        if (at_ + n > LAYER_SAVE_BLOCK_BYTES) return;
        std::memcpy(out_ + at_, bytes, n);
        at_ += n;
    }
    uint8_t* out_;
    size_t at_ = 0;
};

} // namespace

void Layer_WriteSaveBlock(const LayerRecord& r, uint8_t* block)
{
    BlockWriter w(block);
    w.U8(r.windowRoot);
    w.U8(r.messageLayer);
    w.I32(r.mergeCount);
    w.Rect(r.updateRect);
    w.Rect(r.dirtyRect);
    w.U8(r.dirtyRectValid);
    w.U8(r.fullRedraw);
    w.U8(r.dirty);
    w.U8(r.composed);
    w.Pointer(); // maskPath
    w.I64(r.refCount);
    w.I64(r.userValue1);
    w.I64(r.userValue2);
    w.I64(r.x);
    w.I64(r.y);
    // Must land at LAYER_SAVE_WIDTH_AT: two flags padded to 4, mergeCount to 8, two rectangles to
    // 72, four flags to 76, a pointer to 80, five 64-bit values to 120.
    w.I32(r.width);
    w.I32(r.height);
    w.I16(r.opacity);
    w.I16(r.maskThreshold);
    w.I16(r.maskVagueness);
    w.U8(r.hasAlpha);
    w.U8(r.blendMode);
    w.U8(r.visible);
    w.U8(r.pendingVisible);
    w.U8(r.pendingVisibleSet);
    w.I16(r.pendingOpacity);
    w.U8(r.pendingOpacitySet);
    w.Pointer(); // pixels
    w.U8(r.keepBuffer);
    w.Pointer(); // gifFrames
    w.Pointer(); // frameSet
    w.U8(r.gpuKind);
    w.U8(r.textureOption);
    w.U8(r.tilesAcross);
    w.U8(r.tilesDown);
    w.I32(r.reuploadTileWidth);
    w.I32(r.reuploadTileHeight);
    // The lengths of these arrays, like LAYER_TEXTURES below, are part of the layout: changing one
    // moves every later field.
    for (int32_t v : r.tileWidths) w.I32(v);
    for (int32_t v : r.tileHeights) w.I32(v);
    for (int64_t v : {r.x100, r.y100, r.scaleX, r.scaleY, r.originX, r.originY, r.motionOffsetX,
                      r.motionOffsetY, r.userValue3})
        w.I64(v);
    w.F32(r.rotation1);
    w.F32(r.rotation2);
    w.F32(r.rotation3);
    w.I32(r.saturation);
    w.I32(r.colour);
    w.U8(r.userByte);
    w.Pointer(); // partnerPath
    w.I16(r.crossFade);
    w.Pointer(); // pictureName
    for (int i = 0; i < LAYER_TEXTURES; ++i) w.Pointer();
    w.Pointer(); // motionPlayer
    w.F32(r.motionRatio1);
    w.F32(r.motionRatio2);
    w.F32(r.motionRatio3);
    w.U8(r.motionPersistent);
    w.Pointer(); // motionVariables
    w.Pointer(); // motionMainTimeline
    w.Pointer(); // motionSecondTimeline
    w.F32(r.motionSecondRatio);
    assert(w.At() == LAYER_SAVE_BLOCK_BYTES);
}

void Layer_ReadSaveBlockSize(const uint8_t* block, int32_t* width, int32_t* height)
{
    auto le32 = [block](size_t at) {
        // Each byte is widened to unsigned before shifting, so a top byte of 128 or more does not
        // shift into an int's sign bit.
        return static_cast<int32_t>(uint32_t{block[at]} | uint32_t{block[at + 1]} << 8 |
                                    uint32_t{block[at + 2]} << 16 | uint32_t{block[at + 3]} << 24);
    };
    *width = le32(LAYER_SAVE_WIDTH_AT);
    *height = le32(LAYER_SAVE_HEIGHT_AT);
}
