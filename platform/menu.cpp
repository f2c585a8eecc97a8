// Engine-drawn popup menus (see menu.h). Headless, or when a choice was queued for it, a
// popup is answered at once and recorded; on a desktop it is a borderless popup window per
// open menu, drawn with the glyph rasteriser, run modally on the main thread.
#include "platform/menu.h"

#include "platform/glyph_font.h"
#include "platform/glyph_surface.h"
#include "platform/sdl_internal.h"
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
struct OpenMenu {
    int menu = -1;
    SDL_Window* window = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    int hot = -1; // the item under the pointer or the keys
};

class PopupRun {
public:
    PopupRun(const PlatMenuSet& set) : set_(set)
    {
        font_ = Plat_OpenUiFont();
    }
    ~PopupRun()
    {
        while (!open_.empty()) Close();
        if (font_) Plat_CloseGlyphFont(font_);
    }

    uint32_t Run(int top, int x, int y)
    {
        if (!Open(top, x, y)) return 0;
        for (;;) {
            SDL_Event ev;
            if (!SDL_WaitEventTimeout(&ev, 100)) continue;
            switch (ev.type) {
            case SDL_QUIT: SDL_PushEvent(&ev); return 0;
            case SDL_MOUSEMOTION: {
                // Found by the pointer's place on the desktop: the window SDL names for a
                // pointer event is the one it last saw the pointer enter, and a popup that
                // opens under the pointer is never entered.
                int level, y;
                if (At(&level, &y)) Hover(level, y);
                break;
            }
            case SDL_MOUSEBUTTONDOWN: {
                int level, y;
                if (!At(&level, &y)) return 0; // a press outside every menu leaves it
                Hover(level, y);
                break;
            }
            case SDL_MOUSEBUTTONUP: {
                int level, y;
                if (!At(&level, &y)) break;
                const int item = ItemAt(open_[static_cast<size_t>(level)], y);
                if (item < 0) break;
                uint32_t chosen;
                if (Choose(level, item, &chosen)) return chosen;
                break;
            }
            case SDL_KEYDOWN: {
                uint32_t chosen;
                if (Key(ev.key.keysym.sym, &chosen)) return chosen;
                break;
            }
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) DrawAll();
                break;
            default: break;
            }
        }
    }

private:
    const PlatMenu& MenuOf(int menu) const { return set_[static_cast<size_t>(menu)]; }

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

    bool Key(SDL_Keycode key, uint32_t* chosen)
    {
        OpenMenu& m = open_.back();
        const auto& items = MenuOf(m.menu).items;
        const int count = static_cast<int>(items.size());
        auto step = [&](int dir) {
            for (int n = 0; n < count; ++n) {
                m.hot = ((m.hot < 0 ? (dir > 0 ? -1 : count) : m.hot) + dir + count) % count;
                if (!items[static_cast<size_t>(m.hot)].separator) break;
            }
            DrawAll();
        };
        switch (key) {
        case SDLK_ESCAPE:
            if (open_.size() == 1) {
                *chosen = 0;
                return true;
            }
            Close();
            DrawAll();
            return false;
        case SDLK_LEFT:
            if (open_.size() > 1) Close();
            DrawAll();
            return false;
        case SDLK_DOWN: step(1); return false;
        case SDLK_UP: step(-1); return false;
        case SDLK_RIGHT:
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (m.hot < 0) return false;
            if (key == SDLK_RIGHT && items[static_cast<size_t>(m.hot)].submenu < 0) return false;
            return Choose(static_cast<int>(open_.size()) - 1, m.hot, chosen);
        default:
            for (int i = 0; i < count; ++i) {
                char mnemonic;
                Plat_UiCaption(items[static_cast<size_t>(i)].caption, &mnemonic);
                if (mnemonic && key == static_cast<SDL_Keycode>(mnemonic))
                    return Choose(static_cast<int>(open_.size()) - 1, i, chosen);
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
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 240, 240, 240));
        const auto& items = MenuOf(m.menu).items;
        int top = 2;
        for (size_t i = 0; i < items.size(); ++i) {
            const PlatMenuItem& item = items[i];
            if (item.separator) {
                SDL_Rect line{4, top + SEPARATOR_HEIGHT / 2, m.width - 8, 1};
                SDL_FillRect(surface, &line, SDL_MapRGB(surface->format, 160, 160, 160));
                top += SEPARATOR_HEIGHT;
                continue;
            }
            const bool hot = static_cast<int>(i) == m.hot && !item.disabled;
            if (hot) {
                SDL_Rect row{2, top, m.width - 4, ROW_HEIGHT};
                SDL_FillRect(surface, &row, SDL_MapRGB(surface->format, 0, 120, 215));
            }
            const uint32_t colour = item.disabled ? 0x909090u : hot ? 0xFFFFFFu : 0x000000u;
            Plat_DrawUiText(font_, surface, Plat_UiCaption(item.caption, nullptr), PAD_X, top + 3, colour);
            // The check mark and the submenu arrow, as code page 932 has them.
            if (item.checked) Plat_DrawUiText(font_, surface, reinterpret_cast<const char*>(u8"\u221A"), 6, top + 3, colour);
            if (item.submenu >= 0) Plat_DrawUiText(font_, surface, reinterpret_cast<const char*>(u8"\uFF1E"), m.width - 20, top + 3, colour);
            top += ROW_HEIGHT;
        }
        SDL_UpdateWindowSurface(m.window);
    }

    const PlatMenuSet& set_;
    PlatGlyphFont* font_ = nullptr;
    std::vector<OpenMenu> open_;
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
        PopupRun run(set);
        chosen = run.Run(top, x, y);
    });
    return chosen;
}
