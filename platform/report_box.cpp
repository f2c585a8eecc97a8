// The report box (see report_box.h), drawn in software on its own SDL window like the
// message boxes. Its size is the error dialog's own: 198 x 185 dialog units, the field at
// (4, 4) of 189 x 151, the buttons 50 x 16 at the bottom right, a dialog unit being two
// pixels at the UI font's 16-pixel cell. Positions in the text are byte offsets into the
// text without its CRs, always at the start of a UTF-8 character.
#include "platform/report_box.h"

#include "platform/box_window.h"
#include "platform/glyph_font.h"
#include "platform/glyph_surface.h"
#include "platform/sdl_internal.h"

#include <SDL.h>

#include <algorithm>

namespace {

constexpr int DU = 2; // pixels per dialog unit, both ways
// In pixels the box is 396 x 370, the field 378 x 302 at (8, 8) and a button 100 x 32.
constexpr int WIDTH = 198 * DU, HEIGHT = 185 * DU;
constexpr PlatRect FIELD{4 * DU, 4 * DU, 189 * DU, 151 * DU};
// The rightmost button; Build places the others by stepping left from it.
constexpr PlatRect LAST_BUTTON{144 * DU, 162 * DU, 50 * DU, 16 * DU};
// 108 pixels a step with buttons 100 wide, which leaves a gap of 8 between neighbours.
constexpr int BUTTON_STEP = 54 * DU; // from one button's left edge to the next one's
constexpr int SCROLL_W = 17;
constexpr int PAD = 4; // between the frame and the text
constexpr int LINE = 20;
constexpr int WHEEL_LINES = 3;
constexpr int MIN_THUMB = 16;
// A press on an arrow or the track acts at once, waits the delay, then repeats at the shorter
// interval.
constexpr uint32_t REPEAT_DELAY_MS = 350, REPEAT_MS = 50;

constexpr uint32_t FACE = 0xF0F0F0, FIELD_GROUND = 0xFFFFFF, FRAME = 0x7A7A7A, FRAME_FOCUSED = 0x0078D7;
constexpr uint32_t SELECTION = 0x0078D7, INK = 0x000000, SELECTED_INK = 0xFFFFFF;
constexpr uint32_t TRACK = 0xF0F0F0, THUMB = 0xCDCDCD, THUMB_HOT = 0xA6A6A6, ARROW = 0x606060,
                   ARROW_OFF = 0xBFBFBF;

// Right and bottom edges are outside, so rectangles that touch share no pixel and an empty one
// contains no point.
bool Inside(const PlatRect& r, int x, int y)
{
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Null gives an empty string. With the CRs gone, the wrapped lines, the selection and the copied
// text count the same bytes.
std::string WithoutCr(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p)
        if (*p != '\r') out += *p;
    return out;
}

// The wrapped text and where everything goes.
struct Model {
    // The text that `lines`, the anchor and the caret index into. The strings in layout.lines have
    // been through Plat_UiShown, so offsets must not be applied to them.
    std::string text;
    std::vector<PlatUiLine> lines;
    PlatReportLayout layout;
};

// Works out the whole geometry once, before any window exists, so Plat_LayoutReportBox and
// ReportRun get the same result for the same box and font.
Model Build(PlatGlyphFont* font, const PlatBox& box)
{
    Model m;
    PlatReportLayout& l = m.layout;
    l.width = WIDTH;
    l.height = HEIGHT;
    l.field = FIELD;
    // The field without its one-pixel frame: 376 x 300 at (9, 9).
    const PlatRect inner{FIELD.x + 1, FIELD.y + 1, FIELD.width - 2, FIELD.height - 2};
    l.scrollBar = PlatRect{inner.x + inner.width - SCROLL_W, inner.y, SCROLL_W, inner.height};
    l.textX = inner.x + PAD;
    l.textY = inner.y + PAD;
    l.lineHeight = LINE;
    // Whole lines only: (300 - 8) / 20 gives 14, and the 12 pixels left over stay blank at the
    // bottom.
    l.visibleLines = (inner.height - 2 * PAD) / LINE;
    m.text = WithoutCr(box.text);
    // The scroll bar's width is taken off even when the text fits, so wrapping does not depend on
    // the number of lines it produces. Lines get 376 - 17 - 8 = 351 pixels.
    m.lines = Plat_WrapUiText(font, m.text, inner.width - SCROLL_W - 2 * PAD);
    for (const PlatUiLine& line : m.lines)
        l.lines.push_back(Plat_UiShown(m.text.substr(line.begin, line.end - line.begin)));
    // The row is filled so that the last button lands on LAST_BUTTON: three buttons start at x =
    // 72, 180 and 288.
    for (int i = 0; i < box.buttonCount; ++i)
        l.buttons.push_back(PlatRect{LAST_BUTTON.x - (box.buttonCount - 1 - i) * BUTTON_STEP, LAST_BUTTON.y,
                                     LAST_BUTTON.width, LAST_BUTTON.height});
    return m;
}

// The offset of the character after the one at `at`, found by skipping continuation bytes
// (10xxxxxx). For a two-byte character at 0 it gives 2. It steps before it tests, so `at` must be
// below the size.
size_t Utf8Next(const std::string& s, size_t at)
{
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    return at;
}

// Bytes of a multi-byte character are all 0x80 or higher and so count as word bytes; a word's ends
// therefore fall on character boundaries.
bool IsWordByte(char c)
{
    return c != ' ' && c != '\t' && c != '\n';
}

// One showing of the box. Loop takes events, Handle sorts them to the key and mouse methods, and
// those change the scroll position, selection, focus or button state and call Draw, which repaints
// everything from that state. An answer travels back as an optional: empty means the box stays up.
class ReportRun {
public:
    // The focus starts on the default button if it is enabled, else on the first enabled button.
    // With none enabled NextFocus comes round to the field again.
    ReportRun(const PlatBox& box, PlatGlyphFont* font) : box_(box), font_(font), m_(Build(font, box))
    {
        for (int i = 0; i < box.buttonCount; ++i)
            if (box.buttons[i].id == box.defaultId && !box.buttons[i].disabled) focus_ = i;
        if (focus_ == FIELD_FOCUS) focus_ = NextFocus(FIELD_FOCUS, 1);
    }

