// The multi-frame picture container writer: JPEG frames, each with an optional grey alpha
// stream, behind the count, the alpha flag, the three header values and the stream tables,
// every stream scrambled with the container key. Options also write lying tables for tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

// One frame's streams as plain JPEG files (the writer scrambles them).
struct FrameStreams {
    std::string colour;
    std::string alpha; // empty: the frame has no alpha stream
};

struct FrameSetOptions {
    int32_t alphaFlag = 1;
    int32_t values[3] = {0, 0, 0}; // header values 4, 5 and 6
    bool fillUnread = false;       // nonzero bytes in the words the engine does not read
};

struct FrameSetImage {
    std::string bytes;
    std::vector<size_t> streamOffsets; // file offset of each frame's colour stream
    size_t tablesOffset = 0;           // the offset table; colour and alpha lengths follow
};

// A JPEG file of a width x height picture: `samples` holds B, G, R, A bytes (components 3,
// alpha ignored) or one grey byte per pixel (components 1); rows top-down. 4:2:0 colour
// unless `fullColour`.
std::string EncodeJpeg(int32_t width, int32_t height, const std::string& samples, int components, int quality,
                       bool fullColour = false);
// A frame of B, G, R, A bytes: the colour stream, and with `withAlpha` the alpha bytes as a
// grey stream.
FrameStreams EncodeFrame(int32_t width, int32_t height, const std::string& bgra, bool withAlpha, int quality = 90);

// The container of the frames, streams in frame order, each frame's alpha right after its
// colour stream.
FrameSetImage BuildFrameSet(const std::vector<FrameStreams>& frames, const FrameSetOptions& options = {});

// XORs a stream with the container key in place (scrambles and unscrambles alike).
void ScrambleFrameStream(std::string* stream);

} // namespace gamedata
