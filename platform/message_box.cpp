// Message boxes drawn by the engine (see message_box.h): one SDL window of our own painted in
// software, text through the glyph rasteriser, run modally on the main thread. From another
// thread the box is handed over and the caller waits. Before the video has started (a
// start-up failure) the box brings up SDL's video for itself and shuts it down afterwards.
//
// Text wraps at spaces between Western words and between any two Japanese characters, never
// before closing punctuation; a word wider than the box is cut where it must be.
#include "platform/message_box.h"

#include "platform/console.h"
#include "platform/glyph_font.h"
#include "platform/glyph_surface.h"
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

size_t Utf8Length(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Characters a line must not begin with: they stay at the end of the line before, even past
// the wrap width.
bool NoLineStart(const std::string& piece)
{
    static const std::string closing = reinterpret_cast<const char*>(
        u8",.!?:;)]}、。，．」』）】〕｝〉》！？ー…ぁぃぅぇぉっゃゅょァィゥェォッャュョ・：；");
    if (piece.empty()) return false;
    const size_t n = std::min(Utf8Length(static_cast<unsigned char>(piece[0])), piece.size());
    return closing.find(piece.substr(0, n)) != std::string::npos;
}

// A piece the wrapper keeps whole: a Western word, one space, or one other character.
struct Piece {
    std::string text;
    bool space = false;
};

std::vector<Piece> Pieces(const std::string& line)
{
    std::vector<Piece> pieces;
    std::string word;
    auto flushWord = [&] {
        if (!word.empty()) pieces.push_back({word, false});
        word.clear();
    };
    for (size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        const size_t n = std::min(Utf8Length(c), line.size() - i);
        if (c == ' ' || c == '\t') {
            flushWord();
            // A tab shows as the space it stands for.
            pieces.push_back({c == '\t' ? "    " : " ", true});
        } else if (c < 0x80) {
            word += line[i];
        } else {
            flushWord();
            pieces.push_back({line.substr(i, n), false});
        }
        i += n;
    }
    flushWord();
    return pieces;
}

std::vector<std::string> Wrap(PlatGlyphFont* font, const std::string& text, int maxWidth)
{
    auto width = [&](const std::string& s) { return Plat_DrawUiText(font, nullptr, s, 0, 0, 0); };
    std::vector<std::string> out;
    for (const std::string& paragraph : Plat_UiLines(text)) {
        std::string line;
        int lineWidth = 0;
        bool wrapped = false;
        auto endLine = [&] {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out.push_back(line);
            line.clear();
            lineWidth = 0;
            wrapped = true;
        };
        for (const Piece& piece : Pieces(paragraph)) {
            // A line the wrapper began starts at its first word, not at the space before it.
            if (piece.space && line.empty() && wrapped) continue;
            const int w = width(piece.text);
            if (lineWidth + w > maxWidth && !line.empty() && !piece.space && !NoLineStart(piece.text))
                endLine();
            if (w > maxWidth && !piece.space) {
                for (size_t i = 0; i < piece.text.size(); ++i) {
                    const std::string ch(1, piece.text[i]);
                    const int cw = width(ch);
                    if (lineWidth + cw > maxWidth && !line.empty()) endLine();
                    line += ch;
                    lineWidth += cw;
                }
                continue;
            }
            line += piece.text;
            lineWidth += w;
        }
        endLine();
    }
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
        const int display = owner ? std::max(0, SDL_GetWindowDisplayIndex(owner)) : 0;
        window_ = SDL_CreateWindow(box_.caption ? box_.caption : "", SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                   SDL_WINDOWPOS_CENTERED_DISPLAY(display), layout_.width, layout_.height,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
        if (!window_) {
            SDL_ClearError();
            return std::nullopt;
        }
        SDL_Window* focusBefore = SDL_GetKeyboardFocus();
        // Over its owner, as the owner's dialog (where the desktop knows of such a thing).
        if (owner && SDL_SetWindowModalFor(window_, owner) != 0) SDL_ClearError();
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        if (SDL_SetWindowInputFocus(window_) != 0) SDL_ClearError();
        Draw();
        const int answer = Loop();
        SDL_DestroyWindow(window_);
        // Events of the other windows go on to the engine: they were the desktop's, not input.
        for (SDL_Event& ev : kept_) SDL_PushEvent(&ev);
        // The keyboard goes back where it was, also where no window manager hands it back.
        if (focusBefore && focusBefore != window_) {
            SDL_RaiseWindow(focusBefore);
            if (SDL_SetWindowInputFocus(focusBefore) != 0) SDL_ClearError();
        }
        return answer;
    }

private:
    int Loop()
    {
        const uint32_t self = SDL_GetWindowID(window_);
        for (;;) {
            SDL_Event ev;
            if (!SDL_WaitEventTimeout(&ev, 100)) continue;
            switch (ev.type) {
            case SDL_QUIT: kept_.push_back(ev); return -1;
            case SDL_WINDOWEVENT:
                if (ev.window.windowID != self) {
                    kept_.push_back(ev);
                    break;
                }
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE && box_.cancelId >= 0) return box_.cancelId;
                if (ev.window.event == SDL_WINDOWEVENT_LEAVE) SetHot(-1);
                if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN)
                    Draw();
                break;
            case SDL_KEYDOWN:
                if (const std::optional<int> answer = Key(ev.key.keysym, ev.key.repeat != 0)) return *answer;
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
                    if (was >= 0 && ButtonAt(ev.button.x, ev.button.y) == was) return box_.buttons[was].id;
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
        SDL_Surface* s = window_ ? SDL_GetWindowSurface(window_) : nullptr;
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
            const int n = static_cast<int>(i);
            const bool under = hot_ == n;
            const int look = box_.buttons[i].disabled ? PLAT_UI_BUTTON_DISABLED
                             : pressed_ == n && under ? PLAT_UI_BUTTON_PRESSED
                             : focus_ == n            ? PLAT_UI_BUTTON_FOCUSED
                             : under && pressed_ < 0  ? PLAT_UI_BUTTON_HOT
                                                      : PLAT_UI_BUTTON_NORMAL;
            const PlatRect& r = layout_.buttons[i];
            Plat_UiDrawButton(font_, s, r.x, r.y, r.width, r.height,
                              box_.buttons[i].label ? box_.buttons[i].label : "", look);
        }
        SDL_UpdateWindowSurface(window_);
    }

    const PlatBox& box_;
    PlatGlyphFont* font_;
    PlatGlyphFont* bold_;
    PlatBoxLayout layout_;
    SDL_Window* window_ = nullptr;
    int focus_ = -1; // never a disabled button
    int hot_ = -1;
    int pressed_ = -1;
    std::vector<SDL_Event> kept_;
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
    if (ownVideo) SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (!ownVideo || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        SDL_Window* owner = ownVideo ? nullptr : g_platWindows[0].window;
        if (!ownVideo) SDL_ShowCursor(SDL_ENABLE);
        BoxRun run(box, font, bold);
        answer = run.Run(owner);
        if (ownVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
