// Message boxes through SDL2, falling back to standard error when headless. Boxes belong to
// the main thread: from another thread the box is handed over and the caller waits.
#include "platform/message_box.h"

#include "platform/console.h"
#include "platform/sdl_internal.h"
#include "platform/video.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

bool IsHeadlessDriver(const char* name)
{
    return name && (strcasecmp(name, "dummy") == 0 || strcasecmp(name, "offscreen") == 0);
}

std::string DropMnemonic(const char* label)
{
    std::string out;
    for (const char* p = label; *p; ++p) {
        if (*p == '&') {
            if (p[1] == '&') out += *++p;
            continue;
        }
        out += *p;
    }
    return out;
}

bool BoxesToStderr()
{
    const char* v = std::getenv("QUORVA_BOXES");
    return v && strcasecmp(v, "stderr") == 0;
}

uint32_t IconFlag(int icon)
{
    switch (icon) {
    case PLAT_BOX_ICON_WARNING: return SDL_MESSAGEBOX_WARNING;
    case PLAT_BOX_ICON_ERROR: return SDL_MESSAGEBOX_ERROR;
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

} // namespace

bool Plat_DialogsHeadless()
{
    if (BoxesToStderr()) return true;
    if (Plat_VideoRunning()) return Plat_IsHeadless() != 0;
    // Before the video starts SDL would still try an X11 box; the driver the environment
    // asks for decides.
    return IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER"));
}

void Plat_WriteBoxToStderr(const char* caption, const char* text)
{
    Plat_WriteStandardError(std::string(caption ? caption : "") + ": " + (text ? text : "") + "\n");
}

int Plat_ShowMessageBox(const PlatBox& box)
{
    if (!Plat_DialogsHeadless()) {
        std::vector<std::string> labels;
        std::vector<SDL_MessageBoxButtonData> buttons;
        labels.reserve(box.buttonCount);
        for (int i = 0; i < box.buttonCount; ++i) labels.push_back(DropMnemonic(box.buttons[i].label));
        for (int i = 0; i < box.buttonCount; ++i) {
            SDL_MessageBoxButtonData b{};
            b.buttonid = box.buttons[i].id;
            b.text = labels[i].c_str();
            if (box.buttons[i].id == box.defaultId) b.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            buttons.push_back(b);
        }
        SDL_MessageBoxData data{};
        data.flags = IconFlag(box.icon) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        data.title = box.caption;
        data.message = box.text;
        data.numbuttons = static_cast<int>(buttons.size());
        data.buttons = buttons.data();
        int chosen = -1;
        bool shown = false;
        int handed = Plat_RunOnMain([&] {
            // The main window, when there is one, owns the box.
            data.window = Plat_VideoRunning() ? g_platWindows[0].window : nullptr;
            if (Plat_VideoRunning()) SDL_ShowCursor(SDL_ENABLE);
            shown = SDL_ShowMessageBox(&data, &chosen) == 0;
        });
        if (handed == 0 && shown) return chosen;
    }
    Plat_WriteBoxToStderr(box.caption, box.text);
    return box.defaultId;
}
