// The development-mode compiler bridge (see compiler_bridge.h): the hand-shake with the
// game's script compiler over two shared pages, and the compiled files and project folder
// it hands back. The pages and the compiler process come from the platform layer; their
// objects end the pages' names and stop a compiler left running on every way out.
#include "foundation/compiler_bridge.h"

#include "foundation/err.h"
#include "foundation/foundation.h"
#include "foundation/str.h"
#include "include/engine_paths.h"
#include "include/engine_version.h"
#include "include/startup_state.h"
#include "platform/events.h"
#include "platform/file_io.h"
#include "platform/game_names.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/shared_memory.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char TEXT_NO_COMMUNICATION[] = "QUORVAコンパイラとデータ通信が出来ませんでした。";
constexpr char TEXT_NOT_STARTED[] = "QUORVAコンパイラを起動できませんでした。";

// The private copy of the result page and the list of the files in it, which
// g_compiledFiles shows; both live for the whole run (a later run of the bridge, in the
// tests, replaces them, and Dev_ForgetCompiledFiles drops them).
uint8_t* s_image = nullptr;
CompiledFile* s_files = nullptr;

uint32_t LoadU32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The fields the other process writes while the engine polls them: atomic loads, so each
// poll sees the compiler's latest write, and the done flag orders the fields written before
// it.
uint32_t LoadShared(uint8_t* page, size_t at)
{
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(page + at)).load(std::memory_order_acquire);
}

void StoreShared(uint8_t* page, size_t at, uint32_t value)
{
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(page + at)).store(value, std::memory_order_release);
}

int CommunicationFailed()
{
    Msg_Box("", TEXT_NO_COMMUNICATION);
    return -1;
}

// True when the last character of a code page 932 text is a "\" or "/" of its own, not the
// second byte of a double-byte character.
bool EndsWithSeparator(const std::string& text)
{
    const char* last = nullptr;
    for (const char* p = text.c_str(); *p; p += Str_CharLen(p)) last = p;
    return last && Str_CharLen(last) == 1 && (*last == '\\' || *last == '/');
}

// The folder the compiler named, as the engine spells folders: one that is not absolute is
// taken from the game folder (the compiler's working folder), and it ends in "\".
std::string CompleteFolder(const std::string& named)
{
    std::string folder = named[0] == '\\' || named[0] == '/' ? named : g_exeFolder + named;
    if (!EndsWithSeparator(folder)) folder += '\\';
    return folder;
}

// Polls until the compiler has set its done flag (true) or ended without it; a request to
// quit also ends the wait. `*result` holds what the bridge returns when the wait fails.
bool WaitForDone(uint8_t* page, PlatChildProcess& compiler, int* result)
{
    for (;;) {
        if (LoadShared(page, DEV_AT_DONE) == 1) return true;
        if (compiler.Ended()) {
            // It may have set the flag just before it ended.
            if (LoadShared(page, DEV_AT_DONE) == 1) return true;
            // A compiler that exits has told the author why itself; one that died could not.
            *result = compiler.EndedBySignal() ? CommunicationFailed() : 1;
            return false;
        }
        if (Plat_QuitRequested()) {
            *result = 1;
            return false;
        }
        Plat_SleepMs(DEV_POLL_MS);
    }
}

// Polls until the compiler has ended; false after a request to quit.
bool WaitForEnd(PlatChildProcess& compiler)
{
    while (!compiler.Ended()) {
        if (Plat_QuitRequested()) return false;
        Plat_SleepMs(DEV_POLL_MS);
    }
    return true;
}

// Copies the result page and walks its records into g_compiledFiles; false when they do not
// fit it.
bool TakeCompiledFiles(const PlatSharedMemory& result, int32_t count)
{
    if (count <= 0) return true;
    if (!result.Whole()) return false;
    auto* image = static_cast<uint8_t*>(std::malloc(result.Size()));
    if (!image) return false;
    std::memcpy(image, result.Data(), result.Size());
    std::vector<CompiledFile> files;
    if (!Dev_ParseCompiledFiles(image, result.Size(), count, &files)) {
        std::free(image);
        return false;
    }
    auto* list = static_cast<CompiledFile*>(std::malloc(sizeof(CompiledFile) * files.size()));
    if (!list) {
        std::free(image);
        return false;
    }
    std::memcpy(list, files.data(), sizeof(CompiledFile) * files.size());
    s_image = image;
    s_files = list;
    g_compiledFiles = list;
    g_compiledCount = static_cast<int32_t>(files.size());
    return true;
}

} // namespace

void Dev_ForgetCompiledFiles()
{
    std::free(s_files);
    std::free(s_image);
    s_files = nullptr;
    s_image = nullptr;
    g_compiledFiles = nullptr;
    g_compiledCount = 0;
}

