// The four window records (window 0 is the main window) and the reports the window
// procedure leaves for the scripts. The records are allocated at start-up and never freed;
// a closed window keeps its record and can be created again.
//
// Threads: the window procedure runs on the main thread, the frame step (scripts,
// composition, output) on the engine thread in threaded mode. Fields and reports that both
// sides touch are atomic; the cursor fields are written by input sampling inside the frame
// step only.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TreeNode;
struct LayerRecord;

inline constexpr int WND_COUNT = 4;
inline constexpr size_t WND_TITLE_BYTES = 263; // 262 bytes and the NUL
inline constexpr size_t WND_MENU_PATH_BYTES = 256;
inline constexpr int32_t WND_NO_HANDLE = -1;

// What the close box does.
enum CloseMode : uint8_t {
    CLOSE_TELL_SCRIPT = 0, // only the close report is set
    CLOSE_CONFIRM = 1,     // the player is asked, then as CLOSE_QUIT
    CLOSE_QUIT = 2,        // the program ends
    CLOSE_WINDOW_ONLY = 3, // only this window closes
};

// g_windowSlotState values.
inline constexpr int32_t WND_SLOT_CLOSED = -1;
inline constexpr int32_t WND_SLOT_CREATED = 1;

// The header with which GDI-style output draws the window's picture (a BITMAPINFO with one
// colour entry, in its Windows layout).
struct WndBitmapHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression; // 0: uncompressed RGB
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
    uint32_t colour0;
};
static_assert(sizeof(WndBitmapHeader) == 44);

struct WindowRecord {
    int32_t index; // 0..3
    int32_t x;     // position on the desktop as a script last set it
    int32_t y;
    int32_t logicalWidth; // the picture's size in logical pixels (window 0: the project size)
    int32_t logicalHeight;
    int32_t alpha; // 0..256; stored and reported, not applied
    uint8_t show;  // 1: the window is to be visible
    uint8_t classRegistered;
    std::atomic<uint8_t> closeMode; // CloseMode
    std::atomic<uint8_t> maximizeAllowed;
    std::atomic<uint8_t> minimizeAllowed;
    char title[WND_TITLE_BYTES]; // code page 932
    TreeNode* layerNode;         // the layer set this window shows; null: nothing
    char menuPath[WND_MENU_PATH_BYTES];
    uint8_t drawn;   // composed this frame (set by the compositor, cleared by the output)
    int32_t offsetX; // the picture's offset in the client area
    int32_t offsetY;
    int32_t clientWidth;
    int32_t clientHeight;
    // The platform window slot while the window exists, WND_NO_HANDLE before it is created
    // and after it was destroyed: nothing may reach a window through a stale handle.
    std::atomic<int32_t> handle;
    std::atomic<uint8_t> active; // the window is the active one; cleared while minimised
    int32_t cursorX;             // the cursor in the window's logical pixels
    int32_t cursorY;
    uint8_t outsidePicture;
    uint8_t outsideClient; // outside the picture by more than the picture offset
    uint8_t revealOnMove;  // mouse actions that bring back a cursor hidden after keys
    uint8_t revealOnButton;
    uint8_t revealOnWheel;
    std::atomic<uint8_t> idleHidden; // the cursor was hidden after keyboard use
    uint32_t idleTime;               // tick of the key press that began the idle period
    WndBitmapHeader bitmapHeader;
};

extern WindowRecord* g_windows[WND_COUNT];
extern std::atomic<int32_t> g_windowSlotState[WND_COUNT]; // WND_SLOT_CLOSED or WND_SLOT_CREATED

// Reports the scripts read (and reset) as system variables.
extern std::atomic<uint64_t> g_menuCommand;       // last menu command id, whole
extern std::atomic<uint8_t> g_maximizeReport;     // window number + 1 of the last maximise request
extern std::atomic<uint8_t> g_minimizeReport;     // ... minimise request
extern std::atomic<uint8_t> g_closeReport;        // 1 after a close request that was only reported
extern std::atomic<uint8_t> g_captionClickReport; // window number + 1 of a caption double-click
extern std::atomic<int32_t> g_lastKey;            // virtual key of the last key press
extern std::atomic<int32_t> g_lastMouseButton;    // 1 left, 2 right, 4 middle

// Written by the window procedure, taken and cleared by each frame's input sampling.
extern std::atomic<uint8_t> g_mouseMoved; // 0x80 after the mouse moved
extern std::atomic<int16_t> g_wheelDelta; // delta of the last wheel turn, 120 a notch

// Set while the close confirmation is open: frames return at once.
extern std::atomic<uint8_t> g_frameFreeze;

// The hit-test layer (set by the window command): a left press on one of its non-black
// pixels starts moving the window.
extern uint8_t g_hitTestEnabled;
extern LayerRecord* g_hitTestLayer;
extern TreeNode* g_hitTestNode;

// The files last dropped on a window: code page 932, "\" separators, folders ending in
// "\". Replaced by each drop; read them with Wnd_CopyDroppedFiles from any thread.
std::vector<std::string> Wnd_CopyDroppedFiles();
// The count scripts see (a script may set it) and one name, "" unless `index` is below both
// the count and the names kept; any thread.
int32_t Wnd_DroppedCount();
void Wnd_SetDroppedCount(int32_t count);
std::string Wnd_DroppedFile(int64_t index);