    // Empty means the window could not be opened, which a caller can tell from the -1 that a quit
    // gives. The old cursor is put back before the I-beam is freed, so the cursor in use is not
    // the one destroyed.
    std::optional<int> Run(SDL_Window* owner)
    {
        if (!window_.Open(box_.caption, WIDTH, HEIGHT, owner)) return std::nullopt;
        arrow_ = SDL_GetCursor();
        ibeam_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
        Draw();
        const int answer = Loop();
        SDL_SetCursor(arrow_);
        if (ibeam_) SDL_FreeCursor(ibeam_);
        return answer;
    }

private:
    static constexpr int FIELD_FOCUS = -1;
    // What a held mouse button keeps doing. Anything but REPEAT_NONE also makes Loop wake on a
    // timer.
    enum Repeat { REPEAT_NONE, REPEAT_LINE_UP, REPEAT_LINE_DOWN, REPEAT_PAGE_UP, REPEAT_PAGE_DOWN, REPEAT_DRAG };

    // Refers into m_, which is not changed after construction, so button indexes and line offsets
    // stay valid for the whole run.
    const PlatReportLayout& L() const { return m_.layout; }
    int LineCount() const { return static_cast<int>(m_.lines.size()); }
    // The largest value top_ may take; 0 when the text fits. 20 lines with 14 visible give 6.
    int MaxTop() const { return std::max(0, LineCount() - L().visibleLines); }

    // Offers the chosen button to the box's callback. A callback that returns true keeps the box
    // open; without one, the choice ends it.
    bool Ends(int id) const { return !box_.pressed || !box_.pressed(box_.context, id); }

