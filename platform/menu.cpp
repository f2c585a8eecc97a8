// Engine-drawn menus (see menu.h). Headless, or when a choice was queued for it, a popup is
// answered at once and recorded; on a desktop it is a borderless popup window per open menu,
// drawn with the glyph rasteriser, run modally on the main thread. A window's menu bar is
// drawn by the window's presentation (surface.cpp) from the picture made here; a press on it,
// Alt or F10 runs it modally in the event pump, its dropdowns being popups as above.
#include "platform/menu.h"

#include "platform/glyph_font.h"
#include "platform/glyph_surface.h"
#include "platform/sdl_internal.h"
#include "platform/events.h"
#include "platform/text_codec.h"
#include "platform/video.h"

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

std::mutex s_recordLock;
std::deque<uint32_t> s_queued;
std::vector<std::string> s_shown;

} // namespace

std::string Plat_MenuText(const PlatMenuSet& set, int menu)
{
    if (menu < 0 || static_cast<size_t>(menu) >= set.size()) return "";
    std::string text;
    for (const PlatMenuItem& item : set[static_cast<size_t>(menu)].items) {
        if (!text.empty()) text += '|';
        if (item.separator) {
            text += '-';
            continue;
        }
        if (item.disabled) text += '~';
        if (item.checked) text += '*';
        text += Plat_UiCaption(item.caption, nullptr);
        if (item.submenu >= 0 && item.submenu != menu) text += '[' + Plat_MenuText(set, item.submenu) + ']';
    }
    return text;
}

void Plat_QueueMenuChoice(uint32_t id)
{
    std::lock_guard<std::mutex> g(s_recordLock);
    s_queued.push_back(id);
}

std::vector<std::string> Plat_MenusShown()
{
    std::lock_guard<std::mutex> g(s_recordLock);
    return s_shown;
}

void Plat_ResetMenuRecord()
{
    std::lock_guard<std::mutex> g(s_recordLock);
    s_queued.clear();
    s_shown.clear();
}

namespace {

constexpr int ROW_HEIGHT = 22;
constexpr int SEPARATOR_HEIGHT = 8;
constexpr int PAD_X = 24;
constexpr int BAR_HEIGHT = PLAT_UI_FONT_SIZE + 4;
constexpr int BAR_PAD_X = 8;
constexpr int BAR_SEPARATOR_WIDTH = 8;
constexpr uint32_t FACE_RGB = 0xF0F0F0;
constexpr uint32_t HOT_RGB = 0x0078D7;
constexpr uint32_t TEXT_RGB = 0x000000;
constexpr uint32_t HOT_TEXT_RGB = 0xFFFFFF;
constexpr uint32_t GREY_TEXT_RGB = 0x909090;

// One face for every menu, opened on the main thread when first needed and kept.
PlatGlyphFont* MenuFont()
{
    static PlatGlyphFont* font = Plat_OpenUiFont();
    return font;
}

// A menu loop runs on the main thread; keys it passes on must not open another one.
bool s_menuRunning = false;

// How a dropdown of the menu bar ended.
struct MenuOutcome {
    enum Kind { LEFT, CHOSEN, SWITCH, TOGGLE } kind = LEFT;
    uint32_t id = 0;      // CHOSEN
    int entry = -1;       // SWITCH: the bar entry whose dropdown opens instead
    bool byKey = false;   // SWITCH by the arrow keys: its first item is lit
    bool escaped = false; // LEFT by Escape: the bar entry stays lit for the keys
};

// The menu bar around a dropdown: where its entries lie on the desktop and which one's
// dropdown is open.
struct BarContext {
    std::vector<SDL_Rect> entries; // separators have no width
    int entry = -1;
    int EntryAt(int gx, int gy) const
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            const SDL_Rect& r = entries[i];
            if (r.w > 0 && gx >= r.x && gx < r.x + r.w && gy >= r.y && gy < r.y + r.h) return static_cast<int>(i);
        }
        return -1;
    }
};

// While a menu runs, what happens to the engine's windows goes on: uncovered windows are
// drawn again and sizes reach the engine. Focus records stay out (a menu does not make
// the program inactive), and so do keys other than releases (keys that go up while the
// menu runs must not stay down in the keyboard table).
void PassOn(const SDL_Event& ev)
{
    if (ev.type == SDL_KEYUP) {
        PlatTranslateEvent(ev);
        return;
    }
    if (ev.type != SDL_WINDOWEVENT || PlatSlotFromWindowId(ev.window.windowID) < 0) return;
    if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) return;
    PlatTranslateEvent(ev);
}

