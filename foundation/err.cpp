// The error reporter: the text table from kvbin\kve.kbn, the built-in texts, composing and
// formatting a report. Reports come from the frame-step thread and the sound thread, so
// composing runs under one lock; the dialog is shown outside it.
#include "foundation/err.h"

#include "foundation/file_source.h"
#include "include/engine_state.h"
#include "include/report_hooks.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

std::atomic<uint8_t> g_stopFlag{0};
std::atomic<uint8_t> g_errFatalReported{0};

int32_t g_errCodes[ERR_TEXT_SLOTS];
const char* g_errTexts[ERR_TEXT_SLOTS];
int g_errTextCount = 0;
const char* g_errScriptName = nullptr;
int g_errScriptLine = 1;
void (*g_errReportHook)(int code, char fatal, const char* text) = nullptr;
int (*g_errScriptLocator)(const char** scriptName, int* line) = nullptr;

namespace {

constexpr const char* KVE_NAME = "kvbin\\kve.kbn";

constexpr const char* UNKNOWN_CODE_TEXT =
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";

constexpr const char* LOCATION_PREFIX = "[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n";

constexpr const char* LIBRARY_NOTICE =
    "■ライセンスについて\n"
    "\n"
    "●Ogg\n"
    "Ogg Vorbis (libogg, libvorbis)\n"
    "Copyright (c) 2002-2020 Xiph.Org Foundation\n"
    "Ogg and Vorbis are trademarks of the Xiph.Org Foundation.\n"
    "Used under the BSD-style license of the Xiph.Org Foundation.\n"
    "\n"
    "●libpng\n"
    "Copyright (c) 1995-2024 The PNG Reference Library Authors\n"
    "Used under the PNG Reference Library License version 2.\n"
    "\n"
    "●zlib\n"
    "Copyright (C) 1995-2024 Jean-loup Gailly and Mark Adler\n"
    "Used under the zlib license.\n"
    "\n"
    "●FreeType\n"
    "Portions of this software are copyright (C) The FreeType Project\n"
    "(www.freetype.org). All rights reserved.\n"
    "\n"
    "●libjpeg-turbo\n"
    "This software is based in part on the work of the Independent JPEG Group.";

struct BuiltInText {
    int code;
    const char* text;
};

constexpr BuiltInText BUILT_IN_TEXTS[] = {
    {ERR_LIBRARY_NOTICE, LIBRARY_NOTICE},
    {ERR_NO_MEMORY, "メモリ不足です。"},
    {ERR_FILE_READ, "[%s]ファイルを\n読み込めませんでした。"},
    {ERR_FILE_NO_MEMORY, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
    {ERR_FILE_MISSING, "[%s]ファイルが\n存在しません。"},
    {ERR_PACK_DAMAGED, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
    {ERR_PACK_FOLDERS, "フォルダの数が多すぎます。"},
    {ERR_PACK_DEPTH, "フォルダの階層が深すぎます。"},
    {ERR_PACK_VERSION, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
    {ERR_PACK_COUNT, "パックファイルを同時に扱えるのは %d 個までです。"},
    {ERR_PACK_ENTRIES, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
    {ERR_PACK_DUPLICATE, "パックファイル内のファイル\n[%s]が\n重複しています。"},
    {ERR_INFLATE_MEMORY, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {ERR_INFLATE_BUFFER, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {ERR_PACK_OPEN, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
};

struct FallbackText {
    int code;
    const char* text;
};
constexpr int FALLBACK_SLOTS = 64;
FallbackText g_fallbackTexts[FALLBACK_SLOTS];
int g_fallbackCount = 0;

std::mutex g_reportLock;
char g_reportBuffer[ERR_BUFFER_BYTES];
std::unique_ptr<char[]> g_textImage; // kvbin\kve.kbn, NUL-terminated, kept for the run

void ClearTextSlots()
{
    for (auto& text : g_errTexts) text = "";
}

// Every text slot holds the empty string before anything is loaded.
const bool g_textSlotsCleared = (ClearTextSlots(), true);

int32_t ReadI32(const char* p)
{
    uint32_t v = static_cast<uint8_t>(p[0]) | static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8 |
                 static_cast<uint32_t>(static_cast<uint8_t>(p[2])) << 16 |
                 static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24;
    return static_cast<int32_t>(v);
}

} // namespace

const char* Err_LookupText(int code)
{
    for (const auto& builtIn : BUILT_IN_TEXTS)
        if (builtIn.code == code) return builtIn.text;
    for (int i = 0; i < g_errTextCount; ++i)
        if (g_errCodes[i] == code) return g_errTexts[i];
    for (int i = 0; i < g_fallbackCount; ++i)
        if (g_fallbackTexts[i].code == code) return g_fallbackTexts[i].text;
    return UNKNOWN_CODE_TEXT;
}

void Err_AddFallbackText(int code, const char* text)
{
    for (int i = 0; i < g_fallbackCount; ++i) {
        if (g_fallbackTexts[i].code == code) {
            g_fallbackTexts[i].text = text;
            return;
        }
    }
    if (g_fallbackCount < FALLBACK_SLOTS) g_fallbackTexts[g_fallbackCount++] = {code, text};
}

int Err_ReportArgs(int code, char fatal, bool located, const FormatArg* args, size_t count)
{
    char shown[ERR_BUFFER_BYTES];
    const char* shownScript = nullptr;
    int shownLine = 1;
    {
        std::lock_guard<std::mutex> lock(g_reportLock);
        g_errScriptName = nullptr;
        g_errScriptLine = 1;
        // The location is formatted apart, so a "%" in a script file name prints as itself.
        size_t used = 0;
        const char* scriptName = nullptr;
        int line = 1;
        if (located && g_errScriptLocator && g_errScriptLocator(&scriptName, &line) && scriptName) {
            used = Str_Formatf(g_reportBuffer, sizeof g_reportBuffer, LOCATION_PREFIX, scriptName, line);
            g_errScriptName = scriptName;
            g_errScriptLine = line;
        }
        Str_Format(g_reportBuffer + used, sizeof g_reportBuffer - used, Err_LookupText(code), args, count);
        // Only a fatal report touches the stop flag: a warning after a fatal error, the close
        // request or the end command must not cancel the stop.
        if (fatal == 1) {
            g_stopFlag = 1;
            g_errFatalReported = 1;
        }
        if (g_errReportHook) g_errReportHook(code, fatal, g_reportBuffer);
        std::memcpy(shown, g_reportBuffer, sizeof shown);
        shownScript = g_errScriptName;
        shownLine = g_errScriptLine;
    }
    return Err_ShowDialog(shown, shownScript, shownLine);
}

int Err_LoadTexts()
{
    FileLocator loc;
    if (File_LoadWhole(&loc, KVE_NAME, File_StandardOrder(), 0, 1) != 0) return -1;
    Err_SetTextImage(loc.data, static_cast<size_t>(loc.size));
    std::free(loc.data);
    return 0;
}

void Err_SetTextImage(const uint8_t* bytes, size_t size)
{
    std::unique_ptr<char[]> image(new char[size + 1]);
    if (size > 0) std::memcpy(image.get(), bytes, size);
    image[size] = '\0';

    std::lock_guard<std::mutex> lock(g_reportLock);
    // The file is the compiler's, but a damaged one must not run the walk off its end: at
    // most ERR_TEXT_SLOTS entries, none past the image, the last text ended by the NUL the
    // copy adds.
    int32_t declared = size >= 12 ? ReadI32(image.get() + 8) : 0;
    int count = 0;
    ClearTextSlots();
    size_t pos = 16;
    while (count < declared && count < ERR_TEXT_SLOTS && pos + 4 <= size) {
        g_errCodes[count] = ReadI32(image.get() + pos);
        pos += 4;
        g_errTexts[count] = image.get() + pos;
        pos += std::strlen(image.get() + pos) + 1;
        ++count;
    }
    g_errTextCount = count;
    g_textImage = std::move(image);
}
