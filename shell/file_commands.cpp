// Command slots 8, 21 and 22: comma-separated text into script variables, file operations
// and file queries. The work on files lies in foundation/ (csv.h, file_ops.h, the file
// sources and preload groups); here the arguments are read, names put in the engine's form
// ("/" turned into "\", lower-cased where the command says so) and answers stored.
#include "shell/file_commands.h"

#include "foundation/csv.h"
#include "foundation/err.h"
#include "foundation/file_ops.h"
#include "foundation/file_source.h"
#include "foundation/str.h"
#include "foundation/tree.h"
#include "imagefiles/writers.h"
#include "include/layer_record.h"
#include "layers/layer.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/var.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Given(int p)
{
    return g_paramSlot[p] != 0;
}

int64_t Number(int p)
{
    return g_argValue[g_paramSlot[p]];
}

std::string Text(int p)
{
    const char* s = Given(p) ? g_argString[g_paramSlot[p]] : nullptr;
    return s ? s : "";
}

// The variable element a reference parameter names.
struct Target {
    bool given;
    int32_t var;
    int64_t element;
};

Target TargetOf(int p)
{
    if (!Given(p)) return {false, 0, 0};
    const int slot = g_paramSlot[p];
    return {true, g_argVarId[slot], g_argVarElem[slot]};
}

// What a store means for the command: a failure on an element that exists was reported
// (101140 for another type, or no memory) and fails the command; an element outside the
// variable is passed over without a word.
int StoreOutcome(int stored, int32_t var, int64_t element)
{
    if (stored == 0) return 0;
    const VarRecord* rec = Var_Record(var);
    return rec && element >= 0 && element < rec->count ? -1 : 0;
}

// A name in the engine's form: "/" turned into "\", lower-cased when asked.
std::string GameName(std::string name, bool lower)
{
    Str_ReplaceChar(name.data(), '/', '\\');
    if (lower) Str_LowerPath(name.data());
    return name;
}

// True when the text's last character is a single-byte "\" (not the second byte of a
// double-byte character).
bool EndsWithSeparator(const std::string& text)
{
    bool separator = false;
    for (const char* p = text.c_str(); *p; p += Str_CharLen(p)) separator = *p == '\\';
    return separator;
}

const char* CommandName(int code)
{
    return g_cmdNames[code] ? g_cmdNames[code] : "";
}

// ---- Comma-separated text.

struct FieldStore {
    int32_t var;
    int result;
};

// Fields go to elements 0, 1, ... in order; the first one that cannot be stored ends the
// storing (the elements after it are outside the array too, or the variable is of another
// type, reported once).
bool StoreField(void* context, int64_t index, const char* bytes, size_t length)
{
    auto* store = static_cast<FieldStore*>(context);
    // The field ends at a NUL byte, as the text of a string variable does.
    if (const void* nul = std::memchr(bytes, '\0', length))
        length = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
    const int stored = Var_SetStringBytes(store->var, index, bytes, length);
    if (stored == 0) return true;
    store->result = StoreOutcome(stored, store->var, index);
    return false;
}

// ---- Export.

enum ExportFormat { EXPORT_BMP, EXPORT_PNG, EXPORT_JPEG };

constexpr int P_LEVEL = 9, P_LAYER = 10, P_LAYER_NUMBER = 11, P_BMP = 12, P_PNG = 13, P_JPEG = 14;

int ExportLayer(std::string file)
{
    std::string path = Text(P_LAYER);
    if (Given(P_LAYER_NUMBER)) path += "." + std::to_string(Number(P_LAYER_NUMBER));
    char normalised[TREE_PATH_BYTES];
    if (Tree_NormalizePath(normalised, path.c_str(), g_layerPath, 0) < 0) return -1;
    const LayerRecord* layer =
        Layer_Record(g_layerRoot ? Tree_FindPath(g_layerRoot, normalised, 0) : nullptr);
    if (!layer) {
        Err_ReportScriptf(ERR_LAYER_NOT_FOUND, 1, CommandName(CMD_FILE_OPERATION), normalised);
        return -1;
    }

    // When several formats are asked for, the last parameter wins.
    ExportFormat format = EXPORT_PNG;
    if (Given(P_BMP) && Number(P_BMP) == 1) format = EXPORT_BMP;
    if (Given(P_PNG) && Number(P_PNG) == 1) format = EXPORT_PNG;
    if (Given(P_JPEG) && Number(P_JPEG) == 1) format = EXPORT_JPEG;
    static const char* const EXTENSIONS[] = {".bmp", ".png", ".jpg"};
    if (!Str_EndsWithNoCase(file.c_str(), EXTENSIONS[format])) file += EXTENSIONS[format];

    // A view of the layer's picture: the writers read it and never change it.
    ImgPicture picture;
    picture.width = layer->width;
    picture.height = layer->height;
    picture.hasAlpha = layer->hasAlpha;
    picture.pixels = layer->pixels;
    int written = 0;
    switch (format) {
    case EXPORT_BMP: written = Img_WriteBmp(&picture, file.c_str()); break;
    case EXPORT_PNG: {
        const int64_t level = Given(P_LEVEL) ? std::clamp<int64_t>(Number(P_LEVEL), 0, 9) : 5;
        written = Img_WritePng(&picture, file.c_str(), static_cast<int>(level));
        break;
    }
    case EXPORT_JPEG: {
        const int64_t quality = Given(P_LEVEL) ? std::clamp<int64_t>(Number(P_LEVEL), 1, 100) : 90;
        written = Img_WriteJpeg(&picture, file.c_str(), static_cast<int>(quality));
        break;
    }
    }
    return written == 0 ? 0 : -1;
}

