// Volume, pan, speed and fades. Scripts give volumes 0..256, pans and speeds 0..512 with
// 256 neutral and fade times in milliseconds; fixed laws turn them into hundredths of a
// decibel and frequencies. Volumes multiply down the sound tree, so a group scales
// everything below it. A play command fades a sound in from silence or to a new target, a
// stop command fades it out and then frees it; the sound thread steps the fades every tick.
//
// Everything here runs on the sound thread with g_lock held.
#include "platform/platform.h"
#include "sound/sound.h"
#include "sound/sound_record.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

int32_t Decibels(double ratio)
{
    return static_cast<int32_t>(std::clamp(std::trunc(std::log10(ratio) * 40.0 * 100.0), -10000.0, 0.0));
}

bool Named(const TreeNode* node)
{
    return node && node->name;
}

// The parent's share of a leaf's volume: the parent's effective volume, or 256 directly
// under the unnamed root.
int32_t ParentFactor(const TreeNode* node)
{
    return Named(node->parent) ? Snd_EffectiveVolume(node->parent) : 256;
}

void ResetTiming(SoundRecord* r)
{
    r->lastPlayCursor = 0;
    r->carryBytes = 0;
    r->fadeStart = Plat_TickMs();
    r->fadeDone = 0;
    r->silenceBytes = 0;
}

TreeNode* Entry(int e)
{
    return g_sndRingNode[e];
}

} // namespace

int32_t Snd_VolumeLaw(int32_t v)
{
    if (v <= 0) return PLAT_AUDIO_SILENCE_CB;
    return Decibels(v / 256.0);
}

int32_t Snd_PanLaw(int32_t p)
{
    if (p < 0 || p > 512) return 0;
    const int32_t c = p <= 256 ? p : 512 - p;
    const int32_t b = c == 0 ? PLAT_AUDIO_SILENCE_CB : Decibels(c / 256.0);
    return p > 256 ? -b : b;
}

int32_t Snd_SpeedLaw(int32_t rate, int32_t s)
{
    if (s < 0 || s > 512) s = 256;
    return rate + (s - 256) * (rate / 2) / 256;
}

int32_t Snd_FadeRate(int32_t from, int32_t to, int32_t ms)
{
    const int64_t span = static_cast<int64_t>(to - from) * 1024;
    return static_cast<int32_t>(ms == 0 ? span : span / ms);
}

void Snd_ApplyVolume(TreeNode* node, int32_t v)
{
    SoundRecord* r = Snd_Record(node);
    if (r && r->buffer) Plat_VoiceSetVolume(r->buffer, Snd_VolumeLaw(v));
}

int32_t Snd_EffectiveVolume(const TreeNode* node)
{
    const SoundRecord* r = Snd_Record(node);
    if (!r) return 0;
    int32_t e = r->enabled == 1 ? r->volume : 0;
    if (Named(node->parent)) e = static_cast<int32_t>(static_cast<int64_t>(e) * Snd_EffectiveVolume(node->parent) >> 8);
    return e;
}

void Snd_ApplyVolumeTree(TreeNode* first)
{
    Snd_Walk(first, [](TreeNode* node) { Snd_ApplyVolume(node, Snd_EffectiveVolume(node)); });
}

int Snd_SetNodeVolume(TreeNode* node, int32_t v)
{
    if (!Plat_AudioIsOpen()) return 0;
    const SoundRecord* r = Snd_Record(node);
    if (!r) return 1;
    if (node->group) {
        Snd_ApplyVolumeTree(node->firstChild);
        return 1;
    }
    const int32_t own = r->enabled == 1 ? v : 0;
    Snd_ApplyVolume(node, static_cast<int32_t>(static_cast<int64_t>(own) * ParentFactor(node) >> 8));
    return 1;
}

void Snd_SetNearSilence(TreeNode* node)
{
    if (node->group) {
        Snd_ApplyVolumeTree(node->firstChild);
        return;
    }
    Snd_ApplyVolume(node, ParentFactor(node) * 2 >> 8);
}

void Snd_SetSilence(TreeNode* node)
{
    if (node->group) {
        Snd_ApplyVolumeTree(node->firstChild);
        return;
    }
    Snd_ApplyVolume(node, 0);
}

int Snd_ApplyPan(SoundRecord* r, int32_t p)
{
    if (!Plat_AudioIsOpen() || !r->buffer) return 0;
    Plat_VoiceSetPan(r->buffer, Snd_PanLaw(p));
    return 1;
}

int Snd_ApplySpeed(SoundRecord* r, int32_t s)
{
    if (!r->buffer) return 0;
    const int32_t hz = Snd_SpeedLaw(static_cast<int32_t>(r->format.samplesPerSec), s);
    Plat_VoiceSetFrequency(r->buffer, static_cast<uint32_t>(std::max(hz, 0)));
    return 1;
}

