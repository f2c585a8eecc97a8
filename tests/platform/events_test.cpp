// SDL input translated into window-message records and the keyboard table: keys in Windows
// virtual-key numbering, buttons, wheel, dropped files, window events and activation.
#include "platform/inject.h"
#include "platform_fixture.h"
#include "tests/support/testing.h"

#include <cstring>
#include <thread>

namespace {

struct KeyCase {
    const char* name; // SDL's name of the key
    unsigned mods;
    int vk;      // byte set in the keyboard table
    int message; // code of the key record (the generic one for the sided modifiers)
    int sys;
};

constexpr unsigned NUM = PLAT_INJECT_NUMLOCK;

// clang-format off
const KeyCase KEY_CASES[] = {
    {"A", NUM, 65, 65, 0}, {"M", NUM, 77, 77, 0}, {"Z", NUM, 90, 90, 0},
    {"0", NUM, 48, 48, 0}, {"1", NUM, 49, 49, 0}, {"9", NUM, 57, 57, 0},
    {"F1", NUM, 112, 112, 0}, {"F9", NUM, 120, 120, 0}, {"F10", NUM, 121, 121, 1}, {"F12", NUM, 123, 123, 0},
    {"F13", NUM, 124, 124, 0}, {"F24", NUM, 135, 135, 0},
    {"Backspace", NUM, 8, 8, 0}, {"Tab", NUM, 9, 9, 0}, {"Return", NUM, 13, 13, 0}, {"Escape", NUM, 27, 27, 0},
    {"Space", NUM, 32, 32, 0}, {"Pause", NUM, 19, 19, 0}, {"CapsLock", NUM, 20, 20, 0},
    {"PageUp", NUM, 33, 33, 0}, {"PageDown", NUM, 34, 34, 0}, {"End", NUM, 35, 35, 0}, {"Home", NUM, 36, 36, 0},
    {"Left", NUM, 37, 37, 0}, {"Up", NUM, 38, 38, 0}, {"Right", NUM, 39, 39, 0}, {"Down", NUM, 40, 40, 0},
    {"PrintScreen", NUM, 44, 44, 0}, {"Insert", NUM, 45, 45, 0}, {"Delete", NUM, 46, 46, 0},
    {"Left GUI", NUM, 91, 91, 0}, {"Right GUI", NUM, 92, 92, 0}, {"Application", NUM, 93, 93, 0},
    {"Keypad 0", NUM, 96, 96, 0}, {"Keypad 1", NUM, 97, 97, 0}, {"Keypad 5", NUM, 101, 101, 0},
    {"Keypad 9", NUM, 105, 105, 0}, {"Keypad *", NUM, 106, 106, 0}, {"Keypad +", NUM, 107, 107, 0},
    {"Keypad -", NUM, 109, 109, 0}, {"Keypad .", NUM, 110, 110, 0}, {"Keypad /", NUM, 111, 111, 0},
    {"Keypad Enter", NUM, 13, 13, 0},
    // Num Lock off: the keypad is the navigation block printed on it.
    {"Keypad 0", 0, 45, 45, 0}, {"Keypad 1", 0, 35, 35, 0}, {"Keypad 2", 0, 40, 40, 0},
    {"Keypad 4", 0, 37, 37, 0}, {"Keypad 5", 0, 12, 12, 0}, {"Keypad 7", 0, 36, 36, 0},
    {"Keypad 8", 0, 38, 38, 0}, {"Keypad 9", 0, 33, 33, 0}, {"Keypad .", 0, 46, 46, 0},
    {"Numlock", NUM, 144, 144, 0}, {"ScrollLock", NUM, 145, 145, 0},
    {"Left Shift", NUM, 160, 16, 0}, {"Right Shift", NUM, 161, 16, 0},
    {"Left Ctrl", NUM, 162, 17, 0}, {"Right Ctrl", NUM, 163, 17, 0},
    {"Left Alt", NUM | PLAT_INJECT_ALT, 164, 18, 1}, {"Right Alt", NUM, 165, 18, 1},
    {";", NUM, 186, 186, 0}, {"=", NUM, 187, 187, 0}, {",", NUM, 188, 188, 0}, {"-", NUM, 189, 189, 0},
    {".", NUM, 190, 190, 0}, {"/", NUM, 191, 191, 0}, {"`", NUM, 192, 192, 0}, {"[", NUM, 219, 219, 0},
    {"\\", NUM, 220, 220, 0}, {"]", NUM, 221, 221, 0}, {"'", NUM, 222, 222, 0},
    // With Alt held a key goes as a system key; with Ctrl and Alt (AltGr) it does not.
    {"X", NUM | PLAT_INJECT_ALT, 88, 88, 1}, {"X", NUM | PLAT_INJECT_ALT | PLAT_INJECT_CTRL, 88, 88, 0},
    {"X", NUM | PLAT_INJECT_SHIFT, 88, 88, 0},
};
// clang-format on

} // namespace

