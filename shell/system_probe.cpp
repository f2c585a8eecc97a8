// System probes from Linux sources. There is no Windows build number to look up, so the OS
// code is the one for a system newer than the table; the device version stays 0 until the
// drawing device exists.
#include "shell/system_probe.h"

#include "include/pixel_settings.h"
#include "include/system_info.h"
#include "layers/pool.h"
#include "platform/system_info.h"

#include <algorithm>

uint8_t g_osCode = OS_CODE_UNKNOWN;
uint8_t g_processorCount = 1;
int32_t g_screenWidth = 0;
int32_t g_screenHeight = 0;
int32_t g_screenBits = 0;
int32_t g_screenRefresh = -1;
int32_t g_directXVersion = 0;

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

int Sys_IsUserAdmin()
{
    return Plat_IsAdministrator() ? 1 : 0;
}

int Sys_GetDirectXVersion(int* major, int* minor, char* letter)
{
    if (major) *major = 0;
    if (minor) *minor = 0;
    if (letter) *letter = ' ';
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
