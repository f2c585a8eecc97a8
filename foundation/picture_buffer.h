// The picture-buffer rule every picture of the engine follows: layer pictures, decoded
// pictures and the screen buffer. Rows of 32-bit pixels in byte order B, G, R, A, width × 4
// bytes each, top-down, followed by one spare row and 4 spare bytes that stay clear, so
// reads of a neighbour past the last row are defined. Buffers are 64-byte aligned blocks of
// foundation/memory.h (free them with Px_Free).
#pragma once
#include <cstddef>
#include <cstdint>

// The largest side of any picture buffer, and of any picture file a decoder accepts.
inline constexpr int32_t PX_MAX_SIDE = 8192;

// Bytes of the buffer for a width × height picture: width × 4 × height + width × 4 + 4.
size_t Px_PictureBytes(int32_t width, int32_t height);

// What the picture's own bytes hold in a new buffer: zero, or whatever the maker then
// writes (a decoder fills every pixel; clearing first would be one more pass over memory).
enum PxPictureFill : uint8_t { PX_PICTURE_CLEAR, PX_PICTURE_FILLED_BY_CALLER };

// The buffer for a width × height picture: `old` (a buffer from here, or null) grown or
// shrunk with its content kept up to the smaller size, or a new one; the bytes not kept are
// as `fill` says, and the spare row and bytes are always clear. A side outside 1..8192 shows
// "ＣＧサイズが大きすぎます。X=%d, Y=%d" (width, height) and reports 100010; a failed
// allocation reports 104030 naming `name` ("" for the engine's own buffers), or 100010 when
// `name` is null. Null after such a report, with `old` left as it was.
uint8_t* Px_AllocPicture(uint8_t* old, int32_t width, int32_t height, const char* name, PxPictureFill fill);
