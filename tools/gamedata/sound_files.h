// Sound files for games and tests: WAV (8- and 16-bit PCM, and the forms the engine converts:
// 24- and 32-bit PCM, mu-law, A-law, IEEE float, each also in the extensible format), with
// options for damaged chunk layouts,
// and Ogg Vorbis encoded with libvorbisenc. Also the test signals: a sine tone and a
// "numbered" sound whose every frame encodes its own frame number.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

// Interleaved samples in the 16-bit range, `channels` per frame.
struct Pcm {
    uint16_t channels = 2;
    uint32_t rate = 44100;
    std::vector<int16_t> samples;
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// A sine of `hz` at `amplitude` (both channels alike).
Pcm SineTone(uint16_t channels, uint32_t rate, double hz, double amplitude, double seconds);
// Frame n holds the number n + 1 over its channels: the first channel (n + 1) mod 32000, the
// second (n + 1) / 32000 + 1 (stereo only; mono has frames up to 31999 only). Silence
// (all zero) is never a frame of it.
Pcm NumberedSound(uint16_t channels, uint32_t rate, size_t frames);
// The frame number a numbered stereo frame holds, or -1 for silence or a frame it cannot hold.
int64_t NumberOfFrame(int16_t left, int16_t right);

enum class WavCoding { Pcm8, Pcm16, Pcm24, Pcm32, MuLaw, ALaw, Float32 };

struct WavOptions {
    WavCoding coding = WavCoding::Pcm16;
    int64_t riffSize = -1;    // >= 0: written instead of the true size
    int64_t dataSize = -1;    // >= 0: the data chunk's size field instead of the true one
    int32_t formatBytes = -1; // >= 0: the fmt chunk cut (or padded with zeros) to this size
    bool extraChunkFirst = false; // a "LIST" chunk of odd size before "fmt "
    bool dataBeforeFormat = false;
    uint16_t blockAlign = 0;  // nonzero: written instead of the true block alignment
    uint32_t rateField = 0;   // nonzero: written instead of the rate
    bool extensible = false;  // the format as WAVE_FORMAT_EXTENSIBLE with the coding as sub-format
};

std::string WavFile(const Pcm& pcm, const WavOptions& options = {});

// Ogg Vorbis at the quality given (-0.1 .. 1.0).
std::string OggFile(const Pcm& pcm, float quality = 0.6f);

} // namespace gamedata