// When the keyboard comes to a window, SDL reports the modifiers already held there as
// presses right after the focus record. Alt still held from the Alt and letter that opened a
// dropdown would so read as a new Alt when the dropdown takes the keyboard, and close it.
class HeldModifiers {
public:
    // True for such a report, which the menu loops skip.
    bool Held(const SDL_Event& ev)
    {
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            afterFocus_ = true;
            return false;
        }
        if (afterFocus_ && ev.type == SDL_KEYDOWN && (ev.key.keysym.sym == SDLK_LALT || ev.key.keysym.sym == SDLK_RALT))
            return true;
        afterFocus_ = false;
        return false;
    }

private:
    bool afterFocus_ = false;
};

// The next event for a menu loop, running the calls other threads hand to the main thread
// meanwhile (a frame presented from the engine thread must not wait for the menu).
bool NextMenuEvent(SDL_Event* ev, HeldModifiers& held)
{
    Plat_ServiceMainCalls();
    return SDL_WaitEventTimeout(ev, 10) != 0 && !held.Held(*ev);
}

struct OpenMenu {
    int menu = -1;
    SDL_Window* window = nullptr;
    uint32_t id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int hot = -1; // the item under the pointer or the keys
};

class PopupRun {
public:
    PopupRun(const PlatMenuSet& set, const BarContext* bar = nullptr) : set_(set), bar_(bar), font_(MenuFont())
    {
        if (SDL_Window* focus = SDL_GetKeyboardFocus()) focusId_ = SDL_GetWindowID(focus);
    }
    ~PopupRun()
    {
        while (!open_.empty()) Close();
        // The menus took the keyboard; the window that had it gets it back (on X11 it would
        // otherwise stay with nobody once the menus are gone).
        if (SDL_Window* focus = focusId_ ? SDL_GetWindowFromID(focusId_) : nullptr) SDL_SetWindowInputFocus(focus);
    }

