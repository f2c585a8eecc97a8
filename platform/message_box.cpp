// Message boxes drawn by the engine (see message_box.h): one SDL window of our own painted in
// software, text through the glyph rasteriser, run modally on the main thread. From another
// thread the box is handed over and the caller waits. Before the video has started (a
// start-up failure) the box brings up SDL's video for itself and shuts it down afterwards.
//
// Text wraps as Plat_WrapUiText does.
#include "platform/message_box.h"

#include "platform/box_window.h"
#include "platform/console.h"
#include "platform/glyph_font.h"
#include "platform/glyph_surface.h"
#include "platform/report_box.h"
#include "platform/sdl_internal.h"
#include "platform/video.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Pixels of the box: the desktop's light theme, at the UI font's 16-pixel cell.
constexpr int PAD = 20;          // around the icon and text
constexpr int ICON = 32;         // icon square
constexpr int ICON_GAP = 12;     // icon to text
constexpr int LINE = 20;         // text line pitch
constexpr int TEXT_MAX = 480;    // wrap width
constexpr int MIN_WIDTH = 200;   // the narrowest box
constexpr int CAPTION_ROOM = 96; // beside the caption: the title bar's own buttons
constexpr int BAND_PAD = 11;     // above and below the buttons
constexpr int BAND_SIDE = 12;    // right of the last button
constexpr int BUTTON_H = 26;
constexpr int BUTTON_MIN_W = 84;
constexpr int BUTTON_TEXT_PAD = 24;
constexpr int BUTTON_GAP = 8;
constexpr uint32_t TEXT_AREA = 0xFFFFFF;
constexpr uint32_t BAND = 0xF0F0F0;

bool IsHeadlessDriver(const char* name)
{
    return name && (strcasecmp(name, "dummy") == 0 || strcasecmp(name, "offscreen") == 0);
}

bool EnvSet(const char* name)
{
    const char* v = std::getenv(name);
    return v && v[0];
}

bool BoxesToStderr()
{
    const char* v = std::getenv("QUORVA_BOXES");
    return v && strcasecmp(v, "stderr") == 0;
}

// The box's text as wrapped, each line as drawn.
std::vector<std::string> Wrap(PlatGlyphFont* font, const std::string& text, int maxWidth)
{
    std::string plain;
    for (char c : text)
        if (c != '\r') plain += c;
    std::vector<std::string> out;
    for (const PlatUiLine& line : Plat_WrapUiText(font, plain, maxWidth))
        out.push_back(Plat_UiShown(plain.substr(line.begin, line.end - line.begin)));
    return out;
}

PlatBoxLayout Layout(PlatGlyphFont* font, const PlatBox& box)
{
    PlatBoxLayout l;
    l.lineHeight = LINE;
    l.lines = Wrap(font, box.text ? box.text : "", TEXT_MAX);
    int textWidth = 0;
    for (const std::string& line : l.lines)
        textWidth = std::max(textWidth, Plat_DrawUiText(font, nullptr, line, 0, 0, 0));
    const int textHeight = LINE * static_cast<int>(l.lines.size());
    const bool icon = box.icon != PLAT_BOX_ICON_NONE;
    if (icon) l.icon = PlatRect{PAD, PAD, ICON, ICON};
    l.textX = PAD + (icon ? ICON + ICON_GAP : 0);
    // A short text stands beside the middle of the icon.
    l.textY = PAD + (icon && textHeight < ICON ? (ICON - textHeight) / 2 : 0);
    l.bandTop = PAD + std::max(textHeight, icon ? ICON : 0) + PAD;

    std::vector<int> widths;
    int row = 0;
    for (int i = 0; i < box.buttonCount; ++i) {
        const std::string shown = Plat_UiCaption(box.buttons[i].label ? box.buttons[i].label : "", nullptr);
        widths.push_back(
            std::max(BUTTON_MIN_W, Plat_DrawUiText(font, nullptr, shown, 0, 0, 0) + BUTTON_TEXT_PAD));
        row += widths.back() + (i > 0 ? BUTTON_GAP : 0);
    }
    const int caption =
        Plat_DrawUiText(font, nullptr, box.caption ? box.caption : "", 0, 0, 0) + CAPTION_ROOM;
    l.width = std::max({MIN_WIDTH, l.textX + textWidth + PAD, row + 2 * BAND_SIDE,
                        std::min(caption, TEXT_MAX + 2 * PAD + ICON + ICON_GAP)});
    l.height = l.bandTop + BAND_PAD + BUTTON_H + BAND_PAD;
    int x = l.width - BAND_SIDE - row;
    for (int w : widths) {
        l.buttons.push_back(PlatRect{x, l.bandTop + BAND_PAD, w, BUTTON_H});
        x += w + BUTTON_GAP;
    }
    return l;
}