using Events = PlatformTest;

TEST_F(Events, KeysReadInVirtualKeyNumbering)
{
    ASSERT_EQ(MakeWindow(0, 32, 32), 0);
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(std::string(c.name) + (c.mods & NUM ? "" : " (Num Lock off)"));
        ASSERT_EQ(Plat_InjectKey(0, c.name, true, c.mods), 0);
        auto down = DrainKind(PLAT_EV_KEY_DOWN);
        ASSERT_EQ(down.size(), 1u);
        EXPECT_EQ(down[0].code, c.message);
        EXPECT_EQ(down[0].sys, c.sys);
        EXPECT_EQ(down[0].slot, 0);
        uint8_t keys[256];
        Plat_KeyboardSnapshot(keys);
        EXPECT_EQ(keys[c.vk], 0x80);
        int set = 0;
        for (int i = 0; i < 256; ++i) set += keys[i] != 0;
        EXPECT_EQ(set, c.message != c.vk ? 2 : 1); // a sided modifier also sets its generic byte

        ASSERT_EQ(Plat_InjectKey(0, c.name, false, c.mods), 0);
        auto up = DrainKind(PLAT_EV_KEY_UP);
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].code, c.message);
        Plat_KeyboardSnapshot(keys);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(keys[i], 0) << i;
    }
}

TEST_F(Events, JapaneseKeysByPosition)
{
    ASSERT_EQ(MakeWindow(0, 32, 32), 0);
    // USB HID usages of the keys SDL has no names for.
    struct {
        int scancode;
        int vk;
    } cases[] = {{135, 226}, {137, 220}, {136, 242}, {138, 28}, {139, 29}, {100, 226}};
    for (auto& c : cases) {
        ASSERT_EQ(Plat_InjectScancode(0, c.scancode, true), 0);
        auto down = DrainKind(PLAT_EV_KEY_DOWN);
        ASSERT_EQ(down.size(), 1u) << c.scancode;
        EXPECT_EQ(down[0].code, c.vk) << c.scancode;
        Plat_InjectScancode(0, c.scancode, false);
        Drain();
    }
    EXPECT_EQ(Plat_InjectScancode(0, 0, true), -1);
    EXPECT_EQ(Plat_InjectKey(0, "no such key", true), -1);
}

TEST_F(Events, ModifierSidesShareTheGenericByte)
{
    ASSERT_EQ(MakeWindow(0, 32, 32), 0);
    uint8_t keys[256];
    Plat_InjectKey(0, "Left Shift", true);
    Plat_InjectKey(0, "Right Shift", true);
    Plat_InjectKey(0, "Left Shift", false);
    Drain();
    Plat_KeyboardSnapshot(keys);
    EXPECT_EQ(keys[16], 0x80); // the right one is still down
    EXPECT_EQ(keys[160], 0);
    EXPECT_EQ(keys[161], 0x80);
    // The presses since the last look include keys already let go, sides with their generic
    // byte; looking starts the record afresh.
    Plat_KeyboardPresses(keys);
    EXPECT_EQ(keys[160], 0x80);
    EXPECT_EQ(keys[161], 0x80);
    EXPECT_EQ(keys[16], 0x80);
    EXPECT_EQ(keys[17], 0);
    Plat_KeyboardPresses(keys);
    EXPECT_EQ(keys[160], 0);
    // Resetting the table lets go of everything, as SetKeyboardState with zeros does.
    Plat_InjectKey(0, "A", true);
    Drain();
    Plat_ResetKeyboard();
    Plat_KeyboardSnapshot(keys);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(keys[i], 0) << i;
    Plat_KeyboardPresses(keys);
    EXPECT_EQ(keys['A'], 0);
}

