// Movies for test games, made by the ffmpeg program (installed with the other packages):
// numbered shots of a few frames, each shot one colour, so a captured picture tells which
// shot it is, and a sine tone; in the containers and codings games ship movies in.
#pragma once
#include <string>

namespace gamedata {

enum class MovieKind {
    Mpeg1, // MPEG-1 program stream: MPEG-1 video, MPEG audio layer 2
    Mpeg2, // MPEG-2 program stream: MPEG-2 video, MPEG audio layer 2
    Mp4,   // H.264 and AAC in MP4
    Mkv,   // MPEG-4 part 2 and Opus at 48 kHz in Matroska
};

struct MovieSpec {
    int width = 64, height = 48;
    int framesPerSecond = 25; // a rate MPEG-1 has
    int shots = 10;
    int framesPerShot = 5;
    int toneHz = 440; // 0: no sound
    MovieKind kind = MovieKind::Mpeg1;
    double toneSeconds = 0; // above 0: the tone lasts this long instead of as long as the shots
    double Seconds() const { return static_cast<double>(shots * framesPerShot) / framesPerSecond; }
    double ToneSeconds() const { return toneSeconds > 0 ? toneSeconds : Seconds(); }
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

// The tone's amplitude: an eighth of full scale (ffmpeg's sine source).
inline constexpr int MOVIE_TONE_AMPLITUDE = 4096;

// Writes the movie to `path`. True when ffmpeg made it.
bool WriteMovie(const std::string& path, const MovieSpec& spec = {});

} // namespace gamedata
