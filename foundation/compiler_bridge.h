// The development-mode compiler bridge: in a game author's project folder (compiled data in
// no pack) the start-up runs the game's script compiler, which hands the freshly compiled
// files over in memory and names the project folder.
//
// The two sides meet on two named shared pages. The engine makes the 512-byte hand-shake
// page and writes its version and folder; the compiler sets the done flag once the fields
// below are ready; the engine then makes the result page of the size the compiler asked
// for, says so, and reads it once the compiler has ended. Both pages are made afresh (what
// a dead run left under those names is never read) and their names are removed before the
// bridge returns. Everything the compiler hands back is checked against the page it lies
// in. There is no time limit: the engine waits as long as the compiler runs, but notices a
// compiler that dies and a request to quit.
#pragma once
#include "foundation/file_source.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The compiler, below the game folder, and the one argument it is given.
inline constexpr char DEV_COMPILER_NAME[] = "system\\VIZur\\VIZur.exe";
inline constexpr char DEV_COMPILER_ARGUMENT[] = "kv";

// The shared pages by the names the compiler opens them with.
inline constexpr char DEV_HANDSHAKE_NAME[] = "/QUORVACompilerFileMapObject";
inline constexpr char DEV_RESULT_NAME[] = "/QUORVACompilerFileMapObject2";
inline constexpr size_t DEV_HANDSHAKE_BYTES = 512;

// Fields of the hand-shake page (32-bit little-endian unless said otherwise).
enum DevHandshakeField : size_t {
    DEV_AT_DONE = 0,         // compiler: 1 once the fields below are ready
    DEV_AT_RESULT_MADE = 4,  // engine: 1 once the result page exists
    DEV_AT_RESULT = 12,      // compiler, one byte: 1 lets the game run
    DEV_AT_COUNT = 16,       // compiler: compiled files on the result page (signed)
    DEV_AT_RESULT_SIZE = 20, // compiler: bytes of the result page, 0 for the default
    DEV_AT_VERSION = 128,    // engine: ENGINE_VERSION
    DEV_AT_FOLDER = 132,     // engine the game folder, then compiler the project folder
};
// The folder field runs to the page's end; its NUL must lie within it.
inline constexpr size_t DEV_FOLDER_BYTES = DEV_HANDSHAKE_BYTES - DEV_AT_FOLDER;
inline constexpr uint32_t DEV_DEFAULT_RESULT_SIZE = 16;
inline constexpr uint32_t DEV_POLL_MS = 10;

// Runs the compiler and takes what it hands over: g_compiledFiles and g_compiledCount (kept
// for the whole run), g_projectFolder, and the current folder. `whileCompiling` (may be
// null) runs once while the compiler works. 0 to go on with the start-up; nonzero to end it,
// after the library notice (no compiler), a box, or quietly when the compiler itself said
// no. Called once by the start-up, only when the compiled data is in no pack.
int Dev_RunCompiler(void (*whileCompiling)());

// Drops the files the compiler handed over: the game's files are then found on disk and in
// packs again. The start-up never needs it (one bridge run per process); a test that ran
// the bridge does.
void Dev_ForgetCompiledFiles();

// Walks `count` records {u32 n, n name bytes holding a NUL, u32 s, s bytes} from the start
// of the result image: the files point into `image`. False when a record runs past the
// image, a name holds no NUL, a size exceeds 32 bits signed or fewer records than `count`
// fit; no record is made then. A count of 0 or less gives no files.
bool Dev_ParseCompiledFiles(uint8_t* image, size_t size, int32_t count, std::vector<CompiledFile>* files);

// The folder the compiler left on the hand-shake page (DEV_HANDSHAKE_BYTES); false when its
// NUL is missing before the page ends.
bool Dev_TakeFolder(const uint8_t* page, std::string* folder);