TEST_F(Events, MouseButtonsWheelAndMotion)
{
    ASSERT_EQ(MakeWindow(1, 200, 100), 0);
    Plat_WindowSetPosition(1, 300, 400);
    Drain();
    Plat_InjectMouseMove(1, 10, 20);
    Plat_InjectMouseButton(1, 1, true, 11, 21);
    Plat_InjectMouseButton(1, 2, true, 11, 21);
    Plat_InjectMouseButton(1, 4, true, 11, 21);
    Plat_InjectMouseButton(1, 5, true, 11, 21);
    Plat_InjectWheel(1, 1);
    Plat_InjectWheel(1, -2);
    std::vector<PlatEvent> evs;
    for (PlatEvent& ev : Drain())
        if (ev.kind != PLAT_EV_MOVE) evs.push_back(ev);
    ASSERT_EQ(evs.size(), 7u);
    EXPECT_EQ(evs[0].kind, PLAT_EV_MOUSE_MOVE);
    EXPECT_EQ(evs[0].x, 10);
    EXPECT_EQ(evs[0].y, 20);
    int buttons[] = {1, 2, 4, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(evs[1 + i].kind, PLAT_EV_BUTTON_DOWN);
        EXPECT_EQ(evs[1 + i].code, buttons[i]);
        EXPECT_EQ(evs[1 + i].slot, 1);
        EXPECT_EQ(evs[1 + i].x, 11);
    }
    EXPECT_EQ(evs[5].kind, PLAT_EV_WHEEL);
    EXPECT_EQ(evs[5].code, 120);
    EXPECT_EQ(evs[6].code, -240);

    uint8_t keys[256];
    Plat_KeyboardSnapshot(keys);
    EXPECT_EQ(keys[1], 0x80);
    EXPECT_EQ(keys[2], 0x80);
    EXPECT_EQ(keys[4], 0x80);
    // The side button is reported but never marks the bytes the engine uses for the wheel.
    EXPECT_EQ(keys[5], 0);
    EXPECT_EQ(keys[6], 0);
    EXPECT_EQ(keys[7], 0);

    // Headless, the cursor is where it was last seen: client origin plus the client point.
    int x = 0, y = 0;
    Plat_CursorPosition(&x, &y);
    EXPECT_EQ(x, 311);
    EXPECT_EQ(y, 421);
    Plat_CursorClientPosition(1, &x, &y);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 21);

    Plat_InjectMouseButton(1, 1, false, 0, 0);
    auto up = DrainKind(PLAT_EV_BUTTON_UP);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].code, 1);
    Plat_KeyboardSnapshot(keys);
    EXPECT_EQ(keys[1], 0);
    EXPECT_EQ(keys[2], 0x80);
}

TEST_F(Events, DroppedFilesArriveAsOneListInTheEngineForm)
{
    qvtest::TempDir dir;
    auto a = dir.write("a.png", "x");
    auto b = dir.write(reinterpret_cast<const char*>(u8"日本語.ogg"), "x");
    auto folder = dir.path() / "sub";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(MakeWindow(0, 32, 32), 0);
    Plat_InjectDrop(0, {a.string(), b.string(), folder.string()});
    auto drops = DrainKind(PLAT_EV_DROP_FILES);
    ASSERT_EQ(drops.size(), 1u);
    ASSERT_EQ(drops[0].files.size(), 3u);
    auto engineForm = [](std::string s) {
        for (char& c : s)
            if (c == '/') c = '\\';
        return s;
    };
    std::string base = engineForm(dir.path().string());
    EXPECT_EQ(drops[0].files[0], base + "\\a.png");
    EXPECT_EQ(drops[0].files[1], base + "\\日本語.ogg"); // code page 932, as the literal
    EXPECT_EQ(drops[0].files[2], base + "\\sub\\");
    EXPECT_EQ(drops[0].slot, 0);

    // A second drop is a list of its own; a name with no code page 932 form reads "?".
    Plat_InjectDrop(0, {(dir.path() / reinterpret_cast<const char*>(u8"😀.png")).string()});
    drops = DrainKind(PLAT_EV_DROP_FILES);
    ASSERT_EQ(drops.size(), 1u);
    ASSERT_EQ(drops[0].files.size(), 1u);
    EXPECT_EQ(drops[0].files[0], base + "\\?.png");
}

