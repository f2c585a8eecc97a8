// Movie playback over FFmpeg (media/movie_player.h). Both back ends the settings offer are
// the one player; they differ as the scripts can see: the graph back end ends a movie with
// the movie event and tears it down, the MCI back end with a successful notification and
// stays open (the picture frozen) until command 72, their failures are reported differently,
// and each has its own volume law. The movie's pictures go straight onto the main window while it covers the
// frame; the composed picture comes back once it no longer does.
#include "media/movie.h"

#include "foundation/err.h"
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "include/display_sizes.h"
#include "include/player_settings.h"
#include "media/media_place.h"
#include "media/movie_player.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "sound/sound.h"
#include "vm/arg.h"
#include "vm/var.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

std::atomic<uint8_t> g_movieMciOpen{0};
std::atomic<uint8_t> g_moviePlaying{0};

namespace {

enum : int {
    ERR_MOVIE_NO_FILE = 101510,
    ERR_MOVIE_GRAPH = 101520,
};

constexpr size_t MOVIE_PATH_BYTES = 300;
constexpr int32_t MOVIE_VOLUME_FULL = 256;

constexpr int P_FILE = 0;
constexpr int P_PLAY = 1;
constexpr int P_RECT = 2;
constexpr int P_VOLUME = 6;
constexpr int Q_PLAYING = 0;
constexpr int Q_VOLUME = 5;
constexpr int Q_KIND = 6;
constexpr int Q_TARGET = 7;

char g_moviePath[MOVIE_PATH_BYTES] = "";
MediaRect g_movieRect;
int32_t g_movieVolume = MOVIE_VOLUME_FULL;

// The player and where it shows, shared by the frame-step thread (commands, pictures) and
// the main thread (the end event).
std::mutex g_movieLock;
MoviePlayer* g_player = nullptr;
MediaRect g_playerPlace;
bool g_endPosted = false;

void ClosePlayerLocked()
{
    MoviePlayer_Close(g_player);
    g_player = nullptr;
    g_endPosted = false;
}

void ClosePlayer()
{
    std::lock_guard<std::mutex> g(g_movieLock);
    ClosePlayerLocked();
}

// The MCI device's rectangle: the output area, or under the fill aspect mode the largest
// area of the picture's shape that the client area holds, centred.
MediaRect MciRect(const MediaRect& rect)
{
    int32_t lw = 0, lh = 0;
    Arg_LogicalSize(&lw, &lh);
    int64_t w = g_outputWidth, h = g_outputHeight;
    int64_t x = g_outputOffsetX, y = g_outputOffsetY;
    if (g_aspectMode == ASPECT_FILL && lh != 0) {
        const int64_t ratioWidth = lw != 0 ? lw : 1;
        const int64_t cw = g_clientWidth, ch = g_clientHeight;
        if (ch > cw * lh / ratioWidth) {
            w = cw;
            h = cw * lh / ratioWidth;
        } else {
            h = ch;
            w = ch * ratioWidth / lh;
        }
        x = (cw - w) / 2;
        y = (ch - h) / 2;
    }
    MediaRect out;
    out.x = static_cast<int32_t>(x + rect.x);
    out.y = static_cast<int32_t>(y + rect.y);
    out.width = lw != 0 ? static_cast<int32_t>(rect.width * w / lw) : rect.width;
    out.height = lh != 0 ? static_cast<int32_t>(rect.height * h / lh) : rect.height;
    return out;
}

// The movie's volume for the mixer (hundredths of a decibel). The graph back end follows the
// sound's decibel law; the MCI device takes v x 1000 / 256 on its linear scale of 0 to 1000,
// a gain of that over 1000.
int32_t MciCentibels(int32_t v)
{
    const int64_t level = std::clamp<int64_t>(int64_t{v} * 1000 / 256, 0, 1000);
    if (level == 0) return PLAT_AUDIO_SILENCE_CB;
    return static_cast<int32_t>(std::lround(2000.0 * std::log10(static_cast<double>(level) / 1000.0)));
}

int32_t MovieCentibels()
{
    return g_movieDirectShow ? Snd_VolumeLaw(g_movieVolume) : MciCentibels(g_movieVolume);
}

// Starts the kept movie: 0, -1 without a name, -2 when it cannot be played.
int OpenPlayer(const MediaRect& place)
{
    if (g_moviePath[0] == '\0') return -1;
    std::string real, why;
    if (!Media_FindFile(g_moviePath, &real)) return -2;
    std::lock_guard<std::mutex> g(g_movieLock);
    ClosePlayerLocked();
    g_player = MoviePlayer_Open(real, place.width, place.height, MovieCentibels(), &why);
    if (!g_player) {
        if (!why.empty()) Log_Debug("%s: %s", g_moviePath, why.c_str());
        return -2;
    }
    g_playerPlace = place;
    return 0;
}

void ApplyVolume()
{
    std::lock_guard<std::mutex> g(g_movieLock);
    MoviePlayer_SetVolume(g_player, MovieCentibels());
}

// MPEG kind of a game file: 1 MPEG-1, 2 MPEG-2, 255 anything else (a file shorter than the
// five bytes read included), 0 when it does not open.
int64_t MpegKind(const char* name)
{
    char kept[MOVIE_PATH_BYTES];
    std::string real;
    if (!Media_KeepName(name, kept, sizeof kept) || !Media_FindFile(kept, &real)) return 0;
    PlatFile file;
    if (!file.Open(real)) return 0;
    uint8_t head[5];
    if (file.ReadAt(0, head, sizeof head) != static_cast<int64_t>(sizeof head)) return 255;
    if (head[0] != 0x00 || head[1] != 0x00 || head[2] != 0x01 || head[3] != 0xBA) return 255;
    if ((head[4] & 0xF0) == 0x20) return 1;
    if ((head[4] & 0xC0) == 0x40) return 2;
    return 255;
}

} // namespace

