// Stand-in for the movie player and the Flash host: no movie or Flash control is ever open,
// so no event ends one and the shutdown finds nothing to release. Replaced by movie playback
// and the Flash host.
#include "shell/pending_app.h"

std::atomic<uint8_t> g_movieMciOpen{0};
std::atomic<uint8_t> g_moviePlaying{0};

int Wnd_OnMovieEvent()
{
    return 0;
}

void App_StopMovieGraph()
{
    // No movie graph is ever built.
}

void App_CloseMciMovie()
{
    // No movie is ever opened.
}

void App_ReleaseFlashControl()
{
    // No Flash control is ever created.
}

void Flash_DestroyHostWindow()
{
    // No Flash host window is ever created.
}