// The icon: a disc or a triangle with its sign, in the desktop's colours.
void DrawIcon(SDL_Surface* s, PlatGlyphFont* bold, int icon, const PlatRect& r)
{
    const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    const float radius = r.width / 2.0f;
    const char* sign = "i";
    uint32_t ground = 0x0078D7, ink = 0xFFFFFF;
    switch (icon) {
    case PLAT_BOX_ICON_QUESTION: sign = "?"; break;
    case PLAT_BOX_ICON_ERROR:
        sign = reinterpret_cast<const char*>(u8"\u00D7");
        ground = 0xE81123;
        break;
    case PLAT_BOX_ICON_WARNING:
        sign = "!";
        ground = 0xFFB900;
        ink = 0x000000;
        break;
    default: break;
    }
    for (int y = 0; y < r.height; ++y) {
        int half;
        if (icon == PLAT_BOX_ICON_WARNING) {
            half = y < 2 ? -1 : std::min(r.width / 2, (y - 2) * r.width / (2 * (r.height - 3)) + 1);
        } else {
            const float dy = y + 0.5f - radius;
            half = dy * dy > radius * radius
                       ? -1
                       : static_cast<int>(std::lround(std::sqrt(radius * radius - dy * dy)));
        }
        if (half > 0) Plat_UiFill(s, cx - half, r.y + y, 2 * half, 1, ground);
    }
    const int signWidth = Plat_DrawUiText(bold, nullptr, sign, 0, 0, 0);
    const int signTop =
        icon == PLAT_BOX_ICON_WARNING ? cy - PLAT_UI_FONT_SIZE / 2 + 4 : cy - PLAT_UI_FONT_SIZE / 2;
    Plat_DrawUiText(bold, s, sign, cx - signWidth / 2, signTop, ink);
}

class BoxRun {
public:
    BoxRun(const PlatBox& box, PlatGlyphFont* font, PlatGlyphFont* bold)
        : box_(box), font_(font), bold_(bold), layout_(Layout(font, box))
    {
        for (int i = 0; i < box.buttonCount; ++i)
            if (box.buttons[i].id == box.defaultId && !box.buttons[i].disabled) focus_ = i;
        if (focus_ < 0) MoveFocus(1);
    }

    // The answer, or nothing when the window could not be made.
    std::optional<int> Run(SDL_Window* owner)
    {
        if (!window_.Open(box_.caption, layout_.width, layout_.height, owner)) return std::nullopt;
        Draw();
        return Loop();
    }

private:
    // Whether a press of the button `id` ends the box: not when the box's owner did that
    // button's work and keeps it up.
    bool Ends(int id) const { return !box_.pressed || !box_.pressed(box_.context, id); }

