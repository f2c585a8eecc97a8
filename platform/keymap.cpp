// SDL keys to the Windows virtual-key codes that scripts read. Keys are mapped by position
// (scancode), as a Japanese or US Windows keyboard numbers them; letters follow the layout
// (keycode) as Windows letter keys do. The keypad reads as digits with Num Lock on and as
// the navigation keys it is labelled with otherwise, as on Windows.
#include "platform/sdl_internal.h"

namespace {

struct KeyPair {
    SDL_Scancode scancode;
    uint8_t vk;
};

// clang-format off
constexpr KeyPair KEYS[] = {
    {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_CLEAR, 12}, {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_RETURN2, 13}, {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_CAPSLOCK, 20}, {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_PAGEUP, 33}, {SDL_SCANCODE_PAGEDOWN, 34}, {SDL_SCANCODE_END, 35}, {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37}, {SDL_SCANCODE_UP, 38}, {SDL_SCANCODE_RIGHT, 39}, {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_SELECT, 41}, {SDL_SCANCODE_EXECUTE, 43}, {SDL_SCANCODE_PRINTSCREEN, 44},
    {SDL_SCANCODE_INSERT, 45}, {SDL_SCANCODE_DELETE, 46}, {SDL_SCANCODE_HELP, 47},
    {SDL_SCANCODE_LGUI, 91}, {SDL_SCANCODE_RGUI, 92}, {SDL_SCANCODE_APPLICATION, 93}, {SDL_SCANCODE_SLEEP, 95},
    {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107}, {SDL_SCANCODE_KP_COMMA, 108},
    {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_KP_EQUALS, 146},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_LSHIFT, 160}, {SDL_SCANCODE_RSHIFT, 161}, {SDL_SCANCODE_LCTRL, 162}, {SDL_SCANCODE_RCTRL, 163},
    {SDL_SCANCODE_LALT, 164}, {SDL_SCANCODE_RALT, 165},
    {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187}, {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_MINUS, 189}, {SDL_SCANCODE_PERIOD, 190}, {SDL_SCANCODE_SLASH, 191}, {SDL_SCANCODE_GRAVE, 192},
    {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220}, {SDL_SCANCODE_NONUSHASH, 220},
    {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_NONUSBACKSLASH, 226},
    // Japanese keys: "ろ" (\ _) reads as the key beside the left Shift, "¥" as the backslash key.
    {SDL_SCANCODE_INTERNATIONAL1, 226}, {SDL_SCANCODE_INTERNATIONAL3, 220},
    {SDL_SCANCODE_INTERNATIONAL2, 242}, {SDL_SCANCODE_INTERNATIONAL4, 28}, {SDL_SCANCODE_INTERNATIONAL5, 29},
    {SDL_SCANCODE_LANG1, 21}, {SDL_SCANCODE_LANG2, 25}, {SDL_SCANCODE_LANG5, 244},
    {SDL_SCANCODE_AUDIONEXT, 176}, {SDL_SCANCODE_AUDIOPREV, 177}, {SDL_SCANCODE_AUDIOSTOP, 178},
    {SDL_SCANCODE_AUDIOPLAY, 179}, {SDL_SCANCODE_MUTE, 173}, {SDL_SCANCODE_VOLUMEDOWN, 174},
    {SDL_SCANCODE_VOLUMEUP, 175},
};
// clang-format on

// Keypad digits and point: the digit's code with Num Lock on, else the key it doubles as.
struct KeypadPair {
    SDL_Scancode scancode;
    uint8_t numLockOn;
    uint8_t numLockOff;
};

// clang-format off
constexpr KeypadPair KEYPAD[] = {
    {SDL_SCANCODE_KP_0, 96, 45},  {SDL_SCANCODE_KP_1, 97, 35},      {SDL_SCANCODE_KP_2, 98, 40},
    {SDL_SCANCODE_KP_3, 99, 34},  {SDL_SCANCODE_KP_4, 100, 37},     {SDL_SCANCODE_KP_5, 101, 12},
    {SDL_SCANCODE_KP_6, 102, 39}, {SDL_SCANCODE_KP_7, 103, 36},     {SDL_SCANCODE_KP_8, 104, 38},
    {SDL_SCANCODE_KP_9, 105, 33}, {SDL_SCANCODE_KP_PERIOD, 110, 46},
};
// clang-format on

struct Tables {
    uint8_t plain[SDL_NUM_SCANCODES] = {};
    uint8_t keypadOn[SDL_NUM_SCANCODES] = {};
    uint8_t keypadOff[SDL_NUM_SCANCODES] = {};
    constexpr Tables()
    {
        for (const KeyPair& k : KEYS) plain[k.scancode] = k.vk;
        for (const KeypadPair& k : KEYPAD) {
            keypadOn[k.scancode] = k.numLockOn;
            keypadOff[k.scancode] = k.numLockOff;
        }
        for (int i = 0; i < 26; ++i) plain[SDL_SCANCODE_A + i] = static_cast<uint8_t>('A' + i);
        // SDL numbers the digit row 1..9, 0.
        for (int i = 0; i < 9; ++i) plain[SDL_SCANCODE_1 + i] = static_cast<uint8_t>('1' + i);
        plain[SDL_SCANCODE_0] = '0';
        for (int i = 0; i < 12; ++i) plain[SDL_SCANCODE_F1 + i] = static_cast<uint8_t>(112 + i);
        for (int i = 0; i < 12; ++i) plain[SDL_SCANCODE_F13 + i] = static_cast<uint8_t>(124 + i);
    }
};

constexpr Tables TABLES;

} // namespace

int PlatVirtualKey(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod)
{
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    if (TABLES.keypadOn[scancode])
        return (mod & KMOD_NUM) ? TABLES.keypadOn[scancode] : TABLES.keypadOff[scancode];
    // A key that types a letter in the user's layout (AZERTY, Dvorak) gives that letter.
    if (sym >= 'a' && sym <= 'z') return static_cast<int>(sym - 'a' + 'A');
    return TABLES.plain[scancode];
}