TEST_F(Events, WindowEventsAndActivation)
{
    ASSERT_EQ(MakeWindow(0, 64, 64), 0);
    ASSERT_EQ(MakeWindow(1, 64, 64), 0);
    Drain();
    Plat_InjectWindowEvent(0, PLAT_EV_FOCUS_GAINED);
    // Focus moving from window 0 to window 1 keeps the program active.
    Plat_InjectWindowEvent(0, PLAT_EV_FOCUS_LOST);
    Plat_InjectWindowEvent(1, PLAT_EV_FOCUS_GAINED);
    Plat_InjectWindowEvent(1, PLAT_EV_FOCUS_LOST);
    Plat_InjectWindowEvent(1, PLAT_EV_CLOSE);
    Plat_InjectWindowEvent(0, PLAT_EV_MINIMIZED);
    Plat_InjectWindowEvent(0, PLAT_EV_RESTORED);
    Plat_InjectWindowEvent(0, PLAT_EV_MOVE, 12, 34);
    Plat_InjectWindowEvent(0, PLAT_EV_SIZE, 80, 60);
    Plat_InjectWindowEvent(0, PLAT_EV_PAINT);
    Plat_InjectQuit();
    EXPECT_EQ(Plat_InjectWindowEvent(0, PLAT_EV_WHEEL), -1);
    struct Want {
        int kind, slot, x, y;
    } want[] = {
        {PLAT_EV_APP_ACTIVATED, 0, 0, 0}, {PLAT_EV_FOCUS_GAINED, 0, 0, 0}, {PLAT_EV_FOCUS_LOST, 0, 0, 0},
        {PLAT_EV_FOCUS_GAINED, 1, 0, 0},  {PLAT_EV_FOCUS_LOST, 1, 0, 0},   {PLAT_EV_APP_DEACTIVATED, 1, 0, 0},
        {PLAT_EV_CLOSE, 1, 0, 0},         {PLAT_EV_MINIMIZED, 0, 0, 0},    {PLAT_EV_RESTORED, 0, 0, 0},
        {PLAT_EV_MOVE, 0, 12, 34},        {PLAT_EV_SIZE, 0, 80, 60},       {PLAT_EV_PAINT, 0, 0, 0},
        {PLAT_EV_QUIT, -1, 0, 0},
    };
    auto got = Drain();
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].slot, want[i].slot) << i;
        EXPECT_EQ(got[i].x, want[i].x) << i;
        EXPECT_EQ(got[i].y, want[i].y) << i;
    }
    // The size record brought the kept surface to the new client size.
    PlatFrame f;
    ASSERT_EQ(Plat_SurfaceRead(0, &f), 0);
    EXPECT_EQ(f.width, 80);
    EXPECT_EQ(f.height, 60);
}

TEST_F(Events, EventsOfADestroyedWindowAreDropped)
{
    ASSERT_EQ(MakeWindow(2, 16, 16), 0);
    Drain();
    Plat_InjectWindowEvent(2, PLAT_EV_CLOSE);
    Plat_InjectMouseButton(2, 1, true, 1, 1);
    Plat_WindowDestroy(2);
    EXPECT_TRUE(Drain().empty());
    uint8_t keys[256];
    Plat_KeyboardSnapshot(keys);
    EXPECT_EQ(keys[1], 0);
}

TEST_F(Events, RecordsPostedFromAnyThreadKeepTheirOrder)
{
    std::thread engine([] {
        for (int i = 1; i <= 3; ++i) {
            PlatEvent ev;
            ev.kind = PLAT_EV_COMMAND;
            ev.slot = 0;
            ev.code = 70000 + i; // ids beyond 16 bits pass whole
            Plat_PostEvent(ev);
        }
    });
    engine.join();
    auto got = DrainKind(PLAT_EV_COMMAND);
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i].code, 70001 + i);
    // Off the main thread nothing is pumped.
    PlatEvent ev;
    Plat_PostEvent(ev);
    int n = -1;
    std::thread([&] { n = Plat_NextEvent(&ev); }).join();
    EXPECT_EQ(n, 0);
}