bool Movie_CoversFrame()
{
    return g_movieDirectShow ? g_moviePlaying != 0 : g_movieMciOpen != 0;
}

void Movie_ShowFrame(int slot)
{
    MoviePicture picture;
    MediaRect place;
    bool shown = false, ended = false;
    {
        // The present may be handed to the main thread, which takes this lock for the end
        // event: the window is drawn after it is let go.
        std::lock_guard<std::mutex> g(g_movieLock);
        if (!g_player || !g_moviePlaying) return;
        const uint32_t now = Plat_TickMs();
        shown = MoviePlayer_TakePicture(g_player, now, &picture);
        place = g_playerPlace;
        if (!g_endPosted && MoviePlayer_Finished(g_player, now)) ended = g_endPosted = true;
    }
    if (shown && slot >= 0) {
        Plat_SurfaceBlit(slot, place.x, place.y, place.width, place.height, picture.bgra.data(), picture.width,
                         picture.height, 0, 0, picture.width, picture.height);
        Plat_SurfacePresent(slot);
    }
    if (!ended) return;
    PlatEvent event;
    event.slot = 0;
    if (g_movieDirectShow) {
        event.kind = PLAT_EV_MOVIE;
    } else {
        event.kind = PLAT_EV_MCI_NOTIFY;
        event.code = 1; // successful
    }
    Plat_PostEvent(event);
}

int Movie_Rect(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    std::lock_guard<std::mutex> g(g_movieLock);
    if (!g_player) return -1;
    *x = g_movieRect.x;
    *y = g_movieRect.y;
    *width = g_movieRect.width;
    *height = g_movieRect.height;
    return 0;
}

void Movie_PlaceVideo(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Pictures already decoded are stretched into the new place; the next are made at its size.
    std::lock_guard<std::mutex> g(g_movieLock);
    if (!g_player) return;
    g_playerPlace = MediaRect{x, y, width, height};
    MoviePlayer_SetSize(g_player, width, height);
}

int Wnd_OnMovieEvent()
{
    std::lock_guard<std::mutex> g(g_movieLock);
    if (!g_player || !g_endPosted) return 0;
    ClosePlayerLocked();
    return 1;
}

void App_StopMovieGraph()
{
    ClosePlayer();
}

void App_CloseMciMovie()
{
    ClosePlayer();
}

int Cmd_Movie()
{
    if (Arg_Bind(CMD_MOVIE) != 0) return -1;
    Media_AssignRect(&g_movieRect, P_RECT);
    if (const int slot = g_paramSlot[P_FILE]) {
        Media_DefaultRect(&g_movieRect, P_RECT);
        char name[MOVIE_PATH_BYTES];
        std::string real;
        // A name too long to keep is refused as a missing one.
        if (!Media_KeepName(g_argString[slot], name, sizeof name) || !Media_FindFile(name, &real)) {
            Err_Reportf(ERR_FILE_MISSING, 1, g_argString[slot]);
            return -1;
        }
        std::memcpy(g_moviePath, name, sizeof name);
        g_moviePlaying = 0;
    }
    if (const int slot = g_paramSlot[P_VOLUME]) {
        g_movieVolume = static_cast<int32_t>(g_argValue[slot]);
        ApplyVolume();
    }
    const int playSlot = g_paramSlot[P_PLAY];
    const int64_t play = playSlot ? g_argValue[playSlot] : -1;
    if (play == 0) {
        // The graph keeps its objects and the MCI device stays open; what plays stops.
        ClosePlayer();
        g_moviePlaying = 0;
    } else if (play == 1 && !g_movieDirectShow) {
        const int opened = OpenPlayer(MciRect(g_movieRect));
        g_movieMciOpen = opened == 0 ? 1 : 0;
        if (opened == 0) g_moviePlaying = 1;
    } else if (play == 1) {
        const int opened = OpenPlayer(Media_OutputRect(g_movieRect));
        if (opened != 0) {
            Err_Report(opened == -1 ? ERR_MOVIE_NO_FILE : ERR_MOVIE_GRAPH, 0);
            return -1;
        }
        g_moviePlaying = 1;
    }
    return 0;
}

int Cmd_MovieStop()
{
    if (Arg_Bind(CMD_MOVIE_STOP) != 0) return -1;
    ClosePlayer();
    g_moviePath[0] = '\0';
    g_moviePlaying = 0;
    g_movieVolume = MOVIE_VOLUME_FULL;
    g_movieMciOpen = 0;
    return 0;
}

int Cmd_MovieQuery()
{
    if (Arg_Bind(CMD_MOVIE_QUERY) != 0) return -1;
    const int target = g_paramSlot[Q_TARGET];
    const int asked = Media_FirstGiven(Q_PLAYING, Q_KIND);
    if (!target || asked < 0) return 0;
    int64_t value = 0;
    switch (asked) {
    case Q_PLAYING: value = g_moviePlaying; break;
    case Q_VOLUME: value = g_movieVolume; break;
    case Q_KIND: value = MpegKind(g_argString[g_paramSlot[Q_KIND]]); break;
    default: {
        const int32_t fields[] = {g_movieRect.x, g_movieRect.y, g_movieRect.width, g_movieRect.height};
        value = fields[asked - 1];
    }
    }
    return Media_StoreAnswer(target, value);
}
