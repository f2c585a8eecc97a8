// Shared by the picture fuzz targets: a quiet set-up (boxes answered without showing) and
// seed files made at run time: by ImageMagick's convert from a small seeded picture, and by
// the engine's own writers. Nothing here is a stored binary.
#pragma once
#include "foundation/err.h"
#include "imagefiles/picture.h"
#include "imagefiles/writers.h"
#include "tests/imagefiles/memory_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fuzzpictures {

inline int AnswerQuietly(const PlatBox& box)
{
    return box.defaultId;
}

// Decodes `data` as a file of `type` the way a picture load does, freeing what it made.
inline void LoadOnce(const uint8_t* data, size_t size, uint8_t type)
{
    g_errShowBox = AnswerQuietly;
    imgtest::MemoryFile file(std::string(reinterpret_cast<const char*>(data), size), type);
    ImgPicture picture;
    file.Load(&picture);
    Img_FreePicture(&picture);
}

// A small picture with every kind of alpha, as B, G, R, A bytes.
inline std::string SmallPicture(int32_t w, int32_t h)
{
    std::mt19937 rng(3);
    std::string bgra(static_cast<size_t>(w) * h * 4, '\0');
    for (size_t i = 0; i < bgra.size(); i += 4) {
        size_t pixel = i / 4;
        bgra[i] = static_cast<char>(pixel * 13);
        bgra[i + 1] = static_cast<char>(pixel / w * 20);
        bgra[i + 2] = static_cast<char>(rng() & 0x3F);
        bgra[i + 3] = static_cast<char>(pixel % 5 == 0 ? 0 : pixel % 5 == 1 ? rng() : 255);
    }
    return bgra;
}

// A private folder for making seeds, removed with its files.
struct SeedFolder {
    std::filesystem::path path;
    SeedFolder()
    {
        path = std::filesystem::temp_directory_path() / ("qvseeds-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
    }
    ~SeedFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// Files convert makes from the small picture, one per option string (the output's format
// prefix and extension included, e.g. "-colors 16 PNG8:%s.png"); files it cannot make are
// left out, so the targets still run where ImageMagick is missing.
inline void AddMagickSeeds(std::vector<std::string>& seeds, const std::vector<std::string>& outputs)
{
    SeedFolder folder;
    const int32_t w = 19, h = 11;
    const std::string bgra = SmallPicture(w, h);
    std::string pam = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (size_t i = 0; i < bgra.size(); i += 4) pam += {bgra[i + 2], bgra[i + 1], bgra[i], bgra[i + 3]};
    std::ofstream(folder.path / "source.pam", std::ios::binary) << pam;
    int n = 0;
    for (const std::string& output : outputs) {
        std::string name = "seed" + std::to_string(n++);
        std::string target = output;
        target.replace(target.find("%s"), 2, (folder.path / name).string());
        std::string command =
            "convert " + (folder.path / "source.pam").string() + " " + target + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) continue;
        std::string file = folder.Read(name + target.substr(target.rfind('.')));
        if (!file.empty()) seeds.push_back(file);
    }
}

// The engine's own PNG or JPEG export of the small picture.
inline void AddWriterSeed(std::vector<std::string>& seeds, bool png)
{
    SeedFolder folder;
    ImgPicture picture{19, 11, 1, Img_AllocPixels(nullptr, 19, 11, nullptr)};
    const std::string bgra = SmallPicture(19, 11);
    std::copy(bgra.begin(), bgra.end(), picture.pixels);
    const std::string path = (folder.path / (png ? "seed.png" : "seed.jpg")).string();
    g_errShowBox = AnswerQuietly;
    int result = png ? Img_WritePng(&picture, path.c_str(), 6) : Img_WriteJpeg(&picture, path.c_str(), 85);
    if (result == 0) seeds.push_back(folder.Read(png ? "seed.png" : "seed.jpg"));
    Img_FreePicture(&picture);
}

} // namespace fuzzpictures