    int Loop()
    {
        for (;;) {
            SDL_Event ev;
            // While something repeats, the wait is cut to 10 ms so the timer below is checked even
            // when no event comes; otherwise the thread can block until the next event.
            const bool got = repeat_ != REPEAT_NONE ? SDL_WaitEventTimeout(&ev, 10) != 0 : PlatWaitEvent(&ev);
            // Checked before the event is handled, so a stream of mouse motion cannot hold up the
            // repeat. SDL_TICKS_PASSED compares across the tick counter's wrap.
            if (repeat_ != REPEAT_NONE && SDL_TICKS_PASSED(SDL_GetTicks(), repeatAt_)) {
                RepeatStep();
                repeatAt_ = SDL_GetTicks() + REPEAT_MS;
            }
            if (!got) continue;
            if (const std::optional<int> answer = Handle(ev)) return *answer;
        }
    }

    // Returns the id that ends the box, -1 for a quit, or empty to go on. Window events are
    // settled first; only EVENT_INPUT reaches the second switch.
    std::optional<int> Handle(const SDL_Event& ev)
    {
        const uint32_t self = window_.Id();
        switch (window_.Sort(ev)) {
        case PlatBoxWindow::EVENT_QUIT: return -1;
        case PlatBoxWindow::EVENT_CLOSE:
            // A negative cancelId means the box has no cancel answer, and closing the window is
            // then ignored.
            if (box_.cancelId >= 0) return box_.cancelId;
            return std::nullopt;
        case PlatBoxWindow::EVENT_LEAVE: SetHot(-1); return std::nullopt;
        case PlatBoxWindow::EVENT_EXPOSED: Draw(); return std::nullopt;
        case PlatBoxWindow::EVENT_NONE: return std::nullopt;
        case PlatBoxWindow::EVENT_INPUT: break;
        }
        switch (ev.type) {
        case SDL_KEYDOWN:
            if (const std::optional<int> id = Key(ev.key.keysym, ev.key.repeat != 0); id && Ends(*id)) return *id;
            break;
        case SDL_MOUSEWHEEL:
            // SDL counts a wheel turn away from the user as positive, which has to lower top_.
            if (ev.wheel.windowID == self) ScrollTo(top_ - WHEEL_LINES * ev.wheel.y);
            break;
        case SDL_MOUSEMOTION:
            if (ev.motion.windowID == self) Motion(ev.motion.x, ev.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (ev.button.windowID == self && ev.button.button == SDL_BUTTON_LEFT)
                Press(ev.button.x, ev.button.y, ev.button.clicks);
            break;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.windowID == self && ev.button.button == SDL_BUTTON_LEFT) {
                // Letting go ends every kind of hold at once: repeat, selection and thumb.
                repeat_ = REPEAT_NONE;
                selecting_ = false;
                thumbGrab_ = -1;
                const int was = pressed_;
                pressed_ = -1;
                // A button answers only when the release is on the same button as the press, so
                // sliding off it before letting go cancels the click.
                if (was >= 0 && ButtonAt(ev.button.x, ev.button.y) == was && Ends(box_.buttons[was].id))
                    return box_.buttons[was].id;
                Draw();
            }
            break;
        default: break;
        }
        return std::nullopt;
    }

    // ---- Keys.

