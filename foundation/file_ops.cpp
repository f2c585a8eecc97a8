// File and folder operations of the file commands, over the platform's name resolver.
#include "foundation/file_ops.h"

#include "foundation/file_source.h"
#include "platform/file_changes.h"
#include "platform/game_names.h"
#include "platform/process.h"
#include "platform/text_codec.h"

#include <cstring>

namespace {

// The real path of a name that exists on disk as `kind`; empty otherwise.
std::string Existing(const char* name, PlatPathKind kind)
{
    std::string real;
    if (!name || !Plat_ResolveGameName(name, &real) || Plat_PathKind(real) != kind) return {};
    return real;
}

// The first of `suffixes` (after the name as given) under which a file of any source is
// found.
int ExistsWithSuffixes(const char* name, std::initializer_list<const char*> suffixes)
{
    if (File_Exists(name, 0)) return 1;
    for (const char* suffix : suffixes)
        if (File_Exists((std::string(name) + suffix).c_str(), 0)) return 1;
    return 0;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

int File_MakeDirs(const char* path)
{
    if (!path || std::strlen(path) > FILE_FOLDER_PATH_MAX) return -1;
    // Where the separators are is read from the converted name, as the resolver reads it: a
    // 0x5C byte that is the second byte of a double-byte character separates nothing.
    const std::string utf8 = Plat_Cp932ToUtf8(path);
    const size_t last = utf8.find_last_of("\\/");
    if (last == std::string::npos) return 0;
    const std::string tail = utf8.substr(last + 1);

    std::string real;
    Plat_ResolveGameName(path, &real);
    // The resolved path ends with the name's last component unless that was "" or "." (the
    // resolver drops those); ".." is kept and needs no creating.
    if (!tail.empty() && tail != "." && tail != "..") {
        const size_t slash = real.rfind('/');
        real = slash == 0 ? "/" : real.substr(0, slash);
    }
    return Plat_MakeFolders(real) ? 0 : -1;
}

int File_CopyLoose(const char* from, const char* to)
{
    const std::string source = Existing(from, PLAT_PATH_FILE);
    if (source.empty() || !to || !*to || IsSeparator(to[std::strlen(to) - 1])) return -1;
    // An unresolved name still gives the path to create: the existing folders as spelled on
    // disk and the rest as written.
    std::string target;
    Plat_ResolveGameName(to, &target);
    return Plat_CopyFile(source, target) ? 0 : -1;
}

int File_DeleteLoose(const char* name)
{
    std::string real;
    if (!name || !Plat_ResolveGameName(name, &real)) return -1;
    return Plat_DeleteFile(real) ? 0 : -1;
}

int File_RemoveFolder(const char* name)
{
    const std::string real = Existing(name, PLAT_PATH_FOLDER);
    return !real.empty() && Plat_RemoveFolder(real) ? 0 : -1;
}

int64_t File_LooseSize(const char* name)
{
    const std::string real = Existing(name, PLAT_PATH_FILE);
    const int64_t size = real.empty() ? -1 : Plat_FileSize(real);
    return size > 0 ? size : 0;
}

int File_PictureExists(const char* name)
{
    return ExistsWithSuffixes(name, {".bmp", ".png", ".jpg", ".gif", ".psd"});
}

int File_SoundExists(const char* name)
{
    return ExistsWithSuffixes(name, {".ogg", ".wav"});
}

int File_OpenWithProgram(const char* name, const char* parameters, bool wait)
{
    if (!name || !*name) return -1;
    std::string target;
    if (!Plat_ResolveGameName(name, &target)) {
        // Not a file or folder here: an address or a name the opener may know, with the
        // separators the script's "/" became turned back.
        target = Plat_Cp932ToUtf8(name);
        for (char& c : target)
            if (c == '\\') c = '/';
    }
    const std::string words = Plat_Cp932ToUtf8(parameters ? parameters : "");
    return Plat_OpenWithProgram(target, words, wait) ? 0 : -1;
}

std::string File_FindProgram(const char* name)
{
    const std::string real = Existing(name, PLAT_PATH_FILE);
    if (real.empty()) return {};
    return Plat_Utf8ToCp932(Plat_FindExecutable(real));
}
