// The audio device behind platform/audio.h: SDL's default output, opened once in the
// device format (SDL converts to what the hardware takes) with a period of at most 1024
// frames, its callback pulling the mixer; or the capture, where nothing pulls until a test
// renders.
#include "platform/audio.h"

#include "platform/audio_internal.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

SDL_AudioDeviceID s_device = 0;
std::atomic<int> s_open{0}; // 0 closed, 1 device, 2 capture
// The quiet pause. s_pauseLock orders the decision to pause against a push voice starting on
// another thread; it is never taken inside the callback.
std::mutex s_pauseLock;
bool s_quiet = false;  // under s_pauseLock
bool s_paused = false; // under s_pauseLock

void Callback(void*, Uint8* stream, int len)
{
    PlatMix_Render(reinterpret_cast<int16_t*>(stream),
                   static_cast<uint32_t>(len) / (PLAT_AUDIO_CHANNELS * sizeof(int16_t)));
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
    SDL_AudioSpec want = {};
    want.freq = static_cast<int>(PLAT_AUDIO_RATE);
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(PLAT_AUDIO_CHANNELS);
    want.samples = static_cast<Uint16>(PLAT_AUDIO_PERIOD_FRAMES);
    want.callback = Callback;
    SDL_AudioSpec have = {};
    // No changes allowed: SDL converts whatever the hardware takes into the device format.
    s_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (s_device == 0) {
        std::fprintf(stderr, "audio: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    s_open = 1;
    {
        std::lock_guard<std::mutex> g(s_pauseLock);
        s_quiet = s_paused = false;
    }
    SDL_PauseAudioDevice(s_device, 0);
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
        SDL_CloseAudioDevice(s_device); // returns once the callback has finished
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
    if (s_open != 1) return;
    const bool pause = s_quiet && !PlatMix_StreamPlaying();
    if (pause == s_paused) return;
    s_paused = pause;
    SDL_PauseAudioDevice(s_device, pause ? 1 : 0);
}

int Plat_AudioPaused()
{
    std::lock_guard<std::mutex> g(s_pauseLock);
    return s_paused ? 1 : 0;
}

void PlatDev_Wake()
{
    std::lock_guard<std::mutex> g(s_pauseLock);
    if (!s_paused || s_open != 1) return;
    s_paused = false;
    SDL_PauseAudioDevice(s_device, 0);
}