    // A held key repeats into the box only to move or scroll: a Return still down from the
    // game must not answer a box that has just come up.
    std::optional<int> Key(const SDL_Keysym& key, bool repeat)
    {
        const bool ctrl = (key.mod & KMOD_CTRL) != 0, alt = (key.mod & KMOD_ALT) != 0;
        const bool field = focus_ == FIELD_FOCUS;
        // The Ctrl shortcuts come before the focus is looked at, so copying and selecting work
        // while a button has the focus.
        if (ctrl && (key.sym == SDLK_c || key.sym == SDLK_INSERT)) {
            Copy();
            return std::nullopt;
        }
        if (ctrl && key.sym == SDLK_a) {
            SelectAll();
            return std::nullopt;
        }
        switch (key.sym) {
        case SDLK_TAB: SetFocus(NextFocus(focus_, (key.mod & KMOD_SHIFT) ? -1 : 1)); return std::nullopt;
        case SDLK_UP:
        case SDLK_LEFT:
        case SDLK_DOWN:
        case SDLK_RIGHT: {
            const int step = key.sym == SDLK_UP || key.sym == SDLK_LEFT ? -1 : 1;
            // Arrows scroll when the field has the focus and otherwise move among the buttons.
            if (field)
                ScrollTo(top_ + step);
            else
                SetFocus(NextButton(focus_, step));
            return std::nullopt;
        }
        case SDLK_PAGEUP: ScrollTo(top_ - L().visibleLines); return std::nullopt;
        case SDLK_PAGEDOWN: ScrollTo(top_ + L().visibleLines); return std::nullopt;
        case SDLK_HOME:
            if (field || ctrl) ScrollTo(0);
            return std::nullopt;
        case SDLK_END:
            if (field || ctrl) ScrollTo(MaxTop());
            return std::nullopt;
        default: break;
        }
        // Everything above may repeat with a held key; everything below can answer the box and
        // needs a fresh press.
        if (repeat) return std::nullopt;
        switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: {
            // Return in the field stands for the default button. IndexOf gives -1 when no button
            // has that id, and the key then does nothing.
            const int at = field ? IndexOf(box_.defaultId) : focus_;
            if (at >= 0 && !box_.buttons[at].disabled) return box_.buttons[at].id;
            return std::nullopt;
        }
        case SDLK_SPACE:
            if (!field) return box_.buttons[focus_].id;
            return std::nullopt;
        case SDLK_ESCAPE:
            if (box_.cancelId >= 0) return box_.cancelId;
            return std::nullopt;
        default: break;
        }
        // A button's letter: with Alt anywhere, alone where the field does not take it.
        if (!alt && (field || ctrl)) return std::nullopt;
        for (int i = 0; i < box_.buttonCount; ++i) {
            if (box_.buttons[i].disabled) continue;
            char mnemonic;
            Plat_UiCaption(box_.buttons[i].label ? box_.buttons[i].label : "", &mnemonic);
            // SDL's key codes for letters are the lower-case characters, so the mnemonic must be
            // in that form to match. The cast through unsigned char keeps a high byte from turning
            // negative.
            if (mnemonic && key.sym == static_cast<SDL_Keycode>(static_cast<unsigned char>(mnemonic)))
                return box_.buttons[i].id;
        }
        return std::nullopt;
    }

    int IndexOf(int id) const
    {
        for (int i = 0; i < box_.buttonCount; ++i)
            if (box_.buttons[i].id == id) return i;
        return -1;
    }

    // The next place of the focus in the tab order (the field, then the enabled buttons).
    int NextFocus(int from, int step) const
    {
        const int places = box_.buttonCount + 1;
        int at = from + 1; // the field is place 0
        for (int n = 0; n < places; ++n) {
            // Adding `places` keeps the remainder from going negative. With two buttons, stepping
            // back from the field gives (0 - 1 + 3) % 3 = 2, which is button 1.
            at = (at + step + places) % places;
            if (at == 0 || !box_.buttons[at - 1].disabled) return at - 1;
        }
        return from;
    }
    // The next enabled button, the arrows' way among them.
    int NextButton(int from, int step) const
    {
        const int count = box_.buttonCount;
        // Without this the remainder below would divide by zero.
        if (count == 0) return from;
        int at = from;
        for (int n = 0; n < count; ++n) {
            at = (at + step + count) % count;
            if (!box_.buttons[at].disabled) return at;
        }
        return from;
    }

