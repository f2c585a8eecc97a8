// Test movies through the ffmpeg program (tools/gamedata/movie_files.h).
#include "tools/gamedata/movie_files.h"

#include <cstdlib>
#include <filesystem>

namespace gamedata {

// Composes one ffmpeg command line and runs it through the shell. A generated picture source, and
// a sine source when a tone is wanted, become the inputs; the movie kind then picks the codecs and
// the container. Success needs both a zero exit status and a file at the path.
bool WriteMovie(const std::string& path, const MovieSpec& spec)
{
    // N is the frame number: at 5 frames per shot, frames 5 to 9 give 1, so red is 25 and blue
    // 230.
    const std::string shot = "floor(N/" + std::to_string(spec.framesPerShot) + ")";
    std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=c=black:s=" + std::to_string(spec.width) +
        "x" + std::to_string(spec.height) + ":r=" + std::to_string(spec.framesPerSecond) +
        ":d=" + std::to_string(spec.Seconds()) + ",format=rgb24,geq=r='25*" + shot + "':g='128':b='255-25*" +
        shot + "'\"";
    // libopus does not take 44100 Hz input, so the tone for the Opus movie is generated at 48000.
    const bool opus = spec.kind == MovieKind::Mkv;
    if (spec.toneHz > 0)
        command += " -f lavfi -i \"sine=frequency=" + std::to_string(spec.toneHz) +
                   ":sample_rate=" + (opus ? "48000" : "44100") +
                   ":duration=" + std::to_string(spec.ToneSeconds()) + ",pan=stereo|c0=c0|c1=c0\"";
    switch (spec.kind) {
    case MovieKind::Mpeg1: command += " -c:v mpeg1video -q:v 2 -g 1 -c:a mp2 -b:a 192k -f mpeg"; break;
    case MovieKind::Mpeg2: command += " -c:v mpeg2video -q:v 2 -g 12 -c:a mp2 -b:a 192k -f vob"; break;
    case MovieKind::Mp4: command += " -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 160k -f mp4"; break;
    case MovieKind::Mkv: command += " -c:v mpeg4 -q:v 2 -c:a libopus -b:a 128k -f matroska"; break;
    }
    command += " \"" + path + "\"";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}

} // namespace gamedata