    MenuOutcome Run(int top, int x, int y, bool firstLit = false)
    {
        if (!Open(top, x, y)) return {};
        if (firstLit) Step(open_.back(), 1);
        for (;;) {
            SDL_Event ev;
            if (!NextMenuEvent(&ev, held_)) continue;
            switch (ev.type) {
            case SDL_QUIT: SDL_PushEvent(&ev); return {};
            case SDL_MOUSEMOTION: {
                // Found by the pointer's place on the desktop: the window SDL names for a
                // pointer event is the one it last saw the pointer enter, and a popup that
                // opens under the pointer is never entered.
                int level, y;
                if (At(&level, &y)) {
                    Hover(level, y);
                } else if (bar_) {
                    const int entry = BarEntryAtPointer();
                    if (entry >= 0 && entry != bar_->entry) return Switch(entry, false);
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN: {
                int level, y;
                if (!At(&level, &y)) {
                    // A press outside every menu leaves it; on the bar it goes to that entry
                    // (on the open one it closes the menus).
                    const int entry = bar_ ? BarEntryAtPointer() : -1;
                    if (entry >= 0) {
                        if (entry != bar_->entry) return Switch(entry, false);
                        MenuOutcome toggle;
                        toggle.kind = MenuOutcome::TOGGLE;
                        return toggle;
                    }
                    return {};
                }
                Hover(level, y);
                break;
            }
            case SDL_MOUSEBUTTONUP: {
                int level, y;
                if (!At(&level, &y)) break;
                const int item = ItemAt(open_[static_cast<size_t>(level)], y);
                if (item < 0) break;
                uint32_t chosen;
                if (Choose(level, item, &chosen)) return Chosen(chosen);
                break;
            }
            case SDL_KEYDOWN: {
                MenuOutcome out;
                if (Key(ev.key.keysym.sym, &out)) return out;
                break;
            }
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_EXPOSED && Ours(ev.window.windowID))
                    DrawAll();
                else
                    PassOn(ev);
                break;
            default: PassOn(ev); break;
            }
        }
    }

private:
    const PlatMenu& MenuOf(int menu) const { return set_[static_cast<size_t>(menu)]; }

    static MenuOutcome Chosen(uint32_t id)
    {
        MenuOutcome out;
        out.kind = MenuOutcome::CHOSEN;
        out.id = id;
        return out;
    }

    static MenuOutcome Switch(int entry, bool byKey)
    {
        MenuOutcome out;
        out.kind = MenuOutcome::SWITCH;
        out.entry = entry;
        out.byKey = byKey;
        return out;
    }

    bool Ours(uint32_t windowId) const
    {
        for (const OpenMenu& m : open_)
            if (m.id == windowId) return true;
        return false;
    }

    int BarEntryAtPointer() const
    {
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        return bar_->EntryAt(gx, gy);
    }

    // The bar entry beside the open one (skipping separators), wrapping round.
    int BarNeighbour(int dir) const
    {
        const int count = static_cast<int>(bar_->entries.size());
        int e = bar_->entry;
        for (int n = 0; n < count; ++n) {
            e = (e + dir + count) % count;
            if (bar_->entries[static_cast<size_t>(e)].w > 0) return e;
        }
        return bar_->entry;
    }

    bool Open(int menu, int x, int y)
    {
        if (menu < 0 || static_cast<size_t>(menu) >= set_.size() || !MenuOf(menu).exists) return false;
        OpenMenu m;
        m.menu = menu;
        int width = 80;
        for (const PlatMenuItem& item : MenuOf(menu).items) {
            m.height += item.separator ? SEPARATOR_HEIGHT : ROW_HEIGHT;
            if (font_ && !item.separator)
                width = std::max(width, Plat_DrawUiText(font_, nullptr, Plat_UiCaption(item.caption, nullptr), 0, 0, 0) +
                                            2 * PAD_X);
        }
        m.width = width;
        m.height = std::max(m.height, ROW_HEIGHT / 2) + 4;
        m.x = x;
        m.y = y;
        m.window = SDL_CreateWindow("", x, y, m.width, m.height,
                                    SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP);
        if (!m.window) return false;
        m.id = SDL_GetWindowID(m.window);
        SDL_RaiseWindow(m.window);
        SDL_SetWindowInputFocus(m.window);
        open_.push_back(m);
        Draw(open_.back());
        return true;
    }

    void Close()
    {
        SDL_DestroyWindow(open_.back().window);
        open_.pop_back();
    }

    // The open menu under the pointer (the innermost first) and the pointer's row in it.
    bool At(int* level, int* y) const
    {
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        for (size_t i = open_.size(); i-- > 0;) {
            const OpenMenu& m = open_[i];
            if (gx >= m.x && gx < m.x + m.width && gy >= m.y && gy < m.y + m.height) {
                *level = static_cast<int>(i);
                *y = gy - m.y;
                return true;
            }
        }
        return false;
    }

    int ItemAt(const OpenMenu& m, int y) const
    {
        int top = 2;
        const auto& items = MenuOf(m.menu).items;
        for (size_t i = 0; i < items.size(); ++i) {
            const int h = items[i].separator ? SEPARATOR_HEIGHT : ROW_HEIGHT;
            if (y >= top && y < top + h) return static_cast<int>(i);
            top += h;
        }
        return -1;
    }

    int ItemTop(const OpenMenu& m, int item) const
    {
        int top = 2;
        for (int i = 0; i < item; ++i) top += MenuOf(m.menu).items[static_cast<size_t>(i)].separator ? SEPARATOR_HEIGHT : ROW_HEIGHT;
        return top;
    }

    void Hover(int level, int y)
    {
        OpenMenu& m = open_[static_cast<size_t>(level)];
        const int item = ItemAt(m, y);
        if (item == m.hot) return;
        while (static_cast<int>(open_.size()) > level + 1) Close();
        open_[static_cast<size_t>(level)].hot = item;
        OpenSubmenu(level);
        DrawAll();
    }

    // Opens the hot item's submenu beside it, when it has one.
    void OpenSubmenu(int level)
    {
        const OpenMenu m = open_[static_cast<size_t>(level)];
        if (m.hot < 0) return;
        const PlatMenuItem& item = MenuOf(m.menu).items[static_cast<size_t>(m.hot)];
        if (item.submenu >= 0 && !item.disabled && item.submenu != m.menu) Open(item.submenu, m.x + m.width, m.y + ItemTop(m, m.hot));
    }

    // The item chosen: true with its id when it ends the menu.
    bool Choose(int level, int index, uint32_t* chosen)
    {
        const PlatMenuItem& item = MenuOf(open_[static_cast<size_t>(level)].menu).items[static_cast<size_t>(index)];
        if (item.separator || item.disabled) return false;
        if (item.submenu >= 0) {
            open_[static_cast<size_t>(level)].hot = index;
            while (static_cast<int>(open_.size()) > level + 1) Close();
            OpenSubmenu(level);
            DrawAll();
            return false;
        }
        *chosen = item.id;
        return true;
    }

    // Lights the next item in `dir` that is no separator.
    void Step(OpenMenu& m, int dir)
    {
        const auto& items = MenuOf(m.menu).items;
        const int count = static_cast<int>(items.size());
        for (int n = 0; n < count; ++n) {
            m.hot = ((m.hot < 0 ? (dir > 0 ? -1 : count) : m.hot) + dir + count) % count;
            if (!items[static_cast<size_t>(m.hot)].separator) break;
        }
        DrawAll();
    }

    // True when the key ends the menu, with how.
    bool Key(SDL_Keycode key, MenuOutcome* out)
    {
        OpenMenu& m = open_.back();
        const auto& items = MenuOf(m.menu).items;
        const int count = static_cast<int>(items.size());
        const int level = static_cast<int>(open_.size()) - 1;
        uint32_t chosen = 0;
        switch (key) {
        case SDLK_ESCAPE:
            if (open_.size() == 1) {
                out->escaped = true;
                return true;
            }
            Close();
            DrawAll();
            return false;
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_F10:
            if (!bar_) return false;
            return true;
        case SDLK_LEFT:
            if (open_.size() > 1) {
                Close();
                DrawAll();
                return false;
            }
            if (!bar_) return false;
            *out = Switch(BarNeighbour(-1), true);
            return true;
        case SDLK_DOWN: Step(m, 1); return false;
        case SDLK_UP: Step(m, -1); return false;
        case SDLK_RIGHT:
            if (m.hot < 0 || items[static_cast<size_t>(m.hot)].submenu < 0 || items[static_cast<size_t>(m.hot)].disabled) {
                if (!bar_) return false;
                *out = Switch(BarNeighbour(1), true);
                return true;
            }
            Choose(level, m.hot, &chosen);
            if (open_.size() > static_cast<size_t>(level) + 1) Step(open_.back(), 1);
            return false;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (m.hot < 0 || !Choose(level, m.hot, &chosen)) return false;
            *out = Chosen(chosen);
            return true;
        default:
            for (int i = 0; i < count; ++i) {
                char mnemonic;
                Plat_UiCaption(items[static_cast<size_t>(i)].caption, &mnemonic);
                if (mnemonic && key == static_cast<SDL_Keycode>(mnemonic)) {
                    if (!Choose(level, i, &chosen)) return false;
                    *out = Chosen(chosen);
                    return true;
                }
            }
            return false;
        }
    }

    void DrawAll()
    {
        for (OpenMenu& m : open_) Draw(m);
    }

    void Draw(OpenMenu& m)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(m.window);
        if (!surface) return;
        Plat_UiFill(surface, 0, 0, surface->w, surface->h, FACE_RGB);
        const auto& items = MenuOf(m.menu).items;
        int top = 2;
        for (size_t i = 0; i < items.size(); ++i) {
            const PlatMenuItem& item = items[i];
            if (item.separator) {
                Plat_UiFill(surface, 4, top + SEPARATOR_HEIGHT / 2, m.width - 8, 1, 0xA0A0A0);
                top += SEPARATOR_HEIGHT;
                continue;
            }
            const bool hot = static_cast<int>(i) == m.hot && !item.disabled;
            if (hot) {
                Plat_UiFill(surface, 2, top, m.width - 4, ROW_HEIGHT, HOT_RGB);
            }
            const uint32_t colour = item.disabled ? GREY_TEXT_RGB : hot ? HOT_TEXT_RGB : TEXT_RGB;
            Plat_DrawUiCaption(font_, surface, item.caption, PAD_X, top + 3, colour);
            // The check mark and the submenu arrow, as code page 932 has them.
            if (item.checked) Plat_DrawUiText(font_, surface, reinterpret_cast<const char*>(u8"\u221A"), 6, top + 3, colour);
            if (item.submenu >= 0) Plat_DrawUiText(font_, surface, reinterpret_cast<const char*>(u8"\uFF1E"), m.width - 20, top + 3, colour);
            top += ROW_HEIGHT;
        }
        SDL_UpdateWindowSurface(m.window);
    }

