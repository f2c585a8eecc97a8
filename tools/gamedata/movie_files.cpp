// Test movies through the ffmpeg program (tools/gamedata/movie_files.h).
#include "tools/gamedata/movie_files.h"

#include <cstdlib>
#include <filesystem>

namespace gamedata {

bool WriteMovie(const std::string& path, const MovieSpec& spec)
{
    const double seconds = static_cast<double>(spec.shots * spec.framesPerShot) / spec.framesPerSecond;
    const std::string shot = "floor(N/" + std::to_string(spec.framesPerShot) + ")";
    std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=c=black:s=" +
                          std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                          ":r=" + std::to_string(spec.framesPerSecond) + ":d=" + std::to_string(seconds) +
                          ",format=rgb24,geq=r='25*" + shot + "':g='128':b='255-25*" + shot + "'\"";
    if (spec.toneHz > 0)
        command += " -f lavfi -i \"sine=frequency=" + std::to_string(spec.toneHz) +
                   ":sample_rate=44100:duration=" + std::to_string(seconds) + ",pan=stereo|c0=c0|c1=c0\" -c:a mp2 -b:a 192k";
    command += " -c:v mpeg1video -q:v 2 -g 1 -f mpeg \"" + path + "\"";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}

} // namespace gamedata
