// The software mixer behind platform/audio.h: voices are rings of 8- or 16-bit PCM read at
// a 32.32 fixed-point step (source rate / device rate) with linear interpolation between
// neighbouring frames, scaled by their channel gains and summed in float; the sum is rounded
// and clamped to 16 bits. A step of exactly one and a gain of exactly one leave the source
// samples untouched.
//
// One mutex guards every voice and the voice list. It is held for one render (at most one
// device period of every voice) or one control call (a lock or unlock copies at most the
// voice's ring), never while waiting for anything else.
#include "platform/audio.h"

#include "platform/audio_internal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

// Mixes every playing voice into one 16-bit stereo stream. Control calls change a voice's fields
// under s_mix, and PlatMix_Render walks s_voices under the same lock, adding each playing voice to
// a float buffer through the MixVoice instance that fits its format. Ring voices get their bytes
// through a lock and unlock pair, push voices through Plat_VoiceQueue. Make enters a voice in the
// list and Plat_VoiceRelease takes it out before freeing it. Calls that start, stop or release a
// push voice tell the device side only after s_mix is dropped.
struct PlatVoice {
    PlatAudioFormat format = {};
    std::vector<uint8_t> ring;
    std::vector<uint8_t> staging; // what a lock hands out until the unlock copies it in
    // Ring length in whole frames. Make refuses anything shorter than one frame, so it can serve
    // as a divisor.
    uint32_t frames = 0;
    bool stream = false;
    bool playing = false;
    bool looping = false;
    bool locked = false;
    uint32_t lockOffset = 0;
    uint32_t lockBytes = 0;
    int32_t volumeCb = 0;
    int32_t panCb = 0;
    float gainL = 1.0f;
    float gainR = 1.0f;
    uint64_t step = uint64_t{1} << 32; // source frames per output frame, 32.32
    // Between renders the whole part stays below `frames`; the fraction is carried over, so block
    // borders leave no step in the sound.
    uint64_t pos = 0;                  // read position in the ring, 32.32 frames
    uint64_t consumedFrames = 0;       // whole source frames mixed since creation
    uint64_t queuedFrames = 0;         // push voices: whole frames ever queued
};

namespace {

constexpr uint64_t ONE = uint64_t{1} << 32;
constexpr uint64_t FRAC_MASK = ONE - 1;

std::mutex s_mix;
std::vector<PlatVoice*> s_voices; // under s_mix
std::atomic<uint64_t> s_mixedFrames{0};

// A gain of 10^(cB / 2000); the floor of the range is silence, 0 cB exactly one.
double GainOf(int32_t centibels)
{
    // The formula would still give 0.00001 here, so exact silence needs its own case. In between,
    // -2000 gives 0.1.
    if (centibels <= PLAT_AUDIO_SILENCE_CB) return 0.0;
    if (centibels >= 0) return 1.0;
    return std::pow(10.0, centibels / 2000.0);
}

void UpdateGains(PlatVoice* v)
{
    // Pan only lowers the far side and never raises the near one. Volume -1000 with pan 500 gives
    // right 0.316 and left 0.316 x 0.562 = 0.178.
    const double volume = GainOf(v->volumeCb);
    const double left = v->panCb > 0 ? GainOf(-v->panCb) : 1.0;
    const double right = v->panCb < 0 ? GainOf(v->panCb) : 1.0;
    v->gainL = static_cast<float>(volume * left);
    v->gainR = static_cast<float>(volume * right);
}

bool FormatOk(const PlatAudioFormat& f)
{
    return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) &&
           f.blockAlign == f.channels * f.bits / 8 && f.rate >= PLAT_AUDIO_MIN_FREQUENCY &&
           f.rate <= PLAT_AUDIO_MAX_FREQUENCY;
}

PlatVoice* Make(const PlatAudioFormat& format, uint32_t bytes, bool stream)
{
    // The format is checked first, so blockAlign cannot be zero in the modulo. With 16-bit stereo
    // (4 bytes a frame), 6 bytes are refused.
    if (!FormatOk(format) || bytes < format.blockAlign || bytes % format.blockAlign != 0) return nullptr;
    auto* v = new PlatVoice;
    v->format = format;
    // Unsigned 8-bit samples rest at 0x80, which Frame turns into 0; a ring of zeros would be full
    // negative swing.
    v->ring.assign(bytes, format.bits == 8 ? 0x80 : 0);
    v->frames = bytes / format.blockAlign;
    v->stream = stream;
    // Widened before the shift, which would overflow 32 bits. 22050 Hz gives half of ONE, so each
    // source frame spans two output frames.
    v->step = (static_cast<uint64_t>(format.rate) << 32) / PLAT_AUDIO_RATE;
    std::lock_guard<std::mutex> g(s_mix);
    s_voices.push_back(v);
    return v;
}