    const PlatMenuSet& set_;
    const BarContext* bar_;
    PlatGlyphFont* font_ = nullptr;
    std::vector<OpenMenu> open_;
    HeldModifiers held_;
    uint32_t focusId_ = 0;
};

} // namespace

uint32_t Plat_TrackPopupMenu(const PlatMenuSet& set, int top, int x, int y)
{
    {
        std::lock_guard<std::mutex> g(s_recordLock);
        s_shown.push_back(Plat_MenuText(set, top));
        if (!s_queued.empty()) {
            const uint32_t id = s_queued.front();
            s_queued.pop_front();
            return id;
        }
    }
    if (Plat_IsHeadless()) return 0;
    uint32_t chosen = 0;
    Plat_RunOnMain([&] {
        const bool nested = s_menuRunning;
        s_menuRunning = true;
        PopupRun run(set);
        const MenuOutcome out = run.Run(top, x, y);
        s_menuRunning = nested;
        if (out.kind == MenuOutcome::CHOSEN) chosen = out.id;
    });
    return chosen;
}

// ---- The menu bar.

namespace {

bool HasBar(const PlatWindowState& st)
{
    return st.window && st.barTop >= 0 && static_cast<size_t>(st.barTop) < st.barMenus.size();
}

// The bar shows: as rows above the client area, or as the strip while it is shown.
bool BarShows(const PlatWindowState& st)
{
    return HasBar(st) && (!st.barStrip || st.stripShown);
}

const std::vector<PlatMenuItem>& BarItems(const PlatWindowState& st)
{
    return st.barMenus[static_cast<size_t>(st.barTop)].items;
}

// The bar's entries in window pixels, left to right; a separator is a gap with no width.
std::vector<SDL_Rect> BarLayout(const PlatWindowState& st)
{
    std::vector<SDL_Rect> entries;
    PlatGlyphFont* font = MenuFont();
    int x = 0;
    for (const PlatMenuItem& item : BarItems(st)) {
        if (item.separator) {
            entries.push_back({x, 0, 0, BAR_HEIGHT});
            x += BAR_SEPARATOR_WIDTH;
            continue;
        }
        const int w = Plat_DrawUiText(font, nullptr, Plat_UiCaption(item.caption, nullptr), 0, 0, 0) + 2 * BAR_PAD_X;
        entries.push_back({x, 0, w, BAR_HEIGHT});
        x += w;
    }
    return entries;
}

void DropPicture(PlatWindowState& st)
{
    if (st.barPicture) SDL_FreeSurface(st.barPicture);
    st.barPicture = nullptr;
}

PlatWindowState* BarWindow(int slot)
{
    if (slot < 0 || slot >= PLAT_WINDOW_SLOTS) return nullptr;
    return &g_platWindows[slot];
}

// Lights a bar entry (-1: none) and shows the window again with it.
void LightEntry(int slot, int entry)
{
    PlatWindowState& st = g_platWindows[slot];
    if (st.barHot == entry) return;
    st.barHot = entry;
    DropPicture(st);
    PlatSurfaceShow(slot);
}

void PostCommand(int slot, uint32_t id)
{
    PlatEvent command;
    command.kind = PLAT_EV_COMMAND;
    command.slot = slot;
    command.code = static_cast<int64_t>(id);
    Plat_PostEvent(command);
}

// The menu bar in use: a lit entry follows the keys and the pointer, and its dropdown opens
// below it while the bar is "dropped" (after a press on it, Return or the down arrow).
class BarRun {
public:
    explicit BarRun(int slot) : slot_(slot), st_(g_platWindows[slot])
    {
        // Copied: calls run while the menus do may give the window another bar.
        set_ = st_.barMenus;
        items_ = BarItems(st_);
        bar_.entries = BarLayout(st_);
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(st_.window, &wx, &wy);
        for (SDL_Rect& r : bar_.entries) {
            r.x += wx;
            r.y += wy;
        }
    }

