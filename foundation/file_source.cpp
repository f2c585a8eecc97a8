// Locating game files in the four sources and reading them whole. The probes and readers
// keep no state of their own, so they run on any thread (the sound thread loads its files
// through them); File_LocateMedia uses the shared path work buffer and runs on the
// frame-step thread only.
#include "foundation/file_source.h"

#include "foundation/err.h"
#include "foundation/pack.h"
#include "foundation/str.h"
#include "foundation/tree.h"
#include "include/app_paths.h"
#include "include/project_settings.h"
#include "platform/file_io.h"
#include "platform/game_names.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// The table and its count belong together: the compiled-file search walks g_compiledCount entries
// of g_compiledFiles. The starting zero count keeps the null table from being read.
int32_t g_compiledCount = 0;
CompiledFile* g_compiledFiles = nullptr;

namespace {

// The two orders differ only in their last pair. A loose file normally wins over a pack entry of
// the same name; in appended mode the pack wins.
constexpr int STANDARD_ORDER[FILE_SOURCE_COUNT] = {SRC_PRELOAD, SRC_COMPILED, SRC_LOOSE, SRC_PACK};
constexpr int APPENDED_ORDER[FILE_SOURCE_COUNT] = {SRC_PRELOAD, SRC_COMPILED, SRC_PACK, SRC_LOOSE};

// Indexed by the codes in the project's extension order. Slot 0 is null because code 0 stands for
// no extension and is skipped before the table is read.
constexpr const char* PICTURE_EXTENSIONS[] = {nullptr, ".png", ".bmp", ".jpg", ".gif", ".psb"};
constexpr const char* SOUND_EXTENSIONS[] = {nullptr, ".ogg", ".wav"};

struct TypeSuffix {
    const char* suffix;
    uint8_t type;
};
constexpr TypeSuffix TYPE_SUFFIXES[] = {
    {".bmp", FTYPE_BMP}, {".png", FTYPE_PNG}, {".jpg", FTYPE_JPG}, {".gif", FTYPE_GIF}, {".psd", FTYPE_PSD},
    {".kcg", FTYPE_KCG}, {".psb", FTYPE_PSB}, {".wav", FTYPE_WAV}, {".ogg", FTYPE_OGG},
};

// Names the sources cannot hold are absent from all of them.
bool NameFits(const char* name)
{
    return name && std::strlen(name) < FILE_NAME_BYTES;
}

// A fresh malloc'd copy of a stored image for the caller; at least one byte, so an empty
// file is not taken for a failed allocation.
int CopyOut(FileLocator* loc, const char* name, const uint8_t* data, int32_t size)
{
    // A negative stored size is treated as an empty file, so it never reaches malloc or memcpy as
    // a huge unsigned count.
    if (size < 0) size = 0;
    auto* copy = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!copy) {
        Err_Reportf(ERR_FILE_NO_MEMORY, 1, name);
        return -3;
    }
    if (size > 0) std::memcpy(copy, data, static_cast<size_t>(size));
    loc->data = copy;
    loc->size = size;
    return 0;
}

// True means the name is tried exactly as given, without appending extensions. Motion files always
// answer true, so they never reach the extension loop of File_LocateMedia, which has tables for
// pictures and sounds only.
bool HasKnownExtension(const char* name, int kind)
{
    if (kind == MEDIA_MOTION) return true;
    if (kind == MEDIA_PICTURE) {
        for (const char* ext : {".bmp", ".png", ".jpg", ".gif", ".psb"})
            if (Str_EndsWithNoCase(name, ext)) return true;
        return false;
    }
    return Str_EndsWithNoCase(name, ".wav") || Str_EndsWithNoCase(name, ".ogg");
}

} // namespace

const int* File_StandardOrder()
{
    return g_appendedMode ? APPENDED_ORDER : STANDARD_ORDER;
}

int File_FindCompiled(FileLocator* loc, const char* name)
{
    // The first match wins when two entries share a name. The index stored in the locator is what
    // File_ReadCompiled uses later, so the table must not change between the two calls. Entries
    // without a name are passed over.
    for (int32_t i = 0; i < g_compiledCount; ++i) {
        if (g_compiledFiles[i].name && Str_EqualNoCase(g_compiledFiles[i].name, name)) {
            loc->found = FOUND_COMPILED;
            loc->compiledIndex = i;
            return FOUND_COMPILED;
        }
    }
    return 0;
}