    void SetFocus(int to)
    {
        // Tabbing into the field selects its whole text, as a dialog's edit field does.
        if (to == FIELD_FOCUS && focus_ != FIELD_FOCUS) SelectAll();
        focus_ = to;
        Draw();
    }

    // ---- The text and its selection.

    void SelectAll()
    {
        // Anchor at the start and caret at the end, so a later Shift+click keeps the start and
        // moves the end.
        anchor_ = 0;
        caret_ = m_.text.size();
        Draw();
    }

    void Copy() const
    {
        const size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
        // An empty selection leaves the clipboard as it is.
        if (a == b) return;
        // A failed copy is let go, and SDL's error text is cleared so that later code does not
        // read it as its own.
        if (SDL_SetClipboardText(m_.text.substr(a, b - a).c_str()) != 0) SDL_ClearError();
    }

    // Drawing to a null surface only measures. The range is first turned into its shown form, so
    // the width matches what DrawText paints.
    int TextWidth(size_t begin, size_t end) const
    {
        return Plat_DrawUiText(font_, nullptr, Plat_UiShown(m_.text.substr(begin, end - begin)), 0, 0, 0);
    }

    // The line under the height y (clamped to the text), and the position nearest to x on it.
    size_t PositionAt(int x, int y) const
    {
        if (m_.lines.empty()) return 0;
        int row = top_ + (y - L().textY) / LINE;
        // Integer division rounds toward zero, so a point 5 pixels above the text would count as
        // row top_. Setting the row to top_ - 1 lets an upward drag reach the line before.
        if (y < L().textY) row = top_ - 1;
        row = std::clamp(row, 0, LineCount() - 1);
        const PlatUiLine& line = m_.lines[static_cast<size_t>(row)];
        size_t best = line.begin;
        int bestDistance = std::abs(x - L().textX);
        // Tries each character boundary of the line, measuring from the line's start. With two
        // glyphs 8 pixels wide and x 5 pixels in, the distances are 5, 3 and 11, so the position
        // after the first glyph wins. A tie keeps the earlier one.
        for (size_t at = line.begin; at < line.end;) {
            at = std::min(Utf8Next(m_.text, at), line.end);
            const int distance = std::abs(x - (L().textX + TextWidth(line.begin, at)));
            if (distance < bestDistance) {
                best = at;
                bestDistance = distance;
            }
        }
        return best;
    }

    // Grows both ways from a position between two characters. It works on the whole text, so a
    // word broken over two lines is taken entire; with blanks on both sides the selection is
    // empty.
    void SelectWordAt(size_t at)
    {
        size_t a = at, b = at;
        while (a > 0 && IsWordByte(m_.text[a - 1])) --a;
        while (b < m_.text.size() && IsWordByte(m_.text[b])) ++b;
        anchor_ = a;
        caret_ = b;
    }

    // ---- Scrolling.

    void ScrollTo(int top)
    {
        // Callers pass unchecked targets and rely on this clamp, which keeps top_ between 0 and
        // MaxTop.
        top = std::clamp(top, 0, MaxTop());
        if (top == top_) return;
        top_ = top;
        Draw();
    }

    struct ScrollParts {
        PlatRect up, down, track, thumb; // the thumb is empty when the text fits
    };
    // Worked out afresh from top_ at each call, so the thumb that is drawn and the one that is hit
    // agree. The two arrows are squares of the bar's width, 17 pixels, which leaves a track of
    // 266.
    ScrollParts Parts() const
    {
        const PlatRect& s = L().scrollBar;
        ScrollParts p;
        p.up = PlatRect{s.x, s.y, s.width, s.width};
        p.down = PlatRect{s.x, s.y + s.height - s.width, s.width, s.width};
        p.track = PlatRect{s.x, s.y + s.width, s.width, s.height - 2 * s.width};
        if (MaxTop() > 0) {
            // The thumb's share of the track is the share of lines visible: 28 lines give 266 * 14
            // / 28 = 133. For 400 lines that would be 9, so MIN_THUMB applies.
            const int length = std::max(MIN_THUMB, p.track.height * L().visibleLines / LineCount());
            // Scales over the track left free by the thumb, so it touches the bottom exactly at
            // MaxTop. In the 28-line case top_ = 7 puts it at 133 * 7 / 14 = 66.
            const int at = (p.track.height - length) * top_ / MaxTop();
            p.thumb = PlatRect{s.x, p.track.y + at, s.width, length};
        }
        return p;
    }