    // Runs from the entry until an item is chosen (true, with its id) or the bar is left.
    bool Run(int entry, bool dropped, bool byKey, uint32_t* chosen)
    {
        // An entry without a dropdown, pressed or named by its letter, is chosen at once.
        if (dropped && !Opens(entry)) return Pick(entry, chosen);
        const bool nested = s_menuRunning;
        s_menuRunning = true;
        const bool result = Loop(entry, dropped, byKey, chosen);
        s_menuRunning = nested;
        if (st_.window) LightEntry(slot_, -1);
        return result;
    }

private:
    const PlatMenuItem& Item(int entry) const { return items_[static_cast<size_t>(entry)]; }

    bool Opens(int entry) const
    {
        const PlatMenuItem& item = Item(entry);
        return item.submenu >= 0 && !item.disabled && static_cast<size_t>(item.submenu) < set_.size() &&
               set_[static_cast<size_t>(item.submenu)].exists;
    }

    int Neighbour(int entry, int dir) const
    {
        const int count = static_cast<int>(items_.size());
        for (int n = 0; n < count; ++n) {
            entry = (entry + dir + count) % count;
            if (!Item(entry).separator) return entry;
        }
        return entry;
    }

    // An entry that is chosen itself: true with its id, false for a disabled one.
    bool Pick(int entry, uint32_t* chosen) const
    {
        if (Item(entry).disabled || Item(entry).separator) return false;
        *chosen = Item(entry).id;
        return true;
    }

