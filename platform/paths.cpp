// Executable and folder paths over /proc and POSIX.
#include "platform/paths.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string Plat_ExecutablePath()
{
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return std::string();
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string Plat_RealFolder(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string out = resolved;
    std::free(resolved);
    struct stat st;
    if (::stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
    return out;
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
