// Machine probes over sysconf, sysinfo, CPUID and SDL. SDL's desktop and audio queries need
// their subsystem: when the engine has not started it, it is started for the query and shut
// again, so probing early leaves SDL as it was.
#include "platform/system_info.h"

#include "platform/sdl_internal.h"
#include "platform/video.h"

#include <cstdlib>
#include <cstring>
#include <sys/sysinfo.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// A variable set to an empty string counts as not set.
bool EnvSet(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

// Runs `query` with SDL video available; false when there is no desktop to ask.
template <class F> bool WithVideo(F query)
{
    // With the video running, the query is handed to the main thread and this call blocks until it
    // has run, so lambdas may capture the caller's locals by reference. A call given up because
    // the video stops returns -1, which becomes false.
    if (Plat_VideoRunning()) return Plat_RunOnMain(query) == 0;
    // As Plat_VideoStart: with no display and no driver chosen there is nothing to ask.
    if (!EnvSet("SDL_VIDEODRIVER") && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) return false;
    // The hints go in before SDL_InitSubSystem, since SDL reads some of them only while starting.
    PlatVideoPrepare();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        SDL_ClearError();
        return false;
    }
    PlatX11GuardErrors();
    // Runs on the calling thread. SDL's own strings may die with the subsystem below, so a query
    // has to copy what it keeps.
    query();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    PlatX11SdlVideoEnded();
    return true;
}

} // namespace

PlatScreenMode PlatModeOf(const SDL_DisplayMode& m)
{
    PlatScreenMode out;
    out.width = m.w;
    out.height = m.h;
    // Counts storage, not colour depth: a format with 24 colour bits in 4 bytes gives 4 × 8 = 32.
    out.bits = SDL_BYTESPERPIXEL(m.format) * 8;
    out.refresh = m.refresh_rate;
    return out;
}

bool Plat_ReadCpuId(PlatCpuId* out)
{
    *out = PlatCpuId{};
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return false;
    // Leaf 0 spells the vendor in the order EBX, EDX, ECX. That fills 12 of the 13 bytes, and the
    // last stays zero from the reset above, ending the string.
    std::memcpy(out->vendor + 0, &b, 4);
    std::memcpy(out->vendor + 4, &d, 4);
    std::memcpy(out->vendor + 8, &c, 4);
    if (a >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
        out->version = a;
        out->featuresEdx = d;
        out->featuresEcx = c;
    }
    // Gives 0 when there are no extended leaves, so the brand then stays empty.
    out->maxExtended = __get_cpuid_max(0x80000000u, nullptr);
    if (out->maxExtended >= 0x80000004u) {
        // Three leaves of 16 bytes land at offsets 0, 16 and 32; byte 48 remains the terminating
        // zero.
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            unsigned r[4] = {};
            __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
            std::memcpy(out->brand + leaf * 16, r, 16);
        }
    }
    return true;
#else
    return false;
#endif
}

int Plat_ProcessorCount()
{
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 on failure, which also becomes 1.
    return n >= 1 ? static_cast<int>(n) : 1;
}

bool Plat_MemoryStatus(uint64_t* totalBytes, uint64_t* availableBytes)
{
    struct sysinfo info;
    if (::sysinfo(&info) != 0) return false;
    // sysinfo counts memory in units of mem_unit bytes; a zero unit is taken as single bytes.
    uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    *totalBytes = static_cast<uint64_t>(info.totalram) * unit;
    *availableBytes = (static_cast<uint64_t>(info.freeram) + info.bufferram) * unit;
    return true;
}

bool Plat_IsAdministrator()
{
    return ::geteuid() == 0;
}

bool Plat_DesktopMode(PlatScreenMode* out)
{
    // Kept apart from WithVideo's result, which only tells that the query ran, not that SDL had a
    // mode to give.
    bool found = false;
    WithVideo([&] {
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
            *out = PlatModeOf(m);
            found = true;
        }
    });
    return found;
}

std::vector<PlatScreenMode> Plat_ScreenModes(int display)
{
    std::vector<PlatScreenMode> modes;
    WithVideo([&] {
        int count = SDL_GetNumDisplayModes(display);
        if (count < 0) SDL_ClearError();
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode m;
            // An unreadable mode is left out, so positions in the list can differ from SDL's mode
            // indexes.
            if (SDL_GetDisplayMode(display, i, &m) == 0) modes.push_back(PlatModeOf(m));
        }
    });
    return modes;
}

std::vector<PlatDisplay> Plat_Displays()
{
    std::vector<PlatDisplay> displays;
    WithVideo([&] {
        int count = SDL_GetNumVideoDisplays();
        for (int i = 0; i < count; ++i) {
            PlatDisplay d;
            const char* name = SDL_GetDisplayName(i);
            d.name = name ? name : "";
            SDL_Rect r;
            if (SDL_GetDisplayBounds(i, &r) == 0) {
                d.width = r.w;
                d.height = r.h;
            }
            // Added even when the bounds are unknown (size 0 × 0), so a position here stays SDL's
            // display index.
            displays.push_back(d);
        }
    });
    return displays;
}

std::vector<PlatAudioDevice> Plat_AudioDevices(bool capture)
{
    std::vector<PlatAudioDevice> devices;
    bool started = false;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            SDL_ClearError();
            return devices;
        }
        started = true;
    }
    // This count comes before the name lookups because SDL answers those from the list it
    // refreshes here. A negative count leaves the result empty.
    int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        PlatAudioDevice d;
        const char* name = SDL_GetAudioDeviceName(i, capture ? 1 : 0);
        d.name = name ? name : "";
        SDL_AudioSpec spec;
        if (SDL_GetAudioDeviceSpec(i, capture ? 1 : 0, &spec) == 0) {
            d.channels = spec.channels;
            d.rate = spec.freq;
            // The low byte of an SDL sample format is its size in bits: 0x8010 (signed 16-bit)
            // gives 16.
            d.bits = SDL_AUDIO_BITSIZE(spec.format);
        }
        devices.push_back(d);
    }
    // Audio that was already running is left alone.
    if (started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return devices;
}