    bool Loop(int hot, bool dropped, bool byKey, uint32_t* chosen)
    {
        for (;;) {
            if (!st_.window) return false;
            LightEntry(slot_, hot);
            if (dropped && Opens(hot)) {
                bar_.entry = hot;
                const SDL_Rect& r = bar_.entries[static_cast<size_t>(hot)];
                PopupRun run(set_, &bar_);
                const MenuOutcome out = run.Run(Item(hot).submenu, r.x, r.y + r.h, byKey);
                switch (out.kind) {
                case MenuOutcome::CHOSEN: *chosen = out.id; return true;
                case MenuOutcome::SWITCH:
                    hot = out.entry;
                    byKey = out.byKey;
                    continue;
                case MenuOutcome::TOGGLE: return false;
                case MenuOutcome::LEFT:
                    if (!out.escaped) return false;
                    dropped = false; // Escape keeps the entry lit for the keys
                    continue;
                }
            }
            // Lit without a dropdown: the bar's own keys and presses.
            SDL_Event ev;
            if (!NextMenuEvent(&ev, held_)) continue;
            switch (ev.type) {
            case SDL_QUIT: SDL_PushEvent(&ev); return false;
            case SDL_KEYDOWN:
                switch (ev.key.keysym.sym) {
                case SDLK_LEFT: hot = Neighbour(hot, -1); break;
                case SDLK_RIGHT: hot = Neighbour(hot, 1); break;
                case SDLK_DOWN:
                case SDLK_UP:
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    if (Opens(hot)) {
                        dropped = byKey = true;
                        break;
                    }
                    if (Pick(hot, chosen)) return true;
                    break;
                case SDLK_ESCAPE:
                    if (!dropped) return false;
                    dropped = false;
                    break;
                case SDLK_LALT:
                case SDLK_RALT:
                case SDLK_F10: return false;
                default: {
                    const int entry = MnemonicEntry(st_, ev.key.keysym.sym);
                    if (entry < 0) break;
                    hot = entry;
                    if (Opens(hot)) {
                        dropped = byKey = true;
                        break;
                    }
                    if (Pick(hot, chosen)) return true;
                    break;
                }
                }
                break;
            case SDL_MOUSEMOTION: {
                const int entry = PointerEntry();
                if (dropped && entry >= 0) hot = entry;
                break;
            }
            case SDL_MOUSEBUTTONDOWN: {
                const int entry = PointerEntry();
                if (entry < 0) return false;
                hot = entry;
                if (Opens(hot)) {
                    dropped = true;
                    byKey = false;
                    break;
                }
                if (Pick(hot, chosen)) return true;
                break;
            }
            default: PassOn(ev); break;
            }
        }
    }

    int PointerEntry() const
    {
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        return bar_.EntryAt(gx, gy);
    }

public:
    // The bar entry whose mnemonic is the key, -1 for none.
    static int MnemonicEntry(const PlatWindowState& st, SDL_Keycode key)
    {
        const auto& items = BarItems(st);
        for (size_t i = 0; i < items.size(); ++i) {
            char mnemonic;
            Plat_UiCaption(items[i].caption, &mnemonic);
            if (mnemonic && key == static_cast<SDL_Keycode>(mnemonic) && !items[i].separator) return static_cast<int>(i);
        }
        return -1;
    }

private:
    int slot_;
    PlatWindowState& st_;
    PlatMenuSet set_;
    std::vector<PlatMenuItem> items_;
    BarContext bar_;
    HeldModifiers held_;
};

// Runs the bar from an entry and posts what was chosen.
void RunBar(int slot, int entry, bool dropped, bool byKey)
{
    uint32_t chosen = 0;
    BarRun run(slot);
    if (run.Run(entry, dropped, byKey, &chosen)) PostCommand(slot, chosen);
}

// The window whose Alt key went down with no other key since (-1: none).
int s_altAlone = -1;

} // namespace

