// What the machine is: processors, memory, the desktop's displays and modes, sound devices,
// the user's rights. Read at start-up for the engine's figures and its system report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PlatCpuId {
    char vendor[13] = {};     // leaf 0
    uint32_t version = 0;     // leaf 1 EAX: stepping, model, family
    uint32_t featuresEdx = 0; // leaf 1
    uint32_t featuresEcx = 0;
    uint32_t maxExtended = 0; // leaf 0x80000000 EAX
    char brand[49] = {};      // leaves 0x80000002 to 0x80000004, when there are
};

// False on a processor without CPUID (not x86); the record is then empty.
bool Plat_ReadCpuId(PlatCpuId* out);

// Processors online, at least 1.
int Plat_ProcessorCount();

// Physical memory and the part free for use (free and buffer memory), in bytes.
bool Plat_MemoryStatus(uint64_t* totalBytes, uint64_t* availableBytes);

// True for the superuser.
bool Plat_IsAdministrator();

struct PlatScreenMode {
    int width = 0;
    int height = 0;
    int bits = 0;    // bits a pixel takes in memory (a 24-bit colour desktop is 32)
    int refresh = 0; // Hz; 0 when the display does not say
};

struct PlatDisplay {
    std::string name; // UTF-8
    int width = 0;
    int height = 0;
};

// The first display's desktop mode, the full-screen modes of a display (the first by
// default) in the desktop's order, and every display. When the video is not running the
// desktop is asked through a short-lived connection; with no display at all (and no driver
// chosen) the answers are false and empty.
bool Plat_DesktopMode(PlatScreenMode* out);
std::vector<PlatScreenMode> Plat_ScreenModes(int display = 0);
std::vector<PlatDisplay> Plat_Displays();

struct PlatAudioDevice {
    std::string name; // UTF-8
    int channels = 0; // 0 when the device does not say
    int rate = 0;     // Hz, preferred
    int bits = 0;     // sample bits, preferred
};

// The sound output devices, or with `capture` the input devices.
std::vector<PlatAudioDevice> Plat_AudioDevices(bool capture);
