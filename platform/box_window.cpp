// The modal box window (see box_window.h).
#include "platform/box_window.h"

#include <algorithm>

PlatBoxWindow::~PlatBoxWindow()
{
    if (!window_) return;
    SDL_DestroyWindow(window_);
    // Events of the other windows go on to the engine: they were the desktop's, not input.
    for (SDL_Event& ev : kept_) SDL_PushEvent(&ev);
    // The keyboard goes back where it was, also where no window manager hands it back.
    if (focusBefore_ && focusBefore_ != window_) {
        SDL_RaiseWindow(focusBefore_);
        if (SDL_SetWindowInputFocus(focusBefore_) != 0) SDL_ClearError();
    }
}

bool PlatBoxWindow::Open(const char* caption, int width, int height, SDL_Window* owner)
{
    const int display = owner ? std::max(0, SDL_GetWindowDisplayIndex(owner)) : 0;
    window_ = SDL_CreateWindow(caption ? caption : "", SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                               SDL_WINDOWPOS_CENTERED_DISPLAY(display), width, height,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!window_) {
        SDL_ClearError();
        return false;
    }
    id_ = SDL_GetWindowID(window_);
    focusBefore_ = SDL_GetKeyboardFocus();
    // Over its owner, as the owner's dialog (where the desktop knows of such a thing).
    if (owner && SDL_SetWindowModalFor(window_, owner) != 0) SDL_ClearError();
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    if (SDL_SetWindowInputFocus(window_) != 0) SDL_ClearError();
    return true;
}

PlatBoxWindow::Meaning PlatBoxWindow::Sort(const SDL_Event& ev)
{
    if (ev.type == SDL_QUIT) {
        kept_.push_back(ev);
        return EVENT_QUIT;
    }
    if (ev.type != SDL_WINDOWEVENT) return EVENT_INPUT;
    if (ev.window.windowID != id_) {
        kept_.push_back(ev);
        return EVENT_NONE;
    }
    switch (ev.window.event) {
    case SDL_WINDOWEVENT_CLOSE: return EVENT_CLOSE;
    case SDL_WINDOWEVENT_LEAVE: return EVENT_LEAVE;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN: return EVENT_EXPOSED;
    default: return EVENT_NONE;
    }
}
