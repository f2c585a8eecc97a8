// Data appended to the executable, and the screen-saver build (see package.h). The file
// probed is g_modulePath: the game file named on the command line, or the program itself.
// Its build size comes from the file (shell/exe_image.h); behind it may sit the trailer
//   "KVER", package value (u32), preview picture size P (u32), 4 unused bytes, P bytes
// and the packs, which start at the build size plus the package value. Every size is
// checked against the file before it is used: a trailer whose sizes point outside the file
// stops the start as a missing build size does, rather than reading past the end.
#include "shell/package.h"

#include "foundation/err.h"
#include "foundation/pack.h"
#include "include/app_paths.h"
#include "platform/file_io.h"
#include "platform/preview_window.h"
#include "shell/exe_image.h"

#include <cstdlib>
#include <cstring>
#include <string>

uint8_t g_screenSaverBuild = 0;
int64_t g_exeSize = 0;

namespace {

constexpr char TRAILER_MAGIC[4] = {'K', 'V', 'E', 'R'};
constexpr int64_t TRAILER_BYTES = 16;
// A build size of 4 is the placeholder a build carries before its real size is written in.
constexpr int64_t PLACEHOLDER_BUILD_SIZE = 4;
constexpr int64_t BMP_HEADER_BYTES = 54;

int64_t ReadImage(const void* context, int64_t position, void* buffer, size_t length)
{
    return static_cast<const PlatFile*>(context)->ReadAt(position, buffer, length);
}

uint32_t U32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int32_t I32(const uint8_t* p)
{
    return static_cast<int32_t>(U32(p));
}

// What the start asks of an executable file: its kind, size, build size and the 16 bytes at
// the build size. The command line, the guards and the package probe all ask about the same
// file, so its headers are walked once and the answer kept while the file stays unchanged.
struct ExeFacts {
    std::string path;
    PlatFileStamp stamp;
    ExeKind kind = EXE_NONE;
    int64_t size = 0;
    int64_t buildSize = 0;
    bool trailerRead = false;
    uint8_t trailer[TRAILER_BYTES] = {};
};

const ExeFacts& Facts(const std::string& real)
{
    // Asked by the main thread only, before any other thread runs.
    static ExeFacts cached;
    PlatFileStamp stamp;
    const bool stamped = Plat_FileStamp(real, &stamp);
    if (stamped && cached.path == real && cached.stamp == stamp) return cached;
    cached = ExeFacts{};
    PlatFile file;
    if (!stamped || !file.Open(real)) return cached;
    ExeWindow window;
    const ExeImage image = Exe_WindowedImage(&window, ExeImage{&file, file.Size(), ReadImage});
    if (image.size <= 0) return cached;
    cached.size = image.size;
    cached.kind = Exe_Kind(image);
    cached.buildSize = Exe_BuildSize(image);
    cached.trailerRead = cached.buildSize > 0 &&
                         file.ReadAt(cached.buildSize, cached.trailer, TRAILER_BYTES) == TRAILER_BYTES;
    // Kept only when a change to the file would show in its stamp and none came while it was
    // read.
    PlatFileStamp after;
    if (Plat_StampSettled(stamp) && Plat_FileStamp(real, &after) && after == stamp) {
        cached.path = real;
        cached.stamp = stamp;
    }
    return cached;
}

// The trailer's 16 bytes at the build size; false when the file is shorter or its build size
// is not g_buildSize.
bool ReadTrailer(uint8_t out[TRAILER_BYTES])
{
    const ExeFacts& facts = Facts(g_modulePath);
    if (g_buildSize <= 0 || !facts.trailerRead || facts.buildSize != g_buildSize) return false;
    std::memcpy(out, facts.trailer, TRAILER_BYTES);
    return true;
}

bool IsMagic(const uint8_t* p)
{
    return std::memcmp(p, TRAILER_MAGIC, sizeof TRAILER_MAGIC) == 0;
}

// A trailer with the magic whose package start or picture lies outside the file.
bool TrailerDamaged(const uint8_t trailer[TRAILER_BYTES], int64_t fileSize)
{
    const int64_t after = fileSize - g_buildSize - TRAILER_BYTES;
    if (after < 0) return true;
    const int64_t packageStart = g_buildSize + static_cast<int64_t>(U32(trailer + 4));
    return packageStart > fileSize || static_cast<int64_t>(U32(trailer + 8)) > after;
}

int StopStart()
{
    Msg_Box("", "FS");
    return -1;
}

bool SwitchIs(const char* arg, char lower)
{
    return arg && std::strlen(arg) >= 2 && (arg[0] == '/' || arg[0] == '-') &&
           (arg[1] == lower || arg[1] == lower - 'a' + 'A');
}

} // namespace

int64_t App_ReadBuildSize()
{
    return Facts(g_modulePath).buildSize;
}

