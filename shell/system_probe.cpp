// System probes from Linux sources. There is no Windows build number to look up, so the OS
// code is the one for a system newer than the table; the device version is that of the
// engine's own drawing device.
#include "shell/system_probe.h"

#include "include/pixel_settings.h"
#include "include/system_info.h"
#include "layers/pool.h"
#include "platform/system_info.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "render/sdev.h"
#include "shell/exe_image.h"

#include <algorithm>
#include <string>

uint8_t g_osCode = OS_CODE_UNKNOWN;
uint8_t g_processorCount = 1;
int32_t g_screenWidth = 0;
int32_t g_screenHeight = 0;
int32_t g_screenBits = 0;
int32_t g_screenRefresh = -1;
int32_t g_directXVersion = 0;

namespace {

constexpr int DEVICE_INTERFACE_MAJOR = 9;

// An ELF library's version is the one its real file name carries after ".so." (as in
// libfoo.so.1.2.3, which the names the linker and the loader use link to): up to four
// numbers, the first the highest. False when the name carries none, or a part is no number
// of 16 bits.
bool ElfNameVersion(const std::string& real, uint32_t* high, uint32_t* low)
{
    const std::string name = real.substr(real.find_last_of('/') + 1);
    const size_t so = name.rfind(".so.");
    if (so == std::string::npos) return false;
    uint32_t parts[4] = {};
    int count = 0;
    size_t at = so + 4;
    while (at <= name.size()) {
        const size_t dot = std::min(name.find('.', at), name.size());
        const std::string part = name.substr(at, dot - at);
        if (count == 4 || part.empty() || part.size() > 5 ||
            part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long value = std::stoul(part);
        if (value > 0xFFFF) return false;
        parts[count++] = static_cast<uint32_t>(value);
        at = dot + 1;
    }
    *high = parts[0] << 16 | parts[1];
    *low = parts[2] << 16 | parts[3];
    return true;
}

} // namespace

int Sys_GetOsCode()
{
    return OS_CODE_UNKNOWN;
}

int32_t Sys_ScreenRefresh(int hz)
{
    return static_cast<unsigned>(hz) < 60u ? -1 : hz;
}

int Sys_ProbeCapabilities()
{
    int code = Sys_GetOsCode();
    g_osCode = code < 0 ? OS_CODE_UNKNOWN : static_cast<uint8_t>(code);
    g_processorCount = static_cast<uint8_t>(std::min(Plat_ProcessorCount(), 255));
    g_workerCount = static_cast<uint8_t>(Pool_WorkerCountFor(g_processorCount));
    PlatScreenMode desk;
    if (!Plat_DesktopMode(&desk)) {
        // No desktop to ask: the size every headless driver offers, so that sizes derived
        // from the screen (half-screen output, a 0 x 0 project size) stay usable.
        desk.width = 1024;
        desk.height = 768;
        desk.bits = 32;
        desk.refresh = 0;
    }
    g_screenWidth = desk.width;
    g_screenHeight = desk.height;
    g_screenBits = desk.bits;
    g_screenRefresh = Sys_ScreenRefresh(desk.refresh);
    return 0;
}

int Sys_IsNtPlatform()
{
    // The OS code is that of a Windows build newer than the table, which is of the NT line.
    return 1;
}

int32_t Sys_GetFileVersion(const char* path, uint32_t* high, uint32_t* low)
{
    if (!path || !high || !low) return SYS_E_INVALIDARG;
    const std::string real = Plat_RealFile(path);
    PlatFile file;
    if (real.empty() || !file.Open(real)) return SYS_E_FAIL;
    const ExeImage image{&file, file.Size(),
                         [](const void* context, int64_t position, void* buffer, size_t length) {
                             return static_cast<const PlatFile*>(context)->ReadAt(position, buffer, length);
                         }};
    switch (Exe_Kind(image)) {
    case EXE_WINDOWS: return Exe_PeFileVersion(image, high, low) ? SYS_S_OK : SYS_E_FAIL;
    case EXE_ELF: return ElfNameVersion(real, high, low) ? SYS_S_OK : SYS_E_FAIL;
    default: return SYS_E_FAIL;
    }
}

uint64_t Sys_MakeVersion64(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    return static_cast<uint64_t>(a) << 48 | static_cast<uint64_t>(b) << 32 | static_cast<uint64_t>(c) << 16 | d;
}

int Sys_CompareVersion(uint32_t high1, uint32_t low1, uint32_t high2, uint32_t low2)
{
    const uint64_t one = static_cast<uint64_t>(high1) << 32 | low1;
    const uint64_t two = static_cast<uint64_t>(high2) << 32 | low2;
    return one > two ? 1 : one < two ? -1 : 0;
}

int Sys_IsUserAdmin()
{
    return Plat_IsAdministrator() ? 1 : 0;
}

int Sys_GetDirectXVersion(int* major, int* minor, char* letter)
{
    // The engine brings its own drawing device, of the version-9 interface; where its
    // creator object can be made, that is the version scripts are told, as a system with
    // any version-9 library answers 9.0. Nothing else is looked at.
    SdevObject* device = Sdev_Create(SDEV_SDK_VERSION);
    if (major) *major = device ? DEVICE_INTERFACE_MAJOR : 0;
    if (minor) *minor = 0;
    if (letter) *letter = ' ';
    Sdev_ReleaseObject(device);
    return 0;
}

const char* Sys_WaveFormatName(uint32_t formats)
{
    static constexpr struct {
        uint32_t bits;
        const char* name;
    } kNames[] = {
        {0xC00, "44.1kHz(16-bit)"}, {0x300, "44.1kHz(8-bit)"},  {0xC0, "22.05kHz(16-bit)"},
        {0x30, "22.05kHz,(8-bit)"}, {0xC, "11.025kHz(16-bit)"}, {0x3, "11.025kHz(8-bit)"},
    };
    for (const auto& n : kNames)
        if (formats & n.bits) return n.name;
    return "Disable";
}

uint32_t Sys_WaveFormats(int rate, int bits)
{
    // Per rate: mono and stereo 8-bit, then mono and stereo 16-bit.
    static constexpr struct {
        int rate;
        uint32_t eightBit, sixteenBit;
    } kRates[] = {{11025, 0x3, 0xC}, {22050, 0x30, 0xC0}, {44100, 0x300, 0xC00}};
    uint32_t formats = 0;
    for (const auto& r : kRates) {
        if (rate < r.rate || bits < 8) continue;
        formats |= r.eightBit;
        if (bits >= 16) formats |= r.sixteenBit;
    }
    return formats;
}