    void RepeatStep()
    {
        const ScrollParts p = Parts();
        switch (repeat_) {
        case REPEAT_LINE_UP: ScrollTo(top_ - 1); break;
        case REPEAT_LINE_DOWN: ScrollTo(top_ + 1); break;
        // The track scrolls a page at a time until the thumb reaches the pointer.
        case REPEAT_PAGE_UP:
            if (repeatY_ < p.thumb.y) ScrollTo(top_ - L().visibleLines);
            break;
        case REPEAT_PAGE_DOWN:
            if (repeatY_ >= p.thumb.y + p.thumb.height) ScrollTo(top_ + L().visibleLines);
            break;
        case REPEAT_DRAG: {
            // A selection dragged past the field's top or bottom scrolls the text under it.
            const int bottom = L().textY + L().visibleLines * LINE;
            if (repeatY_ < L().textY) ScrollTo(top_ - 1);
            if (repeatY_ >= bottom) ScrollTo(top_ + 1);
            // Runs after the scroll, since PositionAt counts from the new top_. The clamp limits
            // the caret to one line above the view or the last visible line, however far away the
            // pointer is.
            caret_ = PositionAt(repeatX_, std::clamp(repeatY_, L().textY - 1, bottom - 1));
            Draw();
            break;
        }
        default: break;
        }
    }

    // The pointer is stored before the first step because RepeatStep reads it. A drag goes on at
    // the short interval at once; the others wait out the longer delay first.
    void StartRepeat(Repeat what, int x, int y)
    {
        repeat_ = what;
        repeatX_ = x;
        repeatY_ = y;
        RepeatStep();
        repeatAt_ = SDL_GetTicks() + (what == REPEAT_DRAG ? REPEAT_MS : REPEAT_DELAY_MS);
    }

    // ---- The mouse.

    bool OverText(int x, int y) const
    {
        const PlatRect& f = L().field;
        return Inside(f, x, y) && !Inside(L().scrollBar, x, y);
    }

    int ButtonAt(int x, int y) const
    {
        for (size_t i = 0; i < L().buttons.size(); ++i)
            if (Inside(L().buttons[i], x, y)) return box_.buttons[i].disabled ? -1 : static_cast<int>(i);
        return -1;
    }

    void Press(int x, int y, int clicks)
    {
        const ScrollParts p = Parts();
        if (Inside(L().scrollBar, x, y)) {
            if (Inside(p.up, x, y))
                StartRepeat(REPEAT_LINE_UP, x, y);
            else if (Inside(p.down, x, y))
                StartRepeat(REPEAT_LINE_DOWN, x, y);
            else if (p.thumb.height > 0 && Inside(p.thumb, x, y))
                thumbGrab_ = y - p.thumb.y;
            else if (p.thumb.height > 0)
                StartRepeat(y < p.thumb.y ? REPEAT_PAGE_UP : REPEAT_PAGE_DOWN, x, y);
            Draw();
            return;
        }
        if (OverText(x, y)) {
            focus_ = FIELD_FOCUS;
            const size_t at = PositionAt(x, y);
            // A double click selects a word and leaves selecting_ off, so moving the mouse before
            // the release does not disturb it.
            if (clicks >= 2) {
                SelectWordAt(at);
            } else {
                // With Shift held the old anchor stays, and the click extends the selection to the
                // new position.
                if (!(SDL_GetModState() & KMOD_SHIFT)) anchor_ = at;
                caret_ = at;
                selecting_ = true;
            }
            Draw();
            return;
        }
        pressed_ = ButtonAt(x, y);
        if (pressed_ >= 0) focus_ = pressed_;
        Draw();
    }