int File_ExistsLoose(const char* name)
{
    // The length limit is applied here too, because File_ReadLoose refuses longer names: a file
    // reported as present is then also one whose name the reader accepts.
    if (!NameFits(name)) return 0;
    std::string real;
    // Resolving alone is not enough, since a folder resolves as well; the kind check lets only
    // files through.
    return Plat_ResolveGameName(name, &real) && Plat_PathKind(real) == PLAT_PATH_FILE ? 1 : 0;
}

int File_ReadCompiled(FileLocator* loc, const char* name)
{
    // Guards against a locator that no search has filled, or whose index lies outside the current
    // table.
    if (loc->compiledIndex < 0 || loc->compiledIndex >= g_compiledCount) {
        Err_Reportf(ERR_FILE_READ, 1, name);
        return -3;
    }
    const CompiledFile& file = g_compiledFiles[loc->compiledIndex];
    return CopyOut(loc, name, file.data, file.size);
}

int File_ReadPreloaded(FileLocator* loc, const char* name)
{
    // Group and row come from the earlier search. Removing a row moves the later ones down, so a
    // locator kept across a removal can name a different file while still passing this range
    // check.
    int group = loc->preloadGroup, row = loc->preloadRow;
    if (group < 0 || group >= PRELOAD_GROUPS || row < 0 || row >= g_preloadCount[group]) {
        Err_Reportf(ERR_FILE_READ, 1, name);
        return -3;
    }
    const PreloadRow& stored = g_preloadRows[group][row];
    return CopyOut(loc, name, stored.data, stored.size);
}

int File_ReadLoose(FileLocator* loc, const char* name)
{
    std::string real;
    PlatFile file;
    int64_t size = -1;
    // The name is resolved again, because the locator carries no disk path for a loose file. A
    // file that vanished since it was located therefore ends here as a read error.
    if (!NameFits(name) || !Plat_ResolveGameName(name, &real) || !file.Open(real, &size)) {
        Err_Reportf(ERR_FILE_READ, 1, name);
        return -3;
    }
    if (size < 0) {
        Err_Reportf(ERR_FILE_READ, 1, name);
        return -3;
    }
    // Sizes are signed 32-bit throughout the engine: a larger file cannot be held.
    auto* data = size <= INT32_MAX
                     ? static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1))
                     : nullptr;
    if (!data) {
        Err_Reportf(ERR_FILE_NO_MEMORY, 1, name);
        return -3;
    }
    // A short read counts as a failure: the block is freed and the locator's data and size stay
    // untouched, so the caller gets no partial file. For an empty file the expected count is 0.
    if (file.ReadAt(0, data, static_cast<size_t>(size)) != size) {
        std::free(data);
        Err_Reportf(ERR_FILE_READ, 1, name);
        return -3;
    }
    loc->data = data;
    loc->size = static_cast<int32_t>(size);
    return 0;
}

int File_ReadFound(FileLocator* loc, const char* name)
{
    // Depends on the found state and the index fields left by a successful locate with the same
    // locator.
    switch (loc->found) {
    case FOUND_LOOSE: return File_ReadLoose(loc, name);
    case FOUND_PACK: return Pack_ReadEntry(loc, name);
    case FOUND_COMPILED: return File_ReadCompiled(loc, name);
    case FOUND_PRELOAD: return File_ReadPreloaded(loc, name);
    default: return -1;
    }
}

int File_LocateInOrder(FileLocator* loc, const char* name, const int* order, uint8_t takeType)
{
    // Cleared first, so a reused locator does not keep the state of an earlier search when nothing
    // is found.
    loc->found = FOUND_NONE;
    loc->type = FTYPE_NONE;
    if (!NameFits(name)) return 0;
    for (int i = 0; i < FILE_SOURCE_COUNT; ++i) {
        int result = 0;
        switch (order[i]) {
        case SRC_PRELOAD: result = File_FindPreloaded(loc, name); break;
        case SRC_COMPILED: result = File_FindCompiled(loc, name); break;
        case SRC_PACK: result = Pack_FindEntry(loc, name); break;
        case SRC_LOOSE:
            if (File_ExistsLoose(name)) {
                loc->found = FOUND_LOOSE;
                // Without takeType the type stays FTYPE_NONE for a loose file, and the caller has
                // to determine the format some other way.
                if (takeType) loc->type = File_TypeFromName(name);
                result = FOUND_LOOSE;
            }
            break;
        default: break;
        }
        // Negative results end the search as well as hits. In appended order, a pack that cannot
        // be opened thus stops the search before the loose folders are tried.
        if (result != 0) return result;
    }
    return 0;
}