// One source frame as left and right sample values in the 16-bit range.
template <int BITS, int CHANNELS> inline void Frame(const uint8_t* ring, uint32_t index, float* l, float* r)
{
    if constexpr (BITS == 16) {
        const uint8_t* p = ring + static_cast<size_t>(index) * 2 * CHANNELS;
        *l = static_cast<float>(static_cast<int16_t>(p[0] | p[1] << 8));
        *r = CHANNELS == 2 ? static_cast<float>(static_cast<int16_t>(p[2] | p[3] << 8)) : *l;
    } else {
        // Scaled by 256 to match 16-bit voices: 0 becomes -32768 and 255 becomes 32512. Mono goes
        // to both sides.
        const uint8_t* p = ring + static_cast<size_t>(index) * CHANNELS;
        *l = static_cast<float>((p[0] - 128) * 256);
        *r = CHANNELS == 2 ? static_cast<float>((p[1] - 128) * 256) : *l;
    }
}

// Adds `frames` output frames of the voice into `acc` and moves it on.
template <int BITS, int CHANNELS> void MixVoice(PlatVoice* v, float* acc, uint32_t frames)
{
    const uint8_t* ring = v->ring.data();
    const uint64_t ringFixed = static_cast<uint64_t>(v->frames) << 32;
    const float gl = v->gainL, gr = v->gainR;
    // A push voice may read only what was queued and not yet mixed.
    const uint64_t available = v->stream ? v->queuedFrames - v->consumedFrames : UINT64_MAX;
    const uint64_t startWhole = v->pos >> 32;
    uint64_t pos = v->pos;
    uint64_t wraps = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t index = static_cast<uint32_t>(pos >> 32);
        // Whole source frames passed in this call. In a ring of 100 started at 98, index 1 after
        // one wrap gives 100 + 1 - 98 = 3.
        const uint64_t consumed = wraps * v->frames + index - startWhole;
        // A dry push voice adds nothing more to this block but stays `playing`, so it is heard
        // again as soon as more is queued.
        if (consumed >= available) break;
        const uint64_t frac = pos & FRAC_MASK;
        float l, r;
        Frame<BITS, CHANNELS>(ring, index, &l, &r);
        if (frac != 0) {
            uint32_t next = index + 1;
            // The neighbour of the last queued frame is not there yet; without this check old ring
            // bytes would be blended in.
            bool have = consumed + 1 < available;
            // Past the ring's end the neighbour is frame 0, except for a voice played once, which
            // holds its last frame's value.
            if (next >= v->frames) {
                next = 0;
                have = have && (v->looping || v->stream);
            }
            if (have) {
                float nl, nr;
                Frame<BITS, CHANNELS>(ring, next, &nl, &nr);
                // The fraction as 0 to 1: half of ONE gives 0.5, so samples 100 and 300 blend to
                // 200.
                const float t = static_cast<float>(static_cast<double>(frac) * (1.0 / 4294967296.0));
                l += (nl - l) * t;
                r += (nr - r) * t;
            }
        }
        acc[2 * i] += l * gl;
        acc[2 * i + 1] += r * gr;
        pos += v->step;
        if (pos >= ringFixed) {
            if (!v->looping && !v->stream) {
                // A voice played once stops at its end and stands at its start again.
                v->consumedFrames += wraps * v->frames + v->frames - startWhole;
                v->playing = false;
                v->pos = 0;
                return;
            }
            // A loop, as one step can pass a tiny ring several times: at 200000 Hz the step is
            // about 4.5, so a ring of two frames wraps two or three times. Subtracting keeps the
            // fraction.
            while (pos >= ringFixed) {
                pos -= ringFixed;
                ++wraps;
            }
        }
    }
    v->consumedFrames += wraps * v->frames + (pos >> 32) - startWhole;
    v->pos = pos;
}

using MixFn = void (*)(PlatVoice*, float*, uint32_t);
// Chosen once per voice and block, so the sample loop has no format branches. FormatOk has already
// ruled out other formats.
MixFn MixerFor(const PlatAudioFormat& f)
{
    if (f.bits == 16) return f.channels == 2 ? MixVoice<16, 2> : MixVoice<16, 1>;
    return f.channels == 2 ? MixVoice<8, 2> : MixVoice<8, 1>;
}

} // namespace

