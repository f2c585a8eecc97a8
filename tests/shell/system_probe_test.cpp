// System probes: worker count and refresh rules, the figures under the dummy desktop (and
// with no desktop at all), wave format names, and the system report that never replaces a
// file of the game's; the drawing device's adapter modes joining the report.
#include "include/pixel_settings.h"
#include "include/system_info.h"
#include "layers/pool.h"
#include "platform/system_info.h"
#include "platform/video.h"
#include "include/player_settings.h"
#include "include/window_record.h"
#include "render/device.h"
#include "render/sdev.h"
#include "shell/system_probe.h"
#include "shell/window.h"
#include "tests/support/testing.h"
#include "tools/gamedata/appended_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SystemProbe, WorkersFollowTheProcessorsWithinTheLimits)
{
    struct Case {
        int processors;
        uint8_t maxWorkers;
        uint8_t expected;
    } cases[] = {
        {1, 4, 1}, {2, 4, 2}, {8, 4, 4}, {64, 4, 4}, {8, 1, 1}, {0, 4, 1}, // at least the least
    };
    uint8_t savedMax = g_maxWorkers;
    for (const Case& c : cases) {
        g_maxWorkers = c.maxWorkers;
        EXPECT_EQ(Pool_WorkerCountFor(c.processors), c.expected)
            << c.processors << " processors, " << int(c.maxWorkers);
    }
    g_maxWorkers = savedMax;
}

TEST(SystemProbe, ARefreshBelowSixtyIsKeptAsMinusOne)
{
    struct Case {
        int hz;
        int32_t kept;
    } cases[] = {{59, -1}, {60, 60}, {0, -1}, {1, -1}, {144, 144}, {-5, -5}}; // compared unsigned
    for (const Case& c : cases) EXPECT_EQ(Sys_ScreenRefresh(c.hz), c.kept) << c.hz;
}

TEST(SystemProbe, FiguresUnderTheDummyDesktopWithAndWithoutTheVideoRunning)
{
    for (bool running : {false, true}) {
        if (running) {
            ASSERT_EQ(Plat_VideoStart(), 0);
        }
        g_osCode = 0;
        ASSERT_EQ(Sys_ProbeCapabilities(), 0);
        EXPECT_EQ(g_osCode, OS_CODE_UNKNOWN);
        EXPECT_EQ(g_processorCount, std::min(Plat_ProcessorCount(), 255));
        EXPECT_EQ(g_workerCount, Pool_WorkerCountFor(g_processorCount));
        EXPECT_EQ(g_screenWidth, 1024);
        EXPECT_EQ(g_screenHeight, 768);
        EXPECT_EQ(g_screenBits, 32);
        EXPECT_EQ(g_screenRefresh, -1); // the dummy display does not say
        if (running) Plat_VideoStop();
    }
}

TEST(SystemProbe, WithoutAnyDesktopTheFiguresStayUsable)
{
    std::optional<std::string> saved[3];
    const char* names[3] = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
    for (int i = 0; i < 3; ++i) {
        if (const char* v = std::getenv(names[i])) saved[i] = v;
        ::unsetenv(names[i]);
    }
    PlatScreenMode mode;
    EXPECT_FALSE(Plat_DesktopMode(&mode));
    Sys_ProbeCapabilities();
    EXPECT_GT(g_screenWidth, 0);
    EXPECT_GT(g_screenHeight, 0);
    EXPECT_EQ(g_screenRefresh, -1);
    for (int i = 0; i < 3; ++i)
        if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
}