    void Motion(int x, int y)
    {
        // Without an I-beam cursor the arrow serves everywhere.
        SDL_SetCursor(OverText(x, y) && ibeam_ ? ibeam_ : arrow_);
        if (selecting_) {
            const int bottom = L().textY + L().visibleLines * LINE;
            if (y < L().textY || y >= bottom) {
                // Outside the text the timer does the scrolling and this only records the pointer,
                // so the speed does not depend on how often motion events come.
                if (repeat_ != REPEAT_DRAG) StartRepeat(REPEAT_DRAG, x, y);
                repeatX_ = x;
                repeatY_ = y;
            } else {
                repeat_ = REPEAT_NONE;
                caret_ = PositionAt(x, y);
                Draw();
            }
            return;
        }
        if (thumbGrab_ >= 0) {
            const ScrollParts p = Parts();
            const int room = p.track.height - p.thumb.height;
            if (room > 0) ScrollTo(((y - thumbGrab_ - p.track.y) * MaxTop() + room / 2) / room);
            return;
        }
        // A held page scroll follows the pointer, as RepeatStep stops paging where the thumb meets
        // this height.
        if (repeat_ == REPEAT_PAGE_UP || repeat_ == REPEAT_PAGE_DOWN) repeatY_ = y;
        SetHot(ButtonAt(x, y), Inside(Parts().thumb, x, y));
    }

    void SetHot(int button, bool thumb = false)
    {
        // Motion events come in numbers; redrawing only on a change spares a full repaint for
        // each.
        if (button == hot_ && thumb == thumbHot_) return;
        hot_ = button;
        thumbHot_ = thumb;
        Draw();
    }

    // ---- Drawing.

    void DrawArrow(SDL_Surface* s, const PlatRect& r, bool up, uint32_t rgb) const
    {
        // A triangle four rows high, pointing up or down.
        const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
        for (int row = 0; row < 4; ++row) {
            // Half widths run 0, 1, 2, 3 for an arrow pointing up and the reverse for down, so the
            // rows are 1, 3, 5 and 7 pixels wide.
            const int half = up ? row : 3 - row;
            Plat_UiFill(s, cx - half, cy - 2 + row, 2 * half + 1, 1, rgb);
        }
    }

    void DrawScrollBar(SDL_Surface* s) const
    {
        const ScrollParts p = Parts();
        const bool live = MaxTop() > 0;
        Plat_UiFill(s, L().scrollBar.x, L().scrollBar.y, L().scrollBar.width, L().scrollBar.height, TRACK);
        // An arrow is greyed when the text cannot move its way.
        DrawArrow(s, p.up, true, live && top_ > 0 ? ARROW : ARROW_OFF);
        DrawArrow(s, p.down, false, live && top_ < MaxTop() ? ARROW : ARROW_OFF);
        if (live)
            Plat_UiFill(s, p.thumb.x + 2, p.thumb.y, p.thumb.width - 4, p.thumb.height,
                        thumbHot_ || thumbGrab_ >= 0 ? THUMB_HOT : THUMB);
    }