SDL_Surface* PlatMenuBarPicture(int slot, int width)
{
    PlatWindowState* st = BarWindow(slot);
    if (!st || !BarShows(*st) || width <= 0) return nullptr;
    if (st->barPicture && st->barPicture->w == width) return st->barPicture;
    DropPicture(*st);
    SDL_Surface* bar = SDL_CreateRGBSurfaceWithFormat(0, width, BAR_HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!bar) {
        SDL_ClearError();
        return nullptr;
    }
    Plat_UiFill(bar, 0, 0, width, BAR_HEIGHT, FACE_RGB);
    const std::vector<SDL_Rect> entries = BarLayout(*st);
    const auto& items = BarItems(*st);
    for (size_t i = 0; i < items.size(); ++i) {
        const SDL_Rect& r = entries[i];
        if (r.w == 0) continue;
        const bool hot = static_cast<int>(i) == st->barHot;
        if (hot) Plat_UiFill(bar, r.x, r.y, r.w, r.h, HOT_RGB);
        const uint32_t colour = items[i].disabled ? GREY_TEXT_RGB : hot ? HOT_TEXT_RGB : TEXT_RGB;
        Plat_DrawUiCaption(MenuFont(), bar, items[i].caption, r.x + BAR_PAD_X, 2, colour);
    }
    st->barPicture = bar;
    ++st->barVersion;
    return bar;
}

bool PlatMenuBarPress(int slot, int x, int y, bool run)
{
    PlatWindowState* st = BarWindow(slot);
    if (!st || !BarShows(*st) || y < 0 || y >= BAR_HEIGHT) return false;
    s_altAlone = -1;
    if (!run || s_menuRunning || Plat_IsHeadless()) return true;
    const std::vector<SDL_Rect> entries = BarLayout(*st);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].w > 0 && x >= entries[i].x && x < entries[i].x + entries[i].w) {
            RunBar(slot, static_cast<int>(i), true, false);
            break;
        }
    return true;
}

void PlatMenuBarKey(int slot, const SDL_KeyboardEvent& key)
{
    PlatWindowState* st = BarWindow(slot);
    const SDL_Keycode sym = key.keysym.sym;
    const bool alt = sym == SDLK_LALT || sym == SDLK_RALT;
    if (!st || !BarShows(*st) || s_menuRunning || Plat_IsHeadless()) {
        s_altAlone = -1;
        return;
    }
    if (key.type == SDL_KEYDOWN) {
        if (key.repeat) return;
        if (alt) {
            s_altAlone = slot;
            return;
        }
        s_altAlone = -1;
        // Alt with a letter opens the entry it underlines; AltGr (Ctrl and Alt) types text.
        if ((key.keysym.mod & KMOD_ALT) && !(key.keysym.mod & KMOD_CTRL)) {
            const int entry = BarRun::MnemonicEntry(*st, sym);
            if (entry >= 0) RunBar(slot, entry, true, true);
        }
        return;
    }
    // Alt pressed and let go alone, or F10, lights the bar's first entry for the keys. Keys
    // let go because the window lost the keyboard (Alt and Tab to another program) do not.
    const bool tapped = (alt && s_altAlone == slot) || (sym == SDLK_F10 && !(key.keysym.mod & (KMOD_CTRL | KMOD_SHIFT)));
    s_altAlone = -1;
    if (!tapped || SDL_GetKeyboardFocus() != st->window) return;
    const auto& items = BarItems(*st);
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].separator) {
            RunBar(slot, static_cast<int>(i), false, true);
            return;
        }
}

void PlatMenuBarForget(int slot)
{
    PlatWindowState* st = BarWindow(slot);
    if (!st) return;
    DropPicture(*st);
    st->barMenus.clear();
    st->barTop = -1;
    st->barStrip = st->stripShown = false;
    st->barRows = 0;
    st->barHot = -1;
    st->systemMenus.clear();
    st->systemTop = -1;
    if (s_altAlone == slot) s_altAlone = -1;
}

int Plat_MenuBarHeight()
{
    return BAR_HEIGHT;
}

