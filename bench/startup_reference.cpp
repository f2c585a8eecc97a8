// The start-up benchmark's reference (bench/startup_bench.sh): an SDL program that opens its
// window and quits, with no other library behind it. With an argument it instead waits for
// events in its window for that many seconds, the idle reference of bench/idle_bench.sh.
#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("startup reference", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, 640, 480, SDL_WINDOW_SHOWN);
    if (!window) {
        SDL_Quit();
        return 1;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    if (argc >= 2) {
        const Uint32 end = SDL_GetTicks() + static_cast<Uint32>(std::atoi(argv[1])) * 1000u;
        while (!SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
            SDL_WaitEventTimeout(&event, 1000);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