    int Loop()
    {
        const uint32_t self = window_.Id();
        for (;;) {
            SDL_Event ev;
            if (!PlatWaitEvent(&ev)) continue;
            switch (window_.Sort(ev)) {
            case PlatBoxWindow::EVENT_QUIT: return -1;
            case PlatBoxWindow::EVENT_CLOSE:
                if (box_.cancelId >= 0) return box_.cancelId;
                continue;
            case PlatBoxWindow::EVENT_LEAVE: SetHot(-1); continue;
            case PlatBoxWindow::EVENT_EXPOSED: Draw(); continue;
            case PlatBoxWindow::EVENT_NONE: continue;
            case PlatBoxWindow::EVENT_INPUT: break;
            }
            switch (ev.type) {
            case SDL_KEYDOWN:
                if (const std::optional<int> answer = Key(ev.key.keysym, ev.key.repeat != 0); answer && Ends(*answer))
                    return *answer;
                break;
            case SDL_MOUSEMOTION:
                if (ev.motion.windowID == self) SetHot(ButtonAt(ev.motion.x, ev.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (ev.button.windowID == self && ev.button.button == SDL_BUTTON_LEFT) {
                    pressed_ = ButtonAt(ev.button.x, ev.button.y);
                    if (pressed_ >= 0) focus_ = pressed_;
                    Draw();
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.windowID == self && ev.button.button == SDL_BUTTON_LEFT) {
                    const int was = pressed_;
                    pressed_ = -1;
                    if (was >= 0 && ButtonAt(ev.button.x, ev.button.y) == was && Ends(box_.buttons[was].id))
                        return box_.buttons[was].id;
                    Draw();
                }
                break;
            default: break;
            }
        }
    }

    // A held key repeats into the box only to move the focus: a Return still down from the
    // game must not answer a box that has just come up.
    std::optional<int> Key(const SDL_Keysym& key, bool repeat)
    {
        const int count = box_.buttonCount;
        const bool moves = key.sym == SDLK_TAB || key.sym == SDLK_LEFT || key.sym == SDLK_RIGHT ||
                           key.sym == SDLK_UP || key.sym == SDLK_DOWN;
        if (repeat && !moves) return std::nullopt;
        switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
            if (focus_ >= 0 && focus_ < count) return box_.buttons[focus_].id;
            return std::nullopt;
        case SDLK_ESCAPE:
            if (box_.cancelId >= 0) return box_.cancelId;
            return std::nullopt;
        case SDLK_TAB: MoveFocus((key.mod & KMOD_SHIFT) ? -1 : 1); return std::nullopt;
        case SDLK_RIGHT:
        case SDLK_DOWN: MoveFocus(1); return std::nullopt;
        case SDLK_LEFT:
        case SDLK_UP: MoveFocus(-1); return std::nullopt;
        default:
            for (int i = 0; i < count; ++i) {
                if (box_.buttons[i].disabled) continue;
                char mnemonic;
                Plat_UiCaption(box_.buttons[i].label ? box_.buttons[i].label : "", &mnemonic);
                if (mnemonic && key.sym == static_cast<SDL_Keycode>(static_cast<unsigned char>(mnemonic)))
                    return box_.buttons[i].id;
            }
            return std::nullopt;
        }
    }

    void MoveFocus(int step)
    {
        const int count = box_.buttonCount;
        int at = focus_ < 0 ? (step > 0 ? -1 : count) : focus_;
        for (int n = 0; n < count; ++n) {
            at = (at + step + count) % count;
            if (!box_.buttons[at].disabled) {
                focus_ = at;
                break;
            }
        }
        Draw();
    }

    void SetHot(int button)
    {
        if (button == hot_) return;
        hot_ = button;
        Draw();
    }

    int ButtonAt(int x, int y) const
    {
        for (size_t i = 0; i < layout_.buttons.size(); ++i) {
            const PlatRect& r = layout_.buttons[i];
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
                return box_.buttons[i].disabled ? -1 : static_cast<int>(i);
        }
        return -1;
    }

    void Draw()
    {
        SDL_Surface* s = window_.Window() ? SDL_GetWindowSurface(window_.Window()) : nullptr;
        if (!s) return;
        Plat_UiFill(s, 0, 0, layout_.width, layout_.bandTop, TEXT_AREA);
        Plat_UiFill(s, 0, layout_.bandTop, layout_.width, layout_.height - layout_.bandTop, BAND);
        if (box_.icon != PLAT_BOX_ICON_NONE) DrawIcon(s, bold_ ? bold_ : font_, box_.icon, layout_.icon);
        // The glyph cell sits in the middle of its line.
        const int lead = (LINE - PLAT_UI_FONT_SIZE) / 2;
        for (size_t i = 0; i < layout_.lines.size(); ++i)
            Plat_DrawUiText(font_, s, layout_.lines[i], layout_.textX,
                            layout_.textY + LINE * static_cast<int>(i) + lead, 0x000000);
        for (size_t i = 0; i < layout_.buttons.size(); ++i) {
            const PlatRect& r = layout_.buttons[i];
            Plat_UiDrawButton(font_, s, r.x, r.y, r.width, r.height,
                              box_.buttons[i].label ? box_.buttons[i].label : "",
                              Plat_UiButtonLook(static_cast<int>(i), box_.buttons[i].disabled, focus_, hot_, pressed_));
        }
        SDL_UpdateWindowSurface(window_.Window());
    }

    const PlatBox& box_;
    PlatGlyphFont* font_;
    PlatGlyphFont* bold_;
    PlatBoxLayout layout_;
    PlatBoxWindow window_;
    int focus_ = -1; // never a disabled button
    int hot_ = -1;
    int pressed_ = -1;
};

// Shows the box on this (the main) thread; nothing when it cannot be shown.
std::optional<int> ShowDrawn(const PlatBox& box)
{
    PlatGlyphFont* font = Plat_OpenUiFont();
    if (!font) return std::nullopt;
    PlatGlyphFont* bold = Plat_OpenUiFont(true);
    // A start-up failure comes before the video: the box starts SDL's video for itself.
    // Closing its window then must not read as the program's quit.
    const bool ownVideo = !Plat_VideoRunning();
    std::optional<int> answer;
    if (ownVideo) PlatVideoPrepare();
    if (!ownVideo || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        if (ownVideo) PlatX11GuardErrors();
        SDL_Window* owner = ownVideo ? nullptr : g_platWindows[0].window;
        if (!ownVideo) SDL_ShowCursor(SDL_ENABLE);
        if (box.report) {
            answer = Plat_RunReportBox(box, font, owner);
        } else {
            BoxRun run(box, font, bold);
            answer = run.Run(owner);
        }
        if (ownVideo) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            PlatX11SdlVideoEnded();
        }
    } else {
        SDL_ClearError();
    }
    if (bold) Plat_CloseGlyphFont(bold);
    Plat_CloseGlyphFont(font);
    return answer;
}

} // namespace

bool Plat_DialogsHeadless()
{
    if (BoxesToStderr()) return true;
    if (Plat_VideoRunning()) return Plat_IsHeadless() != 0;
    // Before the video starts the driver the environment asks for decides; with none named
    // and no display the video would start headless.
    if (!EnvSet("SDL_VIDEODRIVER")) return !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
    return IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER"));
}

void Plat_WriteBoxToStderr(const char* caption, const char* text)
{
    Plat_WriteStandardError(std::string(caption ? caption : "") + ": " + (text ? text : "") + "\n");
}

PlatBoxLayout Plat_LayoutMessageBox(const PlatBox& box)
{
    PlatGlyphFont* font = Plat_OpenUiFont();
    if (!font) return PlatBoxLayout{};
    PlatBoxLayout layout = Layout(font, box);
    Plat_CloseGlyphFont(font);
    return layout;
}

int Plat_ShowMessageBox(const PlatBox& box)
{
    if (!Plat_DialogsHeadless() && box.buttonCount > 0) {
        std::optional<int> answer;
        if (Plat_RunOnMain([&] { answer = ShowDrawn(box); }) == 0 && answer) return *answer;
    }
    Plat_WriteBoxToStderr(box.caption, box.text);
    return box.defaultId;
}
