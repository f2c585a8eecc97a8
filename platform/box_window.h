// The window of a modal box the engine draws (message boxes, reports): made centred on its
// owner's display, over the owner and given the keyboard; when it goes, the events of other
// windows it held back meanwhile go on to the engine and the keyboard goes back where it
// was. Platform-internal; main thread.
#pragma once
#include <SDL.h>

#include <vector>

class PlatBoxWindow {
public:
    PlatBoxWindow() = default;
    ~PlatBoxWindow();
    PlatBoxWindow(const PlatBoxWindow&) = delete;
    PlatBoxWindow& operator=(const PlatBoxWindow&) = delete;

    // Makes and shows the window (`width` x `height` client pixels); false when it cannot be
    // made.
    bool Open(const char* caption, int width, int height, SDL_Window* owner);
    SDL_Window* Window() const { return window_; }
    uint32_t Id() const { return id_; }
    // What an event is to the box. Events of other windows and the quit belong to the
    // engine: they are kept and handed on at the end.
    enum Meaning {
        EVENT_INPUT,   // anything else: keys, the pointer, ...
        EVENT_QUIT,    // the program is to end: the box ends with -1
        EVENT_NONE,    // nothing for the box: another window's (kept), or one it has no use for
        EVENT_CLOSE,   // the box's close button
        EVENT_LEAVE,   // the pointer left the box
        EVENT_EXPOSED, // the box must be drawn again
    };
    Meaning Sort(const SDL_Event& ev);

private:
    SDL_Window* window_ = nullptr;
    uint32_t id_ = 0;
    SDL_Window* focusBefore_ = nullptr;
    std::vector<SDL_Event> kept_;
};
