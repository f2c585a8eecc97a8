// The system report: the machine as the engine sees it, for a player's bug report. It goes to
// info.txt in the game folder, replacing only an earlier report: a game may ship a readme
// of that name, and a player's file is never the engine's to delete. Every start writes it
// afresh, so it is not waited for on the disk: a sync there cost a tenth of a second of
// start-up on a busy disk.
#include "shell/system_probe.h"

#include "include/pixel_settings.h"
#include "include/system_info.h"
#include "foundation/err.h"
#include "platform/file_io.h"
#include "platform/file_writer.h"
#include "platform/game_names.h"
#include "platform/system_info.h"
#include "render/gpu.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kReportName[] = "info.txt";
constexpr char kFirstLine[] = "OS_VER = "; // how every report starts
constexpr int kMaxModes = 10000;

const char* Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

void Line(std::string& out, const char* format, ...)
{
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out += buf;
    out += '\n';
}

// The processor's brand string without its padding, else the vendor.
std::string CpuName()
{
    PlatCpuId id;
    if (!Plat_ReadCpuId(&id)) return "unknown";
    std::string brand = id.brand;
    size_t start = brand.find_first_not_of(' ');
    if (start == std::string::npos) return id.vendor;
    size_t end = brand.find_last_not_of(' ');
    return brand.substr(start, end - start + 1);
}

std::string Compose()
{
    std::string out;
    uint64_t total = 0, available = 0;
    Plat_MemoryStatus(&total, &available);
    Line(out, "OS_VER = %d", g_osCode);
    Line(out, "CPU_NAME = %s", CpuName().c_str());
    Line(out, "CPU_MMX = %d", g_cpuMmx);
    Line(out, "CPU_SSE = %d", g_cpuSse);
    Line(out, "CPU_SSE2 = %d", g_cpuSse2);
    Line(out, "CPU_CORENUM = %d", g_processorCount);
    Line(out, "CPU_COREUSE = %d", g_workerCount);
    Line(out, "DirectX_VER = %d", g_directXVersion);
    Line(out, "MEM_TOTAL = %u MB", static_cast<unsigned>(total >> 20));
    Line(out, "MEM_AVAIL = %u MB", static_cast<unsigned>(available >> 20));
    Line(out, "SCREEN = %d x %d x %d bit (%dHz)", g_screenWidth, g_screenHeight, g_screenBits,
         g_screenRefresh);
    Line(out, "ADMIN = %d", Sys_IsUserAdmin());

    Line(out, "\nVIDEO");
    std::vector<PlatDisplay> displays = Plat_Displays();
    for (size_t i = 0; i < displays.size(); ++i) {
        char device[32], size[32];
        std::snprintf(device, sizeof device, "display %zu", i + 1);
        std::snprintf(size, sizeof size, "%dx%d", displays[i].width, displays[i].height);
        Line(out, Utf8(u8"▼ Name: %s [%s] %s%s"), displays[i].name.c_str(), device, size,
             i == 0 ? " primary" : "");
    }
    if (displays.empty()) Line(out, "No display.");

    for (bool capture : {false, true}) {
        Line(out, capture ? "\nSOUND[INPUT]" : "\nSOUND[OUTPUT]");
        for (const PlatAudioDevice& d : Plat_AudioDevices(capture))
            Line(out, Utf8(u8"▼ Name: %s, %d, %s, %s"), d.name.c_str(), d.channels,
                 d.channels >= 2 ? "Stereo" : "Mono", Sys_WaveFormatName(Sys_WaveFormats(d.rate, d.bits)));
    }

    Line(out, "\nDISPLAYMODE");
    std::vector<PlatScreenMode> modes = Plat_ScreenModes();
    for (size_t i = 0; i < modes.size() && i < kMaxModes; ++i) {
        const PlatScreenMode& m = modes[i];
        if (m.bits > 8)
            Line(out, "[%3d]%4dx%4d %2d bit (%d Hz)", static_cast<int>(i), m.width, m.height, m.bits,
                 m.refresh);
    }
    return out;
}

// True when the file at `real` is an earlier report.
bool IsReport(const std::string& real)
{
    PlatFile file;
    char head[sizeof kFirstLine - 1];
    return file.Open(real) && file.ReadAt(0, head, sizeof head) == static_cast<int64_t>(sizeof head) &&
           std::memcmp(head, kFirstLine, sizeof head) == 0;
}

// The report where it is to go: the path of an earlier report or of a new file; false when
// a file of that name is not a report of ours.
bool ReportPath(std::string* real)
{
    return !Plat_ResolveGameName(kReportName, real) || IsReport(*real);
}

bool s_holding = false;
bool s_held = false; // s_heldText holds a report to write
std::string s_heldText;

} // namespace

int Sys_WriteSystemReport()
{
    std::string real;
    if (!ReportPath(&real)) return -1;
    std::string text = Compose();
    if (s_holding) {
        s_heldText = std::move(text);
        s_held = true;
        return 0;
    }
    return Plat_WriteFileUnsynced(real, text.data(), text.size()) ? 0 : -1;
}

void Sys_HoldSystemReport()
{
    s_holding = true;
    s_held = false;
    s_heldText.clear();
}

int Sys_ReleaseSystemReport()
{
    const bool held = s_held;
    std::string text = std::move(s_heldText);
    s_holding = false;
    s_held = false;
    s_heldText.clear();
    std::string real;
    if (!held || !ReportPath(&real)) return -1;
    return Plat_WriteFileUnsynced(real, text.data(), text.size()) ? 0 : -1;
}

void Sys_LogAdapterModes(uint32_t adapter)
{
    const std::string lines = D3d_AdapterModeLines(adapter);
    Log_Debug("%s", lines.c_str());
    Log_Debug("ディスプレイモード取得完了");
    // The report of this start-up gets them as its last section; a file that is no report of
    // ours is left alone.
    const std::string section = "\nADAPTERMODE\n" + lines + Utf8(u8"ディスプレイモード取得完了\n");
    if (s_held) {
        s_heldText += section;
        return;
    }
    std::string real;
    if (!Plat_ResolveGameName(kReportName, &real) || !IsReport(real)) return;
    PlatFile file;
    if (!file.Open(real)) return;
    const int64_t size = file.Size();
    if (size < 0) return;
    std::string text(static_cast<size_t>(size), '\0');
    if (file.ReadAt(0, text.data(), text.size()) != size) return;
    file.Close();
    text += section;
    Plat_WriteFileUnsynced(real, text.data(), text.size());
}