void Snd_StepFades(TreeNode* first)
{
    Snd_Walk(first, [](TreeNode* node) {
        SoundRecord* r = Snd_Record(node);
        if (!r) return;
        const uint8_t state = r->state.load();
        if (state != SND_STATE_FADING && state != SND_STATE_STOPPING) return;
        const uint32_t now = Plat_TickMs();
        if (r->pauseTime != 0) {
            // Paused or muted: the fade's clock stands still.
            r->fadeStart += now - r->pauseTime;
            r->pauseTime = now != 0 ? now : 1;
            return;
        }
        const int32_t elapsed = static_cast<int32_t>(now - r->fadeStart);
        if (state == SND_STATE_FADING && elapsed < 0) {
            Snd_SetNearSilence(node);
        } else {
            int64_t v = static_cast<int64_t>(elapsed) * r->fadeRate / 1024 + r->fadeFrom;
            // A rate that rounded to nothing (or a slow one) still ends on time.
            const bool reached =
                (r->fadeRate < 0 ? v <= r->fadeTarget : v >= r->fadeTarget) || elapsed >= r->fadeMs;
            if (reached) {
                r->fadeDone = now != 0 ? now : 1;
                v = r->fadeTarget;
            }
            r->volume = static_cast<int32_t>(v);
            Snd_SetNodeVolume(node, r->volume);
        }
        if (r->fadeDone != 0) {
            r->fadeDone = 0;
            if (state == SND_STATE_FADING) {
                r->state = SND_STATE_PLAYING;
            } else {
                r->volume = 256;
                r->fadeFrom = 0;
                r->fadeTarget = 256;
                r->prevTarget = 256;
                r->state = SND_STATE_EMPTY;
                Snd_FreeStream(r);
            }
        }
    });
}

int Snd_DoPlay(int entry)
{
    TreeNode* node = Entry(entry);
    SoundRecord* r = Snd_Record(node);
    if (!r) return -1;
    r->fadeMs = g_sndRingValue[entry];
    switch (r->state.load()) {
    case SND_STATE_EMPTY: {
        if (r->fileName[0] == '\0') return 1;
        // The file starts afresh, so its passes do too: the last pass's end (or a stop
        // part-way) left the counts where that play stood.
        r->loopCount = r->decoderLoops = r->passCount;
        r->lastHalf = 1;
        r->startMs = 0;
        r->playedBytes = 0;
        ResetTiming(r);
        const int loaded = Snd_LoadFile(r, node->priority);
        if (loaded < 0) return loaded;
        const int started = Snd_StartStream(r, node, r->startMs, 110);
        // A stream that did not start leaves nothing behind for the next play.
        if (started < 0) Snd_FreeStream(r);
        return started;
    }
    case SND_STATE_LOADED:
        ResetTiming(r);
        if (r->startMs >= r->endMs) r->startMs = 0;
        return Snd_StartStream(r, node, r->startMs, 120);
    case SND_STATE_FADING:
    case SND_STATE_PLAYING:
        r->fadeStart = Plat_TickMs();
        r->fadeDone = 0;
        r->fadeFrom = r->volume;
        r->fadeRate = Snd_FadeRate(r->volume, r->fadeTarget, r->fadeMs);
        r->state = SND_STATE_FADING;
        return 0;
    case SND_STATE_STOPPING:
        std::swap(r->fadeFrom, r->fadeTarget);
        Snd_SetSilence(node);
        Snd_FreeStream(r);
        r->state = SND_STATE_EMPTY;
        return 0;
    default: return 0;
    }
}

int Snd_DoStopFade(int entry)
{
    SoundRecord* r = Snd_Record(Entry(entry));
    if (!r) return -1;
    const uint8_t state = r->state.load();
    if (state < SND_STATE_FADING || state > SND_STATE_STOPPING) return 0;
    r->fadeMs = g_sndRingValue[entry];
    r->fadeStart = Plat_TickMs();
    r->fadeDone = 0;
    r->fadeFrom = r->volume;
    r->fadeTarget = 0;
    r->fadeRate = Snd_FadeRate(r->volume, 0, r->fadeMs);
    r->state = SND_STATE_STOPPING;
    return 0;
}

int Snd_DoVolume(int entry)
{
    TreeNode* node = Entry(entry);
    SoundRecord* r = Snd_Record(node);
    if (!r) return -1;
    r->volume = r->prevTarget = r->fadeTarget = g_sndRingValue[entry];
    Snd_SetNodeVolume(node, r->volume);
    return 0;
}

int Snd_DoFadeTarget(int entry)
{
    SoundRecord* r = Snd_Record(Entry(entry));
    if (!r) return -1;
    r->prevTarget = r->fadeTarget;
    r->fadeTarget = g_sndRingValue[entry];
    return 0;
}

// Pan and speed are kept in any state, so a value given between a stop and the next play
// still holds for it; a new file resets both.
int Snd_DoPan(int entry)
{
    SoundRecord* r = Snd_Record(Entry(entry));
    if (!r) return -1;
    r->pan = g_sndRingValue[entry];
    if (r->state.load() != SND_STATE_EMPTY) Snd_ApplyPan(r, r->pan);
    return 0;
}

int Snd_DoSpeed(int entry)
{
    SoundRecord* r = Snd_Record(Entry(entry));
    if (!r) return -1;
    r->speed = g_sndRingValue[entry];
    if (r->state.load() != SND_STATE_EMPTY) Snd_ApplySpeed(r, r->speed);
    return 0;
}
