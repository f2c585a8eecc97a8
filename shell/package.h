// Data appended to the executable and the screen-saver build: a finished game may ship as one
// executable with its packs appended behind a small trailer, and the same trailer marks a
// screen-saver build with its preview picture and switches. Read once by the start, before
// the packs are surveyed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// 1 in a screen-saver build: the main window covers the screen and stays on top.
extern uint8_t g_screenSaverBuild;
// The probed file's size (g_buildSize is in include/app_paths.h).
extern int64_t g_exeSize;

// 1 data appended to the executable (g_appendedMode and g_dataInPacks set), 0 not, -1 the
// build size cannot be found or the trailer's sizes point outside the file (the box "FS"
// has been shown; the start ends with status 1).
int App_ProbeAppendedPackage();
// The build size of g_modulePath (0 unknown), its size with the trailer read (g_packageValue,
// g_screenSaverBuild), and whether "KVER" sits at the build size.
int64_t App_ReadBuildSize();
int64_t App_ReadPackageTrailer();
int App_CheckPackageMagic();

// What the file at the real path `real` is to the command line: a game file (an executable
// with a game appended behind its build size), an executable without one, or no executable
// at all.
enum AppFileKind { APP_FILE_NOT_EXECUTABLE, APP_FILE_EXECUTABLE, APP_FILE_GAME };
AppFileKind App_FileKind(const std::string& real);

// The preview picture behind the trailer: the BMP file's bytes, empty when there is none.
std::vector<uint8_t> App_ReadPreviewPicture();
// A preview picture as top-down RGB rows.
struct PreviewPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};
// The bottom-up 24-bit BMP the build carries, without row padding; false for any other
// layout or a picture larger than its bytes.
bool App_DecodePreviewPicture(const std::vector<uint8_t>& bmp, PreviewPicture* out);
// Shows the preview picture in a child of the desktop window `parent` until that window
// goes; 0, or 1 when no such window can be made.
int App_CreatePreviewWindow(uint64_t parent);

// Screen-saver builds only (argv without the game argument): "/p id" shows the preview in
// the window id, "/a id" does nothing, "/c" or no argument shows the version box; each
// ends the process (nonzero). Any other switch ("/s") runs the game (0).
int App_HandleScreenSaverSwitches(int argc, char** argv);
