// The case-insensitive name resolver. Folder listings are cached by folder and reused while
// the folder's modification time stays the same; a listing read too soon after that time
// could miss a change within the file system's timestamp granule, so it serves hits but is
// read again before it answers "absent" (see ListingRacy).
#include "platform/game_names.h"

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <time.h>
#include <unordered_map>

namespace {

struct Listing {
    timespec mtime{};
    bool racy = true;
    std::unordered_map<std::string, std::string> byFolded; // folded name -> name on disk
};

std::mutex g_namesLock;
std::unordered_map<std::string, Listing> g_listings;
std::string g_aliasEngine;
std::string g_aliasReal;

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Fold(const std::string& s)
{
    std::string out = s;
    for (char& c : out) c = FoldAscii(c);
    return out;
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t NanosBetween(const timespec& from, const timespec& to)
{
    return (static_cast<int64_t>(to.tv_sec) - from.tv_sec) * 1'000'000'000 + (to.tv_nsec - from.tv_nsec);
}

// Whether a listing of a folder whose modification time is `mtime`, read from the moment
// the coarse clock (the one the kernel stamps changes with) showed `coarse`, could miss a
// change that leaves the time as it is. A time with digits below the millisecond comes from
// a file system that keeps times finer than a microsecond; once the coarse clock has passed
// it by a millisecond, any later change stamps a later time. Other times may be rounded to
// as much as two seconds.
bool ListingRacy(const timespec& mtime, const timespec& coarse)
{
    constexpr int64_t FINE_MARGIN_NS = 1'000'000;
    const bool fine = mtime.tv_nsec % 1'000'000 != 0;
    const int64_t age = NanosBetween(mtime, coarse);
    return age < (fine ? FINE_MARGIN_NS : PLAT_TIME_GRANULE_NS);
}

void ReadListing(const std::string& dir, const timespec& mtime, Listing* listing)
{
    listing->byFolded.clear();
    listing->mtime = mtime;
    timespec coarse{};
    clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            auto [it, added] = listing->byFolded.emplace(Fold(name), name);
            // Two names differing only in case: take the smaller one, whatever order the
            // listing came in, so every run finds the same file.
            if (!added && name < it->second) it->second = name;
        }
        ::closedir(d);
    }
    listing->racy = ListingRacy(mtime, coarse);
}

// The entry of folder `dir` whose name equals `name` ignoring ASCII case.
bool FindFolded(const std::string& dir, const std::string& name, std::string* found)
{
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::string key = Fold(name);
    std::lock_guard<std::mutex> lock(g_namesLock);
    Listing& listing = g_listings[dir];
    bool current = SameTime(listing.mtime, st.st_mtim) && !listing.byFolded.empty();
    if (current) {
        auto it = listing.byFolded.find(key);
        if (it != listing.byFolded.end()) {
            *found = it->second;
            return true;
        }
        if (!listing.racy) return false;
    }
    ReadListing(dir, st.st_mtim, &listing);
    auto it = listing.byFolded.find(key);
    if (it == listing.byFolded.end()) return false;
    *found = it->second;
    return true;
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Length of the alias prefix that `name` starts with (separators and ASCII case ignored),
// or 0.
size_t AliasPrefix(const std::string& name, std::string* real)
{
    std::lock_guard<std::mutex> lock(g_namesLock);
    const std::string& alias = g_aliasEngine;
    if (alias.empty() || name.size() < alias.size()) return 0;
    for (size_t i = 0; i < alias.size(); ++i) {
        char a = alias[i], b = name[i];
        if (IsSeparator(a) && IsSeparator(b)) continue;
        if (FoldAscii(a) != FoldAscii(b)) return 0;
    }
    // The prefix must end at a component boundary.
    if (!IsSeparator(alias.back()) && name.size() > alias.size() && !IsSeparator(name[alias.size()]))
        return 0;
    *real = g_aliasReal;
    return alias.size();
}

} // namespace

void Plat_SetGameFolderAlias(const std::string& engineForm, const std::string& real)
{
    std::lock_guard<std::mutex> lock(g_namesLock);
    g_aliasEngine = engineForm;
    g_aliasReal = real;
}

bool Plat_ResolveGameName(const char* name, std::string* real)
{
    std::string engineName = name ? name : "";
    std::string current;
    size_t skip = AliasPrefix(engineName, &current);
    // Converted first: a 0x5C byte inside a double-byte character is no separator, and after
    // conversion to UTF-8 no character holds one.
    std::string utf8 = Plat_Cp932ToUtf8(std::string_view(engineName).substr(skip));
    for (char& c : utf8)
        if (c == '\\') c = '/';
    if (current.empty()) current = (!utf8.empty() && utf8[0] == '/') ? "/" : Plat_CurrentFolder();

    bool exists = true;
    size_t pos = 0;
    while (pos <= utf8.size()) {
        size_t end = utf8.find('/', pos);
        if (end == std::string::npos) end = utf8.size();
        std::string component = utf8.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".") continue;
        std::string candidate = Join(current, component);
        if (exists && component != "..") {
            struct stat st;
            std::string found;
            if (::stat(candidate.c_str(), &st) == 0) {
                current = candidate;
            } else if (FindFolded(current, component, &found)) {
                current = Join(current, found);
            } else {
                exists = false;
                current = candidate;
            }
        } else {
            current = candidate;
        }
    }
    *real = current;
    return exists && Plat_PathKind(current) != PLAT_PATH_NONE;
}

PlatPathKind Plat_PathKind(const std::string& real)
{
    struct stat st;
    if (::stat(real.c_str(), &st) != 0) return PLAT_PATH_NONE;
    if (S_ISDIR(st.st_mode)) return PLAT_PATH_FOLDER;
    if (S_ISREG(st.st_mode)) return PLAT_PATH_FILE;
    return PLAT_PATH_OTHER;
}
