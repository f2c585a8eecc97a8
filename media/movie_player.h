// One movie decoded by FFmpeg's libraries (platform/ffmpeg.h) on a thread of its own:
// pictures scaled to the size they are shown at (B, G, R, A), handed over when their time has
// come by the movie clock, and sound resampled to the mixer's format and queued into a push
// voice, each block at its place on the movie's time line. A movie that breaks off (a damaged
// file, a decoder failure) ends as a finished one does.
//
// The clock is the engine's millisecond clock (Plat_TickMs); it starts once the first picture
// and the start of the sound are decoded, at the first call that finds them ready, and the
// voice starts with it. The decoding thread never sleeps on the clock, so the fake clock of
// tests drives playback. The player decodes a few pictures and half a second of sound ahead
// of the clock.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MoviePlayer;

// A picture of the movie at the size asked for, rows top-down, 4 bytes a pixel.
struct MoviePicture {
    int32_t width = 0, height = 0;
    int64_t ms = 0; // its time on the movie clock
    std::vector<uint8_t> bgra;
};

// Opens the file at `real` (UTF-8) and starts decoding, pictures at width x height (each
// 1..MOVIE_MAX_SIDE) and sound at `centibels`. Null when FFmpeg cannot open the file or it
// holds neither a picture nor a sound stream it can decode, or FFmpeg's libraries cannot be
// loaded; `why` then says why (a failed load only the first time).
MoviePlayer* MoviePlayer_Open(const std::string& real, int32_t width, int32_t height, int32_t centibels,
                              std::string* why);
// Stops the thread, releases the voice and everything FFmpeg handed out. Null is ignored.
void MoviePlayer_Close(MoviePlayer* player);

// Pictures decoded from now on are made at width x height (each clamped to
// 1..MOVIE_MAX_SIDE); those already waiting keep their size.
void MoviePlayer_SetSize(MoviePlayer* player, int32_t width, int32_t height);
void MoviePlayer_SetVolume(MoviePlayer* player, int32_t centibels);

// Moves the clock to `nowMs` (starting it once the movie is ready) and takes the newest
// picture whose time has come into `out`, dropping older ones. False when no new picture is
// due, or the clock has not started.
bool MoviePlayer_TakePicture(MoviePlayer* player, uint32_t nowMs, MoviePicture* out);

// True once the movie is over at `nowMs`: everything decoded (or decoding broke off), every
// picture shown and its time passed, and the sound played out (or one second past the
// sound's end, for a mixer that does not take it).
bool MoviePlayer_Finished(MoviePlayer* player, uint32_t nowMs);

inline constexpr int32_t MOVIE_MAX_SIDE = 8192;