bool Dev_ParseCompiledFiles(uint8_t* image, size_t size, int32_t count, std::vector<CompiledFile>* files)
{
    files->clear();
    size_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (size - at < 4) break;
        const uint32_t nameBytes = LoadU32(image + at);
        at += 4;
        char* name = reinterpret_cast<char*>(image + at);
        if (nameBytes > size - at || !std::memchr(name, '\0', nameBytes)) break;
        at += nameBytes;
        if (size - at < 4) break;
        const uint32_t fileBytes = LoadU32(image + at);
        at += 4;
        if (fileBytes > static_cast<uint32_t>(INT32_MAX) || fileBytes > size - at) break;
        files->push_back({name, static_cast<int32_t>(fileBytes), image + at});
        at += fileBytes;
    }
    if (count > 0 && files->size() == static_cast<size_t>(count)) return true;
    const bool none = count <= 0;
    files->clear();
    return none;
}

bool Dev_TakeFolder(const uint8_t* page, std::string* folder)
{
    const char* field = reinterpret_cast<const char*>(page + DEV_AT_FOLDER);
    const void* end = std::memchr(field, '\0', DEV_FOLDER_BYTES);
    if (!end) return false;
    folder->assign(field, static_cast<const char*>(end));
    return true;
}

int Dev_RunCompiler(void (*whileCompiling)())
{
    Dev_ForgetCompiledFiles();
    // The compiler is found as any game file is, whatever the case of its name on disk.
    std::string program, gameFolder;
    PlatFile probe;
    const std::string name = std::string(g_exeFolder) + DEV_COMPILER_NAME;
    if (!Plat_ResolveGameName(name.c_str(), &program) || !probe.Open(program)) {
        g_errDialogTitle = "License Information";
        Err_Report(ERR_LIBRARY_NOTICE, 1);
        return 1;
    }
    probe.Close();
    Plat_ResolveGameName(g_exeFolder, &gameFolder);

    // The hand-shake page: the engine's version and its folder, which must leave the folder
    // field its NUL. A result page a dead run left goes too, even when the compiler never
    // gets as far as asking for one.
    PlatSharedMemory::Remove(DEV_RESULT_NAME);
    PlatSharedMemory page;
    const size_t folderBytes = std::strlen(g_exeFolder) + 1;
    if (folderBytes > DEV_FOLDER_BYTES || !page.Create(DEV_HANDSHAKE_NAME, DEV_HANDSHAKE_BYTES))
        return CommunicationFailed();
    uint8_t* shake = page.Data();
    StoreShared(shake, DEV_AT_VERSION, ENGINE_VERSION);
    std::memcpy(shake + DEV_AT_FOLDER, g_exeFolder, folderBytes);

    // A compiler still running when the bridge gives up is stopped on the way out.
    PlatChildProcess compiler;
    if (!compiler.Start({program, DEV_COMPILER_ARGUMENT}, gameFolder)) {
        Msg_Box("", TEXT_NOT_STARTED);
        return 1;
    }
    Plat_SleepMs(DEV_POLL_MS);
    if (whileCompiling) whileCompiling();
    int failed = 0;
    if (!WaitForDone(shake, compiler, &failed)) return failed;

    // The result page, of the size the compiler asked for.
    const int32_t count = static_cast<int32_t>(LoadShared(shake, DEV_AT_COUNT));
    uint32_t resultBytes = LoadShared(shake, DEV_AT_RESULT_SIZE);
    if (resultBytes == 0) resultBytes = DEV_DEFAULT_RESULT_SIZE;
    PlatSharedMemory result;
    if (!result.Create(DEV_RESULT_NAME, resultBytes)) return CommunicationFailed();
    StoreShared(shake, DEV_AT_RESULT_MADE, 1);
    // It is read only once the compiler has ended; one killed on the way filled it halfway.
    if (!WaitForEnd(compiler)) return 1;
    if (compiler.EndedBySignal()) return CommunicationFailed();

    // The compiler says whether the game may run; when not, it has told the author why.
    if (shake[DEV_AT_RESULT] != 1) return 1;
    std::string named;
    if (!TakeCompiledFiles(result, count) || !Dev_TakeFolder(shake, &named) || named.empty()) {
        Dev_ForgetCompiledFiles();
        return CommunicationFailed();
    }
    const std::string folder = CompleteFolder(named);
    std::string real;
    if (folder.size() >= sizeof g_projectFolder || !Plat_ResolveGameName(folder.c_str(), &real) ||
        Plat_PathKind(real) != PLAT_PATH_FOLDER || !Plat_SetCurrentFolder(real)) {
        Dev_ForgetCompiledFiles();
        Msg_Box("エラー", TEXT_GAME_FOLDER_NOT_OPENED, folder.c_str());
        return 1;
    }
    std::memcpy(g_projectFolder, folder.c_str(), folder.size() + 1);
    return 0;
}
