// Movie playback: a movie plays in the main window through the graph back end or MCI (the
// player settings choose, g_movieDirectShow), and while it plays no frame is drawn over it.
// Scripts start, stop and query movies (command slots 71 to 73).
#pragma once
#include "include/engine_state.h" // g_moviePlaying

#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> g_movieMciOpen; // an MCI movie is open

// A movie covers the main window: the frame step neither composes nor outputs.
bool Movie_CoversFrame();
// While a movie plays: its newest picture whose time has come goes onto the main window
// (surface `slot`), and the end event is posted once it is over. Frame-step thread.
void Movie_ShowFrame(int slot);

// Collects the movie player's waiting events; 1 when the movie ended.
int Wnd_OnMovieEvent();
// The rectangle the playing movie was given, in the picture's logical pixels: 0, or -1
// when no movie plays.
int Movie_Rect(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
// Places the movie's video in the main window's client area (client pixels).
void Movie_PlaceVideo(int32_t x, int32_t y, int32_t width, int32_t height);
// Stops and releases the movie graph, when one is built (shutdown).
void App_StopMovieGraph();
// Closes the MCI movie, when one is open (shutdown).
void App_CloseMciMovie();

// Slot 71: sets a movie up and plays or stops it. Slot 72: releases it. Slot 73: stores its
// state into a script variable.
int Cmd_Movie();
int Cmd_MovieStop();
int Cmd_MovieQuery();
