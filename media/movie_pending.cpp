// Stand-in for movie playback: no movie is ever open, so no event ends one and the shutdown
// finds nothing to release; the movie commands stop the program as an unassigned command
// code does. Movie playback replaces this file.
#include "media/movie.h"

#include "vm/command_table.h"

std::atomic<uint8_t> g_movieMciOpen{0};
std::atomic<uint8_t> g_moviePlaying{0};

int Wnd_OnMovieEvent()
{
    return 0;
}

int Movie_Rect(int32_t*, int32_t*, int32_t*, int32_t*)
{
    return -1;
}

void Movie_PlaceVideo(int32_t, int32_t, int32_t, int32_t)
{
    // No movie plays, so there is no video to place.
}

void App_StopMovieGraph()
{
    // No movie graph is ever built.
}

void App_CloseMciMovie()
{
    // No movie is ever opened.
}

int Cmd_Movie()
{
    return Cmd_Unknown();
}
int Cmd_MovieStop()
{
    return Cmd_Unknown();
}
int Cmd_MovieQuery()
{
    return Cmd_Unknown();
}
