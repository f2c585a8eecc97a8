// Audio output: a software mixer of voices, each a ring of PCM bytes played in a loop (what a
// streamed sound buffer of the Windows sound API offers), and push voices that a producer
// feeds (movie sound). The mix is made in float and goes out as 44,100 Hz signed 16-bit
// stereo through SDL's default audio device, SDL converting where the hardware differs; for
// tests the mix can instead be rendered into memory on demand.
//
// Units are the Windows sound API's: volume and pan in hundredths of a decibel, a gain of
// 10^(x / 2000) with -10000 exact silence; a negative pan turns the right channel down, a
// positive pan the left; the frequency is source frames played per second. A voice in the
// device format at volume 0, pan 0 and the device rate reaches the output sample for sample.
//
// Threads: every call may come from any thread. The mixer takes only its own short lock,
// never one of the engine's, so a thread holding an engine lock never stalls the output.
#pragma once
#include <cstdint>

inline constexpr uint32_t PLAT_AUDIO_RATE = 44100;
inline constexpr uint32_t PLAT_AUDIO_CHANNELS = 2;
inline constexpr uint32_t PLAT_AUDIO_PERIOD_FRAMES = 1024; // the most the device asks for at once
inline constexpr int32_t PLAT_AUDIO_SILENCE_CB = -10000;
inline constexpr uint32_t PLAT_AUDIO_MIN_FREQUENCY = 100;
inline constexpr uint32_t PLAT_AUDIO_MAX_FREQUENCY = 200000;

// What a voice holds: 1 or 2 interleaved channels of unsigned 8-bit or signed 16-bit
// little-endian samples; blockAlign = channels x bits / 8.
struct PlatAudioFormat {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    uint16_t blockAlign;
};

// Opens the default output device and starts the mix. 0, or -1 when there is no device
// (the reason goes to standard error). SDL_AUDIODRIVER=dummy opens a device that plays
// into nothing; SDL_AUDIODRIVER=disk with SDL_DISKAUDIOFILE writes the output to a file.
int Plat_AudioOpen();
// Opens the mixer without a device: nothing plays until Plat_AudioRender pulls the mix.
int Plat_AudioOpenCapture();
// Closes the device (or the capture). Voices stay valid, silent, until they are released.
void Plat_AudioClose();
// 1 while a device or the capture is open.
int Plat_AudioIsOpen();
// The sound tree's owner says whether anything of its voices can be heard (`quiet` = 1: only
// silence plays). While it is quiet and no push voice plays, the output device is closed and
// the mix stands still, so an idle game costs the output no work, not even a thread feeding
// silence; a push voice that starts, or Plat_AudioQuiet(0), opens the device again at once
// (the mix goes on from where it stood). The capture never pauses.
void Plat_AudioQuiet(int quiet);
// 1 while the device stands closed for quiet.
int Plat_AudioPaused();
// Capture only: mixes the next `frames` frames into `out` (interleaved stereo) and moves
// every voice on as the device would. Does nothing while a device is open.
void Plat_AudioRender(int16_t* out, uint32_t frames);
// Frames mixed since the open, by the device or by Plat_AudioRender.
uint64_t Plat_AudioMixedFrames();

struct PlatVoice;

// A voice of `bytes` bytes (whole frames, at least one) in `format`, stopped, filled with
// silence, at volume 0, pan 0 and the format's rate. Null for any other format or size.
PlatVoice* Plat_VoiceCreate(const PlatAudioFormat& format, uint32_t bytes);
// A push voice: a ring of `bytes` bytes that Plat_VoiceQueue fills and the mix empties;
// when it runs dry the voice is silent until more comes, so nothing old is played again.
PlatVoice* Plat_VoiceCreateStream(const PlatAudioFormat& format, uint32_t bytes);
// Stops and frees the voice (null is ignored).
void Plat_VoiceRelease(PlatVoice* voice);

// Each returns 0, or -1 for a null voice. Values beyond the ranges are clamped.
int Plat_VoiceSetVolume(PlatVoice* voice, int32_t centibels); // -10000..0
int Plat_VoiceSetPan(PlatVoice* voice, int32_t centibels);    // -10000..10000
int Plat_VoiceSetFrequency(PlatVoice* voice, uint32_t hz);    // 100..200000
// Starts from where the voice stands; without `looping` it stops at its end.
int Plat_VoicePlay(PlatVoice* voice, bool looping);
int Plat_VoiceStop(PlatVoice* voice);
// `play`: the byte of the ring the mix reads next (the source bytes consumed, modulo the
// size); `write`: where writing is safe from, one device period of source bytes ahead.
int Plat_VoiceGetPosition(PlatVoice* voice, uint32_t* play, uint32_t* write);
// The ring's bytes from `offset` for `bytes` bytes, as one or two parts (the second from the
// ring's start when the range wraps; null and 0 otherwise). The parts are the caller's to
// read and write until Plat_VoiceUnlock puts them into the ring in one step. -1 when the
// range is larger than the ring or the voice is locked already.
int Plat_VoiceLock(PlatVoice* voice, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                   void** part2, uint32_t* bytes2);
int Plat_VoiceUnlock(PlatVoice* voice);

// Push voices: copies as much of `data` as the ring has room for (whole frames); the bytes
// taken.
uint32_t Plat_VoiceQueue(PlatVoice* voice, const void* data, uint32_t bytes);
// Bytes queued and not yet mixed.
uint32_t Plat_VoiceQueuedBytes(PlatVoice* voice);
// Source bytes the mix has consumed since the voice was made: the clock of a push voice.
uint64_t Plat_VoiceConsumedBytes(PlatVoice* voice);