TEST(SystemProbe, WaveFormatNamesAndTheFormatsOfADevice)
{
    struct Name {
        uint32_t formats;
        const char* name;
    } names[] = {
        {0xFFF, "44.1kHz(16-bit)"}, {0x800, "44.1kHz(16-bit)"},
        {0x300, "44.1kHz(8-bit)"},  {0xC0, "22.05kHz(16-bit)"},
        {0x10, "22.05kHz,(8-bit)"}, {0x8, "11.025kHz(16-bit)"},
        {0x1, "11.025kHz(8-bit)"},  {0, "Disable"},
        {0xF000, "Disable"},
    };
    for (const Name& n : names) EXPECT_STREQ(Sys_WaveFormatName(n.formats), n.name) << std::hex << n.formats;

    struct Device {
        int rate, bits;
        uint32_t formats;
    } devices[] = {
        {48000, 32, 0xFFF}, {44100, 16, 0xFFF}, {22050, 8, 0x33}, {11025, 16, 0xF}, {8000, 16, 0}, {0, 0, 0},
    };
    for (const Device& d : devices)
        EXPECT_EQ(Sys_WaveFormats(d.rate, d.bits), d.formats) << d.rate << " " << d.bits;
}

// The device version is the engine's own device's: 9 where it can be created, 0 where not.
TEST(SystemProbe, DeviceVersionIsTheEnginesDevice)
{
    struct Case {
        bool deviceFails;
        int major;
    } cases[] = {{false, 9}, {true, 0}};
    for (const Case& c : cases) {
        if (c.deviceFails) Sdev_FailCall(SDEV_CALL_CREATE, 0);
        int major = -1, minor = -1;
        char letter = 'x';
        EXPECT_EQ(Sys_GetDirectXVersion(&major, &minor, &letter), 0);
        Sdev_ClearFailures();
        EXPECT_EQ(major, c.major) << c.deviceFails;
        EXPECT_EQ(minor, 0);
        EXPECT_EQ(letter, ' ');
    }
    EXPECT_EQ(Sdev_LiveDevices(), 0);
    EXPECT_EQ(Sys_GetOsCode(), OS_CODE_UNKNOWN);
}

