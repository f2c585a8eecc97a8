// The audio device behind platform/audio.h: SDL's default output in the device format (SDL
// converts to what the hardware takes) with a period of at most 1024 frames, its callback
// pulling the mixer; or the capture, where nothing pulls until a test renders.
//
// While only silence plays the SDL device is closed, not paused: a paused SDL device keeps
// its thread waking every period to feed silence, a closed one costs nothing. The mixer
// stands still meanwhile exactly as under a pause, so what is heard afterwards is the same.
// SDL's disk driver is only paused: it starts its file afresh at each open, and the silence
// a paused device writes keeps the file's timeline whole.
#include "platform/audio.h"

#include "platform/audio_internal.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

SDL_AudioDeviceID s_device = 0; // 0 while closed for quiet
std::atomic<int> s_open{0};      // 0 closed, 1 device, 2 capture
// The quiet close. s_pauseLock orders the decision to close against a push voice starting on
// another thread; it is never taken inside the callback.
std::mutex s_pauseLock;
bool s_quiet = false;  // under s_pauseLock
bool s_paused = false; // under s_pauseLock: the SDL device stands closed (or paused) for quiet
bool s_closeForQuiet = true; // set at the open: false for the disk driver

void Callback(void*, Uint8* stream, int len)
{
    PlatMix_Render(reinterpret_cast<int16_t*>(stream),
                   static_cast<uint32_t>(len) / (PLAT_AUDIO_CHANNELS * sizeof(int16_t)));
}

// Opens SDL's default output and starts it; 0 when it would not open (the reason is on
// standard error).
SDL_AudioDeviceID OpenOutput()
{
    SDL_AudioSpec want = {};
    want.freq = static_cast<int>(PLAT_AUDIO_RATE);
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(PLAT_AUDIO_CHANNELS);
    want.samples = static_cast<Uint16>(PLAT_AUDIO_PERIOD_FRAMES);
    want.callback = Callback;
    SDL_AudioSpec have = {};
    // No changes allowed: SDL converts whatever the hardware takes into the device format.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        std::fprintf(stderr, "audio: %s\n", SDL_GetError());
        return 0;
    }
    SDL_PauseAudioDevice(device, 0);
    return device;
}

// Under s_pauseLock. A device that will not open again (the sound server went away) leaves
// the mixer standing still, as while quiet: the game goes on without sound and the next
// sound tries again.
void Resume()
{
    if (!s_paused || s_open != 1) return;
    if (!s_closeForQuiet) {
        SDL_PauseAudioDevice(s_device, 0);
        s_paused = false;
        return;
    }
    s_device = OpenOutput();
    if (s_device != 0) s_paused = false;
}

// Under s_pauseLock: the device follows s_quiet and the push voices.
void Follow()
{
    if (s_open != 1) return;
    const bool pause = s_quiet && !PlatMix_StreamPlaying();
    if (pause == s_paused) return;
    if (!pause) {
        Resume();
        return;
    }
    s_paused = true;
    if (!s_closeForQuiet) {
        SDL_PauseAudioDevice(s_device, 1);
        return;
    }
    SDL_CloseAudioDevice(s_device); // returns once the callback has finished
    s_device = 0;
}

} // namespace

void Plat_ThreadEnd()
{
    SDL_TLSCleanup();
}

int Plat_AudioOpen()
{
    if (s_open) return 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "audio: %s\n", SDL_GetError());
        return -1;
    }
    std::lock_guard<std::mutex> g(s_pauseLock);
    s_device = OpenOutput();
    if (s_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    s_open = 1;
    s_quiet = s_paused = false;
    const char* driver = SDL_GetCurrentAudioDriver();
    s_closeForQuiet = !driver || std::strcmp(driver, "disk") != 0;
    return 0;
}

int Plat_AudioOpenCapture()
{
    if (s_open) return s_open == 2 ? 0 : -1;
    s_open = 2;
    return 0;
}

void Plat_AudioClose()
{
    std::lock_guard<std::mutex> g(s_pauseLock);
    s_quiet = s_paused = false;
    if (s_open == 1) {
        if (s_device != 0) SDL_CloseAudioDevice(s_device); // returns once the callback has finished
        s_device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    s_open = 0;
}

int Plat_AudioIsOpen()
{
    return s_open != 0 ? 1 : 0;
}

void Plat_AudioRender(int16_t* out, uint32_t frames)
{
    if (s_open == 2) PlatMix_Render(out, frames);
}

void Plat_AudioQuiet(int quiet)
{
    std::lock_guard<std::mutex> g(s_pauseLock);
    s_quiet = quiet != 0;
    Follow();
}

int Plat_AudioPaused()
{
    std::lock_guard<std::mutex> g(s_pauseLock);
    return s_paused ? 1 : 0;
}

void PlatDev_Wake()
{
    std::lock_guard<std::mutex> g(s_pauseLock);
    Resume();
}

void PlatDev_Settle()
{
    std::lock_guard<std::mutex> g(s_pauseLock);
    Follow();
}