void PlatMix_Render(int16_t* out, uint32_t frames)
{
    float acc[PLAT_AUDIO_PERIOD_FRAMES * PLAT_AUDIO_CHANNELS];
    // `acc` holds one period, so longer requests go in pieces: 2500 frames become 1024, 1024 and
    // 452. The lock is taken anew for each piece.
    while (frames > 0) {
        const uint32_t n = std::min(frames, PLAT_AUDIO_PERIOD_FRAMES);
        std::fill(acc, acc + n * PLAT_AUDIO_CHANNELS, 0.0f);
        {
            std::lock_guard<std::mutex> g(s_mix);
            for (PlatVoice* v : s_voices)
                if (v->playing) MixerFor(v->format)(v, acc, n);
        }
        // Clamped only after all voices are summed: two at 30000 make 60000, which goes out as
        // 32767 instead of wrapping negative.
        for (uint32_t k = 0; k < n * PLAT_AUDIO_CHANNELS; ++k)
            out[k] = static_cast<int16_t>(std::clamp(std::lrint(acc[k]), -32768L, 32767L));
        out += n * PLAT_AUDIO_CHANNELS;
        frames -= n;
        s_mixedFrames.fetch_add(n, std::memory_order_relaxed);
    }
}

uint64_t Plat_AudioMixedFrames()
{
    return s_mixedFrames.load(std::memory_order_relaxed);
}

PlatVoice* Plat_VoiceCreate(const PlatAudioFormat& format, uint32_t bytes)
{
    return Make(format, bytes, false);
}

PlatVoice* Plat_VoiceCreateStream(const PlatAudioFormat& format, uint32_t bytes)
{
    return Make(format, bytes, true);
}

void Plat_VoiceRelease(PlatVoice* voice)
{
    if (!voice) return;
    bool stream;
    {
        // Waits for a running render; once the voice is off the list the mixer cannot reach it,
        // and it can be deleted without the lock.
        std::lock_guard<std::mutex> g(s_mix);
        s_voices.erase(std::remove(s_voices.begin(), s_voices.end(), voice), s_voices.end());
        stream = voice->stream;
    }
    delete voice;
    // PlatDev_Settle comes back into PlatMix_StreamPlaying, which takes s_mix, so calling it with
    // the lock held would deadlock.
    if (stream) PlatDev_Settle();
}

int Plat_VoiceSetVolume(PlatVoice* voice, int32_t centibels)
{
    if (!voice) return -1;
    std::lock_guard<std::mutex> g(s_mix);
    voice->volumeCb = std::clamp(centibels, PLAT_AUDIO_SILENCE_CB, 0);
    UpdateGains(voice);
    return 0;
}

int Plat_VoiceSetPan(PlatVoice* voice, int32_t centibels)
{
    if (!voice) return -1;
    std::lock_guard<std::mutex> g(s_mix);
    voice->panCb = std::clamp(centibels, PLAT_AUDIO_SILENCE_CB, -PLAT_AUDIO_SILENCE_CB);
    UpdateGains(voice);
    return 0;
}

int Plat_VoiceSetFrequency(PlatVoice* voice, uint32_t hz)
{
    if (!voice) return -1;
    hz = std::clamp(hz, PLAT_AUDIO_MIN_FREQUENCY, PLAT_AUDIO_MAX_FREQUENCY);
    std::lock_guard<std::mutex> g(s_mix);
    // The read position is untouched, so the pitch changes without a jump.
    voice->step = (static_cast<uint64_t>(hz) << 32) / PLAT_AUDIO_RATE;
    return 0;
}

int Plat_VoicePlay(PlatVoice* voice, bool looping)
{
    if (!voice) return -1;
    bool stream;
    {
        std::lock_guard<std::mutex> g(s_mix);
        voice->looping = looping;
        // Set before the wake, so a concurrent Follow on the device side already sees this voice
        // and does not close the output.
        voice->playing = true;
        stream = voice->stream;
    }
    if (stream) PlatDev_Wake();
    return 0;
}

bool PlatMix_StreamPlaying()
{
    // Follow calls this holding s_pauseLock, so the lock order is s_pauseLock, then s_mix.
    std::lock_guard<std::mutex> g(s_mix);
    for (const PlatVoice* v : s_voices)
        if (v->stream && v->playing) return true;
    return false;
}