// File versions: a Windows library by its version resource, an ELF library by the numbers of
// its real name (followed through a link), and what carries none, or cannot be read.
TEST(SystemProbe, FileVersionsOfWindowsAndElfFiles)
{
    qvtest::TempDir dir;
    const fs::path elf = qvtest::BinaryDir() / "tests" / "qv_instance_helper";
    ASSERT_TRUE(fs::exists(elf));
    fs::copy_file(elf, dir.path() / "libquorva.so.3.14.15");
    fs::copy_file(elf, dir.path() / "libbig.so.70000");
    fs::copy_file(elf, dir.path() / "libwords.so.1.x");
    fs::copy_file(elf, dir.path() / "libmany.so.1.2.3.4.5");
    fs::copy_file(elf, dir.path() / "helper");
    fs::create_symlink("libquorva.so.3.14.15", dir.path() / "libquorva.so.3");
    dir.write("engine.dll", gamedata::WindowsVersionedFile(0x00090000, 0x0000189E));
    dir.write("nosignature.dll", gamedata::WindowsVersionedFile(0x00090000, 0x0000189E, false));
    dir.write("game.exe", gamedata::WindowsExecutable());
    dir.write("notes.txt", "1.2.3.4");
    struct Case {
        const char* name;
        int32_t result;
        uint32_t high, low;
    } cases[] = {
        {"engine.dll", SYS_S_OK, 0x00090000, 0x0000189E},
        {"libquorva.so.3.14.15", SYS_S_OK, 0x0003000E, 0x000F0000},
        {"libquorva.so.3", SYS_S_OK, 0x0003000E, 0x000F0000},
        {"libmany.so.1.2.3.4.5", SYS_E_FAIL, 0, 0},
        {"libbig.so.70000", SYS_E_FAIL, 0, 0},
        {"libwords.so.1.x", SYS_E_FAIL, 0, 0},
        {"helper", SYS_E_FAIL, 0, 0},
        {"nosignature.dll", SYS_E_FAIL, 0, 0},
        {"game.exe", SYS_E_FAIL, 0, 0},
        {"notes.txt", SYS_E_FAIL, 0, 0},
        {"missing.dll", SYS_E_FAIL, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t high = 0, low = 0;
        const std::string path = (dir.path() / c.name).string();
        EXPECT_EQ(Sys_GetFileVersion(path.c_str(), &high, &low), c.result) << c.name;
        EXPECT_EQ(high, c.high) << c.name;
        EXPECT_EQ(low, c.low) << c.name;
    }
    uint32_t v = 0;
    const std::string path = (dir.path() / "engine.dll").string();
    EXPECT_EQ(Sys_GetFileVersion(nullptr, &v, &v), SYS_E_INVALIDARG);
    EXPECT_EQ(Sys_GetFileVersion(path.c_str(), nullptr, &v), SYS_E_INVALIDARG);
    EXPECT_EQ(Sys_GetFileVersion(path.c_str(), &v, nullptr), SYS_E_INVALIDARG);
    EXPECT_EQ(Sys_IsNtPlatform(), 1);
}

TEST(SystemProbe, VersionsAsOneValueAndTheirOrder)
{
    EXPECT_EQ(Sys_MakeVersion64(9, 0, 904, 77), 0x000900000388004DULL);
    EXPECT_EQ(Sys_MakeVersion64(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), ~0ULL);
    struct Case {
        uint32_t h1, l1, h2, l2;
        int order;
    } cases[] = {
        {0x00090000, 0x0000189E, 0x00090000, 0x0000189E, 0},
        {0x00090000, 0x0000189F, 0x00090000, 0x0000189E, 1},
        {0x00080000, 0xFFFFFFFF, 0x00090000, 0x00000000, -1},
        // Compared unsigned: the top bit is a high version, not a negative one.
        {0x80000000, 0, 0x7FFFFFFF, 0xFFFFFFFF, 1},
        {0, 0x80000000, 0, 0x7FFFFFFF, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sys_CompareVersion(c.h1, c.l1, c.h2, c.l2), c.order) << std::hex << c.h1 << " " << c.l1;
        EXPECT_EQ(Sys_CompareVersion(c.h2, c.l2, c.h1, c.l1), -c.order) << std::hex << c.h1 << " " << c.l1;
    }
}

TEST(SystemReport, WritesTheMachineToInfoTxt)
{
    // The screen lines below are the dummy desktop's, whatever display the run has.
    qvtest::ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    qvtest::TempDir game;
    qvtest::CurrentFolder here(game.path());
    Sys_ProbeCapabilities();
    ASSERT_EQ(Sys_WriteSystemReport(), 0);
    std::string report = ReadAll(game.path() / "info.txt");
    EXPECT_EQ(report.rfind("OS_VER = 255\nCPU_NAME = ", 0), 0u) << report;
    for (std::string line :
         {"DirectX_VER = 0\n", "SCREEN = 1024 x 768 x 32 bit (-1Hz)\n", "\nVIDEO\n", "\nSOUND[OUTPUT]\n",
          "\nSOUND[INPUT]\n", "\nDISPLAYMODE\n[  0]1024x 768 32 bit (0 Hz)\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    EXPECT_NE(report.find("CPU_CORENUM = " + std::to_string(g_processorCount) + "\n"), std::string::npos);
    EXPECT_NE(report.find("CPU_COREUSE = " + std::to_string(g_workerCount) + "\n"), std::string::npos);
    EXPECT_NE(report.find(reinterpret_cast<const char*>(u8"▼ Name: ")), std::string::npos) << report;
    EXPECT_EQ(report.find("MEM_TOTAL = 0 MB"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(game.path()), fs::directory_iterator()), 1);
}

TEST(SystemReport, ReplacesOnlyAnEarlierReport)
{
    qvtest::TempDir game;
    qvtest::CurrentFolder here(game.path());
    // A game's own file of that name is not the engine's to replace.
    game.write("INFO.TXT", "Thank you for playing!\n");
    EXPECT_EQ(Sys_WriteSystemReport(), -1);
    EXPECT_EQ(ReadAll(game.path() / "INFO.TXT"), "Thank you for playing!\n");

    // An earlier report is replaced where it is, whatever its letter case.
    game.write("INFO.TXT", "OS_VER = 255\nold\n");
    ASSERT_EQ(Sys_WriteSystemReport(), 0);
    std::string report = ReadAll(game.path() / "INFO.TXT");
    EXPECT_EQ(report.find("old"), std::string::npos);
    EXPECT_NE(report.find("DISPLAYMODE"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(game.path()), fs::directory_iterator()), 1);
}

// Written at once or held (as the start-up holds it, to write the folder once), the report
// ends with the device's adapter modes, listed once; a held report reaches the disk only
// when the hold ends.
TEST(SystemReport, TheDevicesAdapterModesJoinTheReportOnce)
{
    for (const bool held : {false, true}) {
        qvtest::TempDir game;
        qvtest::CurrentFolder here(game.path());
        ASSERT_EQ(Plat_VideoStart(), 0);
        ASSERT_EQ(Wnd_AllocRecords(), 0);
        WindowRecord* main = g_windows[0];
        main->logicalWidth = 64;
        main->logicalHeight = 48;
        Wnd_InitRecord(main, "report");
        ASSERT_EQ(Wnd_Create(main, "report"), 1);
        Sys_ProbeCapabilities();
        if (held) Sys_HoldSystemReport();
        ASSERT_EQ(Sys_WriteSystemReport(), 0);
        const uint8_t keepPresent = g_gpuPresent;
        g_gpuPresent = 1;
        g_logAdapterModes = Sys_LogAdapterModes;
        g_adapterModesLogged = 0;
        ASSERT_EQ(D3d_Startup(), 0);
        EXPECT_EQ(fs::exists(game.path() / "info.txt"), !held);
        if (held) {
            EXPECT_EQ(Sys_ReleaseSystemReport(), 0);
        }
        // A re-creation later in the run does not list them again.
        D3d_ReleaseAll();
        ASSERT_EQ(D3d_Startup(), 0);
        D3d_ReleaseAll();
        g_gpuPresent = keepPresent;
        g_logAdapterModes = nullptr;
        Wnd_DestroyAll();
        Plat_VideoStop();
        const std::string report = ReadAll(game.path() / "info.txt");
        EXPECT_EQ(report.rfind("OS_VER = ", 0), 0u) << held;
        // The dummy desktop's one mode, in the device's 32-bit display format.
        const std::string modes = reinterpret_cast<const char*>(
            u8"\nADAPTERMODE\n[  0]1024x 768 (0Hz) X8R8G8B8\nディスプレイモード取得完了\n");
        EXPECT_NE(report.find(modes), std::string::npos) << held << report;
        EXPECT_EQ(report.find("ADAPTERMODE"), report.rfind("ADAPTERMODE")) << held;
        EXPECT_EQ(std::distance(fs::directory_iterator(game.path()), fs::directory_iterator()), 1) << held;
    }
}

// A hold writes only what it holds, and never over a file that is not a report of ours,
// even one that came while it held.
TEST(SystemReport, AHoldWritesOnlyAReportOfOursOverAnEarlierOne)
{
    qvtest::TempDir game;
    qvtest::CurrentFolder here(game.path());
    Sys_HoldSystemReport();
    EXPECT_EQ(Sys_ReleaseSystemReport(), -1);
    EXPECT_FALSE(fs::exists(game.path() / "info.txt"));
    Sys_HoldSystemReport();
    ASSERT_EQ(Sys_WriteSystemReport(), 0);
    game.write("Info.txt", "Thank you for playing!\n");
    EXPECT_EQ(Sys_ReleaseSystemReport(), -1);
    EXPECT_EQ(ReadAll(game.path() / "Info.txt"), "Thank you for playing!\n");
    // Released, the report is written at once again.
    game.write("Info.txt", "OS_VER = 255\nold\n");
    ASSERT_EQ(Sys_WriteSystemReport(), 0);
    EXPECT_NE(ReadAll(game.path() / "Info.txt").find("DISPLAYMODE"), std::string::npos);
}

} // namespace