int File_Locate(FileLocator* loc, const char* name, uint8_t takeType)
{
    return File_LocateInOrder(loc, name, File_StandardOrder(), takeType);
}

int File_LoadWhole(FileLocator* loc, const char* name, const int* order, uint8_t takeType, char fatal)
{
    // Reporting is done here for the locate step, with the caller's fatal byte; the readers report
    // their own failures. Nothing is allocated until the read, so the early returns have nothing
    // to free.
    int found = File_LocateInOrder(loc, name, order, takeType);
    switch (found) {
    case 0: Err_Reportf(ERR_FILE_MISSING, fatal, name); return -1;
    case -1: Err_Reportf(ERR_FILE_READ, fatal, name); return -1;
    case -2: Err_Reportf(ERR_PACK_OPEN, fatal, name); return -1;
    default: break;
    }
    // Negative results not listed above also stop here, without a report.
    if (found < 0) return -1;
    return File_ReadFound(loc, name) == 0 ? 0 : -1;
}

uint8_t File_TypeFromName(const char* name)
{
    for (const auto& entry : TYPE_SUFFIXES)
        if (Str_EndsWithNoCase(name, entry.suffix)) return entry.type;
    return FTYPE_NONE;
}

int File_LocateMedia(FileLocator* loc, char* foundName, char* name, int kind)
{
    // The locator is reset before the kind and path checks, so even an early -1 leaves it in the
    // not-found state.
    loc->found = FOUND_NONE;
    loc->type = FTYPE_NONE;
    if (kind != MEDIA_PICTURE && kind != MEDIA_SOUND && kind != MEDIA_MOTION) return -1;
    Str_ReplaceChar(name, '\\', '/');
    char normalised[TREE_PATH_BYTES];
    if (Tree_NormalizePath(normalised, name, "", 1) < 0) return -1;
    Str_LowerPath(normalised);
    // Normalising works on "/", while the sources expect "\", so the separators are turned back
    // before any probe.
    Str_ReplaceChar(normalised, '/', '\\');
    size_t length = std::strlen(normalised);

    if (HasKnownExtension(normalised, kind)) {
        if (length >= FILE_FOUND_NAME_BYTES) return 1;
        std::memcpy(foundName, normalised, length + 1);
        int result = File_Locate(loc, foundName, 1);
        // Translates the locate convention (positive found, 0 absent, negative error) into this
        // function's own: 0 found, 1 not found, -1 error.
        return result < 0 ? -1 : (result > 0 ? 0 : 1);
    }
    const uint8_t* codes = kind == MEDIA_PICTURE ? g_pictureExtOrder : g_soundExtOrder;
    int codeCount = kind == MEDIA_PICTURE ? 5 : 2;
    const char* const* extensions = kind == MEDIA_PICTURE ? PICTURE_EXTENSIONS : SOUND_EXTENSIONS;
    int extensionCount = kind == MEDIA_PICTURE ? 6 : 3;
    for (int i = 0; i < codeCount; ++i) {
        int code = codes[i];
        // Codes outside the table, including 0, are skipped rather than ending the loop, so unused
        // slots may stand anywhere in the order.
        if (code < 1 || code >= extensionCount) continue;
        // Four characters of extension plus the NUL must fit: with 264 bytes, a length of 259
        // passes (259 + 4 = 263) and 260 does not.
        if (length + 4 >= FILE_FOUND_NAME_BYTES) return 1;
        std::memcpy(foundName, normalised, length);
        // Five bytes are the dot, three letters and the NUL, so each round overwrites the previous
        // extension and terminates the name again.
        std::memcpy(foundName + length, extensions[code], 5);
        int result = File_Locate(loc, foundName, 1);
        // An error ends the search at once; only an absent name moves on to the next extension.
        if (result < 0) return -1;
        if (result > 0) return 0;
    }
    return 1;
}

int File_Exists(const char* name, uint8_t mode)
{
    // Folders are looked up on disk alone, since only there does the resolver report a path kind.
    if (mode == 1) {
        std::string real;
        return Plat_ResolveGameName(name, &real) && Plat_PathKind(real) == PLAT_PATH_FOLDER ? 1 : 0;
    }
    FileLocator loc;
    // An error such as a pack that cannot be opened counts as absent here, and nothing is reported
    // by this function.
    return File_Locate(&loc, name, 0) > 0 ? 1 : 0;
}
