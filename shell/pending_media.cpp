// Stand-in for the movie player: no movie is ever open, so no event ends one. Replaced by
// movie playback.
#include "shell/pending.h"

std::atomic<uint8_t> g_movieMciOpen{0};
std::atomic<uint8_t> g_moviePlaying{0};

int Wnd_OnMovieEvent()
{
    return 0;
}