int64_t App_ReadPackageTrailer()
{
    g_packageValue = 0;
    uint8_t trailer[TRAILER_BYTES];
    if (ReadTrailer(trailer) && IsMagic(trailer)) {
        g_packageValue = U32(trailer + 4);
        if (U32(trailer + 8) != 0) g_screenSaverBuild = 1;
    }
    return Facts(g_modulePath).size;
}

int App_CheckPackageMagic()
{
    uint8_t trailer[TRAILER_BYTES];
    return ReadTrailer(trailer) && IsMagic(trailer) ? 1 : 0;
}

AppFileKind App_FileKind(const std::string& real)
{
    const ExeFacts& facts = Facts(real);
    if (facts.kind == EXE_NONE) return APP_FILE_NOT_EXECUTABLE;
    const bool appended = facts.buildSize > PLACEHOLDER_BUILD_SIZE && facts.buildSize < facts.size &&
                          facts.trailerRead && IsMagic(facts.trailer);
    return appended ? APP_FILE_GAME : APP_FILE_EXECUTABLE;
}

int App_ProbeAppendedPackage()
{
    g_appendedMode = 0;
    g_screenSaverBuild = 0;
    g_buildSize = App_ReadBuildSize();
    g_exeSize = App_ReadPackageTrailer();
    if (g_buildSize <= 0 || g_buildSize > g_exeSize) {
        g_screenSaverBuild = 0;
        return StopStart();
    }
    if (g_buildSize == PLACEHOLDER_BUILD_SIZE || g_exeSize == 0 || g_exeSize == g_buildSize ||
        !App_CheckPackageMagic()) {
        // Without the magic nothing behind the build size is read, a picture size neither.
        g_screenSaverBuild = 0;
        return 0;
    }
    uint8_t trailer[TRAILER_BYTES];
    if (!ReadTrailer(trailer) || TrailerDamaged(trailer, g_exeSize)) {
        g_screenSaverBuild = 0;
        return StopStart();
    }
    g_dataInPacks = 1;
    g_appendedMode = 1;
    return 1;
}

std::vector<uint8_t> App_ReadPreviewPicture()
{
    std::vector<uint8_t> picture;
    PlatFile file;
    uint8_t trailer[TRAILER_BYTES];
    if (!ReadTrailer(trailer) || !IsMagic(trailer) || !file.Open(g_modulePath) ||
        TrailerDamaged(trailer, file.Size()))
        return picture;
    picture.resize(U32(trailer + 8));
    if (file.ReadAt(g_buildSize + TRAILER_BYTES, picture.data(), picture.size()) !=
        static_cast<int64_t>(picture.size()))
        picture.clear();
    return picture;
}

bool App_DecodePreviewPicture(const std::vector<uint8_t>& bmp, PreviewPicture* out)
{
    if (bmp.size() < BMP_HEADER_BYTES || bmp[0] != 'B' || bmp[1] != 'M') return false;
    const int32_t width = I32(&bmp[18]);
    const int32_t height = I32(&bmp[22]);
    const uint16_t bits = static_cast<uint16_t>(bmp[28] | bmp[29] << 8);
    // Bottom-up 24-bit rows without padding are all the build writes.
    if (width <= 0 || height <= 0 || bits != 24 || width > 65535 || height > 65535) return false;
    const uint64_t row = static_cast<uint64_t>(width) * 3;
    if (row * static_cast<uint64_t>(height) > bmp.size() - BMP_HEADER_BYTES) return false;
    out->width = width;
    out->height = height;
    out->rgb.resize(row * static_cast<uint64_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = &bmp[BMP_HEADER_BYTES + static_cast<size_t>(height - 1 - y) * row];
        uint8_t* dst = &out->rgb[static_cast<size_t>(y) * row];
        for (uint64_t x = 0; x < row; x += 3) {
            dst[x] = src[x + 2];
            dst[x + 1] = src[x + 1];
            dst[x + 2] = src[x];
        }
    }
    return true;
}

int App_CreatePreviewWindow(uint64_t parent)
{
    PreviewPicture picture;
    if (!App_DecodePreviewPicture(App_ReadPreviewPicture(), &picture)) picture = {};
    return Plat_RunPreviewWindow(parent, picture.rgb.data(), picture.width, picture.height) == 0 ? 0 : 1;
}

int App_HandleScreenSaverSwitches(int argc, char** argv)
{
    const char* first = argc >= 2 ? argv[1] : nullptr;
    if (argc == 3 && SwitchIs(first, 'p')) {
        // The preview runs until its parent goes away; the caller releases the guards.
        App_CreatePreviewWindow(std::strtoull(argv[2], nullptr, 10));
        return 1;
    }
    if (argc == 3 && SwitchIs(first, 'a')) return 1;
    if (argc == 1 || (argc == 2 && SwitchIs(first, 'c'))) {
        Msg_Box("情報", "スクリーンセーバー\n\nVersion 1.00");
        return 1;
    }
    return 0;
}
