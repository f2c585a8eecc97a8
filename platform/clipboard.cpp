// The clipboard through SDL on the main thread (see clipboard.h).
#include "platform/clipboard.h"

#include "platform/video.h"

#include <SDL.h>

bool Plat_ClipboardSetText(const std::string& utf8)
{
    bool ok = false;
    // The lambda sets a local by reference, so this call must not return before it has run.
    Plat_RunOnMain([&] { ok = SDL_SetClipboardText(utf8.c_str()) == 0; });
    return ok;
}

bool Plat_ClipboardGetText(std::string* utf8)
{
    bool ok = false;
    Plat_RunOnMain([&] {
        if (!SDL_HasClipboardText()) return;
        char* text = SDL_GetClipboardText();
        if (!text) return;
        *utf8 = text;
        ok = true;
        // SDL allocated the text, so SDL_free releases it, once *utf8 holds its own copy.
        SDL_free(text);
    });
    return ok;
}