int Plat_VoiceStop(PlatVoice* voice)
{
    if (!voice) return -1;
    bool stream;
    {
        std::lock_guard<std::mutex> g(s_mix);
        // Position and queued data stay, so a later play goes on from here.
        voice->playing = false;
        stream = voice->stream;
    }
    if (stream) PlatDev_Settle();
    return 0;
}

int Plat_VoiceGetPosition(PlatVoice* voice, uint32_t* play, uint32_t* write)
{
    if (!voice) return -1;
    std::lock_guard<std::mutex> g(s_mix);
    const uint32_t block = voice->format.blockAlign;
    const uint32_t index = static_cast<uint32_t>(voice->pos >> 32);
    if (play) *play = index * block;
    if (write) {
        // Scaled by the step: at the device rate 1024 frames, at half of it 512. Index 4000 in a
        // ring of 4410 gives 5024 modulo 4410 = 614.
        const uint64_t ahead = (voice->step * PLAT_AUDIO_PERIOD_FRAMES) >> 32;
        *write = static_cast<uint32_t>((index + ahead) % voice->frames) * block;
    }
    return 0;
}

int Plat_VoiceLock(PlatVoice* voice, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                   void** part2, uint32_t* bytes2)
{
    if (!voice) return -1;
    std::lock_guard<std::mutex> g(s_mix);
    const uint32_t size = static_cast<uint32_t>(voice->ring.size());
    // An empty range or an offset at or past the end fails too, and the out parameters are then
    // left unwritten.
    if (voice->locked || offset >= size || bytes > size || bytes == 0) return -1;
    // The whole ring is copied so the caller can read current content, while the mix goes on
    // reading `ring` undisturbed.
    voice->staging = voice->ring;
    voice->locked = true;
    voice->lockOffset = offset;
    voice->lockBytes = bytes;
    // For 300 bytes at offset 900 in a ring of 1000, the first part is 100 bytes and the second
    // 200.
    const uint32_t first = std::min(bytes, size - offset);
    *part1 = voice->staging.data() + offset;
    *bytes1 = first;
    *part2 = bytes > first ? voice->staging.data() : nullptr;
    *bytes2 = bytes - first;
    return 0;
}

int Plat_VoiceUnlock(PlatVoice* voice)
{
    if (!voice) return -1;
    std::lock_guard<std::mutex> g(s_mix);
    if (!voice->locked) return -1;
    const uint32_t size = static_cast<uint32_t>(voice->ring.size());
    const uint32_t first = std::min(voice->lockBytes, size - voice->lockOffset);
    // Only the locked range goes back; the second copy has length zero when the range did not
    // wrap.
    std::memcpy(voice->ring.data() + voice->lockOffset, voice->staging.data() + voice->lockOffset, first);
    std::memcpy(voice->ring.data(), voice->staging.data(), voice->lockBytes - first);
    voice->locked = false;
    return 0;
}

uint32_t Plat_VoiceQueue(PlatVoice* voice, const void* data, uint32_t bytes)
{
    if (!voice || !voice->stream) return 0;
    std::lock_guard<std::mutex> g(s_mix);
    const uint32_t block = voice->format.blockAlign;
    const uint64_t room = voice->frames - (voice->queuedFrames - voice->consumedFrames);
    // A trailing partial frame is not taken: 10 bytes at 4 a frame queue 8, and the caller has to
    // offer the rest again.
    const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(bytes / block, room));
    const auto* src = static_cast<const uint8_t*>(data);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t at = static_cast<uint32_t>(voice->queuedFrames % voice->frames);
        // Each run stops at the ring's end. With 28 frames queued so far in a ring of 10, 5 more
        // go as 2 at frame 8, then 3 at frame 0.
        const uint32_t run = std::min(frames - done, voice->frames - at);
        std::memcpy(voice->ring.data() + static_cast<size_t>(at) * block, src + static_cast<size_t>(done) * block,
                    static_cast<size_t>(run) * block);
        voice->queuedFrames += run;
        done += run;
    }
    return frames * block;
}

uint32_t Plat_VoiceQueuedBytes(PlatVoice* voice)
{
    if (!voice || !voice->stream) return 0;
    std::lock_guard<std::mutex> g(s_mix);
    return static_cast<uint32_t>(voice->queuedFrames - voice->consumedFrames) * voice->format.blockAlign;
}

uint64_t Plat_VoiceConsumedBytes(PlatVoice* voice)
{
    if (!voice) return 0;
    std::lock_guard<std::mutex> g(s_mix);
    // Stopping or looping does not reset this count; a started fraction of a frame is not
    // included.
    return voice->consumedFrames * voice->format.blockAlign;
}