void Lower(std::string& name)
{
    Str_LowerPath(name.data());
}

// Parameters 15 and 16: preload group 1..4 (any other value preloads nothing) for the
// picture or sound parameter 0 names, which is lower-cased.
int Preload(int p, std::string& file, int kind)
{
    if (!Given(p)) return 0;
    const auto group = static_cast<int32_t>(Number(p)) - 1;
    if (group < 0 || group >= PRELOAD_GROUPS) return 0;
    Lower(file);
    std::string name = file; // the file sources rewrite it in place
    const int32_t rows = g_preloadCount[group];
    return File_PreloadAdd(group, rows, name.data(), kind, rows >= PRELOAD_ROWS ? 1 : 0) < 0 ? -1 : 0;
}

} // namespace

int Cmd_ReadCsv()
{
    if (Arg_Bind(CMD_READ_CSV) != 0) return -1;
    const bool count = Given(1), read = Given(2);
    if (!count && !read) return 0;
    const std::string name = GameName(Text(0), true);
    FileLocator loc;
    if (File_LoadWhole(&loc, name.c_str(), File_StandardOrder(), 0, 1) != 0) return -1;
    const auto* bytes = reinterpret_cast<const char*>(loc.data);
    const auto size = static_cast<size_t>(loc.size);
    const Target target = TargetOf(3);

    int result = 0;
    if (read && target.given) {
        FieldStore store{target.var, 0};
        File_ScanCsv(bytes, size, StoreField, &store);
        result = store.result;
    }
    // The count is the number of elements the reading gives.
    if (result == 0 && count && target.given) {
        const int64_t fields = File_ScanCsv(bytes, size, nullptr, nullptr);
        result = StoreOutcome(Var_SetInt(target.var, target.element, fields), target.var, target.element);
    }
    std::free(loc.data);
    return result;
}

int Cmd_FileOperation()
{
    if (Arg_Bind(CMD_FILE_OPERATION) != 0) return -1;
    std::string file = GameName(Text(0), false);
    const std::string destination = GameName(Text(1), true);
    std::string folder = GameName(Text(2), true);
    if (!folder.empty() && !EndsWithSeparator(folder)) folder += '\\';
    // Every step that acts on parameter 0 lower-cases it, and it stays so for the later ones.
    if (Preload(15, file, MEDIA_PICTURE) != 0 || Preload(16, file, MEDIA_SOUND) != 0) return -1;
    if (Given(P_LAYER)) {
        Lower(file);
        if (ExportLayer(file) != 0) return -1;
    }
    if (Given(3)) File_MakeDirs(folder.c_str());
    if (Given(4)) {
        Lower(file);
        File_CopyLoose(file.c_str(), destination.c_str());
    }
    if (Given(5)) {
        Lower(file);
        if (Given(0)) {
            std::string saveFile = file;
            if (!Str_EndsWithNoCase(saveFile.c_str(), ".sd")) saveFile += ".sd";
            File_DeleteLoose(saveFile.c_str());
        }
        if (!folder.empty()) File_RemoveFolder(folder.c_str());
    }
    // Parameter 7 waits for the program to end, unless parameter 6 asks only to start it.
    if ((Given(6) || Given(7)) && !file.empty())
        File_OpenWithProgram(file.c_str(), Text(8).c_str(), !Given(6));
    return 0;
}

int Cmd_FileQuery()
{
    if (Arg_Bind(CMD_FILE_QUERY) != 0) return -1;
    // The highest-numbered name given says what is asked about.
    enum Kind { NONE = -1, FOLDER = 0, FILE = 1, PICTURE = 2, SOUND = 3 };
    int kind = NONE;
    for (int p = SOUND; p >= FOLDER && kind == NONE; --p)
        if (Given(p)) kind = p;
    const std::string name = kind == NONE ? std::string() : GameName(Text(kind), true);
    const Target target = TargetOf(7);
    if (!target.given) return 0;
    const bool named = !name.empty();

    if (Given(4)) {
        int exists = 0;
        if (named) {
            switch (kind) {
            case FOLDER: exists = File_Exists(name.c_str(), 1); break;
            case FILE: exists = File_Exists(name.c_str(), 0); break;
            case PICTURE: exists = File_PictureExists(name.c_str()); break;
            default: exists = File_SoundExists(name.c_str()); break;
            }
        }
        return StoreOutcome(Var_SetInt(target.var, target.element, exists), target.var, target.element);
    }
    if (Given(5)) {
        // Files on disk only: one that only a pack or the preload groups hold measures 0.
        const int64_t size = named && kind == FILE ? File_LooseSize(name.c_str()) : 0;
        return StoreOutcome(Var_SetInt(target.var, target.element, size), target.var, target.element);
    }
    if (Given(6)) {
        const VarRecord* rec = Var_Record(target.var);
        if (!rec) return 0;
        const std::string program = named && kind != FOLDER ? File_FindProgram(name.c_str()) : std::string();
        int stored = 0;
        switch (rec->type) {
        case VAR_STRING: stored = Var_SetString(target.var, target.element, program.c_str()); break;
        case VAR_REAL: stored = Var_SetReal(target.var, target.element, 0.0); break;
        default: stored = Var_SetInt(target.var, target.element, 0); break;
        }
        return StoreOutcome(stored, target.var, target.element);
    }
    return 0;
}
