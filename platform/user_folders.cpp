// XDG folders. The base directory variables count only when they hold absolute paths; the
// user-dirs.dirs file is shell syntax, of which only the form its writer produces is read:
// XDG_NAME_DIR="$HOME/path" or XDG_NAME_DIR="/path", with backslash escapes.
#include "platform/user_folders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string WithoutFinalSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return WithoutFinalSlash(home);
    // A service started without HOME still has a home in the password database.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return WithoutFinalSlash(pw->pw_dir);
    return std::string();
}

// An XDG base directory variable, or `fallback` below the home folder.
std::string BaseFolder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return WithoutFinalSlash(value);
    std::string home = HomeFolder();
    return home.empty() ? home : home + "/" + fallback;
}

// The value of `key` in user-dirs.dirs; empty when absent or not in the written form.
std::string UserDirectory(const std::string& key)
{
    std::ifstream in(BaseFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size() + 2, key + "=\"") != 0) continue;
        std::string value;
        size_t i = start + key.size() + 2;
        bool closed = false;
        for (; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                break;
            }
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value += line[i];
        }
        if (!closed) continue;
        if (value.compare(0, 6, "$HOME/") == 0 || value == "$HOME") {
            std::string home = HomeFolder();
            if (home.empty()) continue;
            value = home + value.substr(5);
        } else if (value.empty() || value[0] != '/') {
            continue;
        }
        found = WithoutFinalSlash(value); // the last assignment wins, as in the shell
    }
    return found;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string Plat_AppDataFolder()
{
    return BaseFolder("XDG_DATA_HOME", ".local/share");
}

std::string Plat_DocumentsFolder()
{
    std::string configured = UserDirectory("XDG_DOCUMENTS_DIR");
    if (!configured.empty()) return configured;
    std::string home = HomeFolder();
    if (!home.empty() && IsFolder(home + "/Documents")) return home + "/Documents";
    return home;
}
