// Executable and folder paths over /proc and POSIX.
#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string Plat_ExecutablePath()
{
    // The program a process runs stays the same file for its whole life: asked once.
    static const std::string path = [] {
        std::vector<char> buf(PATH_MAX + 1);
        // readlink writes no terminating NUL, so the returned count sets the string's length; a
        // failure (-1) leaves the path empty for the whole run.
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
        return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
    }();
    return path;
}

namespace {

// The resolved path when it names something of the file type `type` (S_IFDIR, S_IFREG).
std::string RealPathOfType(const std::string& path, mode_t type)
{
    // Given a null buffer, realpath allocates the result, which has to be freed here.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string out = resolved;
    std::free(resolved);
    struct stat st;
    // S_IFMT strips the permission bits before comparing: mode 040755 becomes 040000, which is
    // S_IFDIR.
    if (::stat(out.c_str(), &st) != 0 || (st.st_mode & S_IFMT) != type) return std::string();
    return out;
}

} // namespace

std::string Plat_RealFolder(const std::string& path)
{
    return RealPathOfType(path, S_IFDIR);
}

std::string Plat_RealFile(const std::string& path)
{
    return RealPathOfType(path, S_IFREG);
}

std::string Plat_FolderProblem(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    // stat succeeded, so errno holds no reason here and ENOTDIR is named directly.
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    // Entering a folder takes search permission (X_OK); being able to list it is not required.
    if (::access(path.c_str(), X_OK) != 0) return std::strerror(errno);
    return std::string();
}

std::string Plat_CurrentFolder()
{
    std::vector<char> buf(PATH_MAX + 1);
    if (::getcwd(buf.data(), buf.size()) == nullptr) return std::string();
    return buf.data();
}

bool Plat_SetCurrentFolder(const std::string& real)
{
    return ::chdir(real.c_str()) == 0;
}

bool Plat_CanCreateFileIn(const std::string& real, const char* prefix)
{
    // back() below needs a non-empty string.
    if (real.empty()) return false;
    std::string name = real;
    if (name.back() != '/') name += '/';
    name += prefix;
    name += "XXXXXX";
    // mkostemp overwrites the six X's in place, so it needs a writable, NUL-terminated copy;
    // unlink then finds the actual name there.
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool written = ::write(fd, "", 0) == 0;
    ::close(fd);
    ::unlink(buf.data());
    // Returned only after the close and unlink, so a failed write leaves no file behind either.
    return written;
}