    void DrawText(SDL_Surface* s) const
    {
        const size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
        // The glyph cell sits in the middle of its line.
        const int lead = (LINE - PLAT_UI_FONT_SIZE) / 2;
        const int last = std::min(LineCount(), top_ + L().visibleLines);
        for (int row = top_; row < last; ++row) {
            const PlatUiLine& line = m_.lines[static_cast<size_t>(row)];
            const int y = L().textY + (row - top_) * LINE;
            // The whole line goes down in plain ink first; the selected part is then covered and
            // drawn again in its own colours.
            Plat_DrawUiText(font_, s, L().lines[static_cast<size_t>(row)], L().textX, y + lead, INK);
            const size_t from = std::max(a, line.begin), to = std::min(b, line.end);
            // A selection that runs on past the line's end shows a little beyond it.
            const bool runsOn = b > line.end && a <= line.end;
            // from > to means the selection misses this line. An empty line inside a selection has
            // from == to but runs on, so it still gets a mark PAD pixels wide.
            if (from > to || (from == to && !runsOn)) continue;
            const int x0 = L().textX + TextWidth(line.begin, from);
            const int x1 = L().textX + TextWidth(line.begin, to) + (runsOn ? PAD : 0);
            Plat_UiFill(s, x0, y, x1 - x0, LINE, SELECTION);
            Plat_DrawUiText(font_, s, Plat_UiShown(m_.text.substr(from, to - from)), x0, y + lead, SELECTED_INK);
        }
    }

    // Repaints everything, back to front. The surface is fetched each time because SDL may replace
    // a window's surface, and a missing window or surface just skips the painting.
    void Draw()
    {
        SDL_Surface* s = window_.Window() ? SDL_GetWindowSurface(window_.Window()) : nullptr;
        if (!s) return;
        const PlatRect& f = L().field;
        Plat_UiFill(s, 0, 0, WIDTH, HEIGHT, FACE);
        Plat_UiFill(s, f.x, f.y, f.width, f.height, focus_ == FIELD_FOCUS ? FRAME_FOCUSED : FRAME);
        Plat_UiFill(s, f.x + 1, f.y + 1, f.width - 2, f.height - 2, FIELD_GROUND);
        DrawText(s);
        DrawScrollBar(s);
        for (size_t i = 0; i < L().buttons.size(); ++i) {
            const PlatRect& r = L().buttons[i];
            Plat_UiDrawButton(font_, s, r.x, r.y, r.width, r.height, box_.buttons[i].label ? box_.buttons[i].label : "",
                              Plat_UiButtonLook(static_cast<int>(i), box_.buttons[i].disabled, focus_, hot_, pressed_));
        }
        SDL_UpdateWindowSurface(window_.Window());
    }

    // Held by reference, so the caller's box with its labels and callback must outlive the run.
    const PlatBox& box_;
    PlatGlyphFont* font_;
    Model m_;
    PlatBoxWindow window_;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* ibeam_ = nullptr;
    int top_ = 0; // the first line shown
    // Byte offsets into m_.text: the fixed end of the selection and the moving one. Either may be
    // the larger, so users take the min and max; equal means nothing is selected.
    size_t anchor_ = 0, caret_ = 0;
    int focus_ = FIELD_FOCUS; // the field, or a button that is never disabled
    // The button under the pointer, and below it the one held down, as indexes into the box's
    // buttons; -1 for none.
    int hot_ = -1;
    bool thumbHot_ = false;
    int pressed_ = -1;
    bool selecting_ = false;
    int thumbGrab_ = -1; // where the thumb was taken, from its top; -1 when it is not held
    Repeat repeat_ = REPEAT_NONE;
    // The SDL tick of the next repeat; it has a meaning only while repeat_ is not REPEAT_NONE.
    uint32_t repeatAt_ = 0;
    int repeatX_ = 0, repeatY_ = 0;
};

} // namespace

// Opens and closes a UI font of its own, since wrapping needs glyph widths; no window is made. The
// layout is empty when the font cannot be opened.
PlatReportLayout Plat_LayoutReportBox(const PlatBox& box)
{
    PlatGlyphFont* font = Plat_OpenUiFont();
    if (!font) return PlatReportLayout{};
    PlatReportLayout layout = Build(font, box).layout;
    Plat_CloseGlyphFont(font);
    return layout;
}

// Blocks until the box is answered. The font is borrowed: it must stay open for the call and is
// not closed here.
std::optional<int> Plat_RunReportBox(const PlatBox& box, PlatGlyphFont* font, SDL_Window* owner)
{
    ReportRun run(box, font);
    return run.Run(owner);
}
