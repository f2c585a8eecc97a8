// Movies for test games, made by the ffmpeg program (installed with the other packages):
// numbered shots of a few frames, each shot one colour, so a captured picture tells which
// shot it is, and a sine tone.
#pragma once
#include <string>

namespace gamedata {

struct MovieSpec {
    int width = 64, height = 48;
    int framesPerSecond = 25; // a rate MPEG-1 has
    int shots = 10;
    int framesPerShot = 5;
    int toneHz = 440; // 0: no sound
};

// Shot n's colour: red 25 x n, green 128, blue 255 - 25 x n (n up to 10).
inline int MovieFrameRed(int n)
{
    return 25 * n;
}
inline int MovieFrameBlue(int n)
{
    return 255 - 25 * n;
}

// Writes an MPEG-1 program stream (MPEG-1 video, MPEG audio layer 2) to `path`. True when
// ffmpeg made it.
bool WriteMovie(const std::string& path, const MovieSpec& spec = {});

} // namespace gamedata
