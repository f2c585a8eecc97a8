// Temporary output files renamed into place.
#include "imagefiles/out_file.h"

#include "foundation/err.h"
#include "platform/game_names.h"

#include <cerrno>
#include <random>

namespace {

// A name no other writer picks: the target's own name, a mark and a random number.
std::string TemporaryName(const std::string& target, uint64_t salt)
{
    static std::mt19937_64 generator{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".qvtmp%016llx",
                  static_cast<unsigned long long>(generator() ^ salt));
    return target + suffix;
}

} // namespace

int Img_FileCreateError()
{
    Msg_Box(nullptr, "File Create Error.");
    return -1;
}

bool Img_OpenOutFile(ImgOutFile* out, const char* gameName)
{
    *out = ImgOutFile{};
    // An unresolved name still gives the path to create: the existing folders as spelled on
    // disk and the rest as written.
    std::string real;
    Plat_ResolveGameName(gameName, &real);
    if (real.empty() || real.back() == '/') {
        Img_FileCreateError();
        return false;
    }
    for (uint64_t attempt = 0; attempt < 8; ++attempt) {
        std::string temporary = TemporaryName(real, attempt);
        // "x": never open a file that is already there.
        std::FILE* file = std::fopen(temporary.c_str(), "wbx");
        if (file) {
            out->file = file;
            out->target = real;
            out->temporary = temporary;
            return true;
        }
        if (errno != EEXIST) break;
    }
    Img_FileCreateError();
    return false;
}

bool Img_CommitOutFile(ImgOutFile* out)
{
    bool written = std::fflush(out->file) == 0 && !std::ferror(out->file);
    written = std::fclose(out->file) == 0 && written;
    out->file = nullptr;
    if (written && std::rename(out->temporary.c_str(), out->target.c_str()) == 0) return true;
    std::remove(out->temporary.c_str());
    Img_FileCreateError();
    return false;
}

void Img_DiscardOutFile(ImgOutFile* out)
{
    if (out->file) std::fclose(out->file);
    out->file = nullptr;
    std::remove(out->temporary.c_str());
}

int Img_FinishOutFile(ImgOutFile* out, int result)
{
    if (result == 0) return Img_CommitOutFile(out) ? 0 : -1;
    bool fileFailed = std::ferror(out->file) != 0;
    Img_DiscardOutFile(out);
    return fileFailed ? Img_FileCreateError() : result;
}