void Plat_WindowSetMenuBar(int slot, const PlatMenuSet& set, int top, bool strip)
{
    PlatWindowState* st = BarWindow(slot);
    if (!st) return;
    Plat_RunOnMain([&] {
        if (!st->window) return;
        const bool has = top >= 0 && static_cast<size_t>(top) < set.size() && set[static_cast<size_t>(top)].exists;
        const int oldRows = st->barRows;
        st->barMenus = has ? set : PlatMenuSet{};
        st->barTop = has ? top : -1;
        st->barStrip = has && strip;
        if (!st->barStrip) st->stripShown = false;
        st->barHot = -1;
        st->barRows = has && !strip ? BAR_HEIGHT : 0;
        DropPicture(*st);
        if (st->barRows != oldRows) {
            int w = 0, h = 0;
            SDL_GetWindowSize(st->window, &w, &h);
            const Uint32 flags = SDL_GetWindowFlags(st->window);
            const bool keepsSize = (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0 ||
                                   (st->headlessState & (PLAT_WINDOW_MAXIMIZED | PLAT_WINDOW_FULLSCREEN)) != 0;
            if (keepsSize) {
                // The window keeps its size: the client area gives up the rows (or takes them
                // back), and the engine hears of its new size.
                PlatSurfaceFollowWindow(slot);
                PlatEvent size;
                size.kind = PLAT_EV_SIZE;
                size.slot = slot;
                size.x = w;
                size.y = h - st->barRows;
                Plat_PostEvent(size);
            } else {
                // The client area keeps its size: the window grows (or shrinks) by the rows.
                SDL_SetWindowSize(st->window, w, std::max(1, h - oldRows + st->barRows));
                PlatSurfaceFollowWindow(slot);
            }
        }
        PlatSurfaceShow(slot);
    });
}

void Plat_WindowShowMenuStrip(int slot, bool shown)
{
    PlatWindowState* st = BarWindow(slot);
    if (!st) return;
    Plat_RunOnMain([&] {
        if (!st->window || !st->barStrip || st->stripShown == shown) return;
        st->stripShown = shown;
        DropPicture(*st);
        // Hidden, the kept picture shows again where the strip lay.
        PlatSurfaceShow(slot);
    });
}

int Plat_WindowMenuBarRows(int slot)
{
    PlatWindowState* st = BarWindow(slot);
    int rows = 0;
    if (st) Plat_RunOnMain([&] { rows = st->barRows; });
    return rows;
}

std::string Plat_WindowMenuBarText(int slot)
{
    PlatWindowState* st = BarWindow(slot);
    std::string text;
    if (st) Plat_RunOnMain([&] {
            if (HasBar(*st)) text = Plat_MenuText(st->barMenus, st->barTop);
        });
    return text;
}

bool Plat_WindowMenuStripShown(int slot)
{
    PlatWindowState* st = BarWindow(slot);
    bool shown = false;
    if (st) Plat_RunOnMain([&] { shown = HasBar(*st) && st->barStrip && st->stripShown; });
    return shown;
}

// ---- The window menu.

bool PlatSystemMenuKey(int slot, const SDL_KeyboardEvent& key)
{
    PlatWindowState* st = BarWindow(slot);
    const uint16_t mod = key.keysym.mod;
    // AltGr (Ctrl and Alt) types text; Shift may be held for desktops that take Alt and Space.
    if (!st || !st->window || key.type != SDL_KEYDOWN || key.keysym.sym != SDLK_SPACE || !(mod & KMOD_ALT) ||
        (mod & KMOD_CTRL))
        return false;
    if (st->systemTop < 0 || s_menuRunning) return false;
    s_altAlone = -1;
    if (key.repeat) return true;
    int x = 0, y = 0;
    SDL_GetWindowPosition(st->window, &x, &y);
    // Copied: the engine may give the window another menu while this one runs.
    const PlatMenuSet set = st->systemMenus;
    if (const uint32_t id = Plat_TrackPopupMenu(set, st->systemTop, x, y)) {
        PlatEvent command;
        command.kind = PLAT_EV_SYS_COMMAND;
        command.slot = slot;
        command.code = static_cast<int64_t>(id);
        Plat_PostEvent(command);
    }
    return true;
}

void Plat_WindowSetSystemMenu(int slot, const PlatMenuSet& set, int top)
{
    PlatWindowState* st = BarWindow(slot);
    if (!st) return;
    Plat_RunOnMain([&] {
        const bool has = top >= 0 && static_cast<size_t>(top) < set.size() && set[static_cast<size_t>(top)].exists;
        st->systemMenus = has ? set : PlatMenuSet{};
        st->systemTop = has ? top : -1;
    });
}
