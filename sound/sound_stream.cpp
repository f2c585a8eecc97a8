// Streaming: each playing node has a mixer voice holding one second of PCM, played in a
// loop; every tick refills the half the voice is not playing from the file image (Ogg
// decoded, WAV copied), honouring the start position, the end point, the loop start and the
// passes left, writing silence for negative starts and after the last pass. The position
// tracking counts the source bytes the mixer consumed in 64 bits; from it the passes are
// counted and the node is stopped. Pausing releases the voice and keeps the position;
// resuming makes a new voice and carries on from that position.
//
// Everything here runs on the sound thread with g_lock held; loading a file lets go of the
// lock while the file is read, so a slow disk never holds up a script command.
#include "foundation/file_source.h"
#include "include/engine_state.h"
#include "include/project_settings.h"
#include "platform/platform.h"
#include "sound/sound_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

int32_t Half(const SoundRecord* r)
{
    return r->bufferBytes / 2;
}

int64_t EndBytes(const SoundRecord* r, int64_t endMs)
{
    return r->bytesPerSec * endMs / 1000;
}

int32_t AlignDown(int64_t bytes, int32_t block)
{
    return static_cast<int32_t>(block > 0 ? bytes / block * block : bytes);
}

bool Streaming(const SoundRecord* r)
{
    const uint8_t s = r->state.load();
    return s >= SND_STATE_FADING && s <= SND_STATE_STOPPING && r->pauseTime == 0;
}

// A pause time of 0 means "not paused", so the clock's 0 is taken as 1.
uint32_t NowNotZero()
{
    const uint32_t now = Plat_TickMs();
    return now != 0 ? now : 1;
}

// The source bytes the mixer consumed since the last look, the cursor wrapping at the size.
bool CursorAdvance(SoundRecord* r, int64_t* advance)
{
    uint32_t cursor = 0;
    if (Plat_VoiceGetPosition(r->buffer, &cursor, nullptr) != 0) return false;
    int64_t a = static_cast<int64_t>(cursor) - r->lastPlayCursor;
    if (a < 0) a += r->bufferBytes;
    r->lastPlayCursor = cursor;
    *advance = a;
    return true;
}

// The play position moves on by `advance` bytes; at the end point a pass ends, and after
// the last one the node stops (stream freed, EMPTY). What played past the end point counts
// from the loop start, so the position stays with the sound over any number of passes.
void AdvancePosition(SoundRecord* r, int64_t advance)
{
    const int64_t b = r->playedBytes + advance;
    const bool wrapPending = r->wrapEndMs != 0;
    const int64_t endMs = wrapPending ? r->wrapEndMs : r->endMs;
    const int64_t loopStartMs = wrapPending ? r->wrapLoopStartMs : r->loopStartMs;
    if (r->bytesPerSec <= 0) return;
    if (b * 1000 / r->bytesPerSec < endMs) {
        r->playedBytes = b;
        return;
    }
    r->wrapEndMs = r->wrapLoopStartMs = 0;
    const bool lastPass = r->loopCount > 0 && r->loopsPlayed + 1 >= r->loopCount;
    if (lastPass || (r->emptyLoop && !wrapPending)) {
        r->loopCount = r->loopsPlayed = 0;
        r->playedBytes = 0;
        Snd_FreeStream(r);
        r->state = SND_STATE_EMPTY;
        return;
    }
    r->loopsPlayed += 1;
    const int64_t over = std::max<int64_t>(b - EndBytes(r, endMs), 0);
    r->playedBytes = EndBytes(r, std::max<int64_t>(loopStartMs, 0)) + over;
}

int FillHalfPcm(SoundRecord* r);

} // namespace

int Snd_LoadFile(SoundRecord* r, int64_t priority)
{
    if (r->image) return -1010;
    if (priority == SND_ROOT_PRIORITY) {
        r->image = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(Snd_RootImageBytes())));
        if (!r->image) return -1020;
        Snd_RootImage(r->image);
        r->imageSize = Snd_RootImageBytes();
    } else {
        char name[SND_FILE_NAME_BYTES];
        std::memcpy(name, r->fileName, sizeof name);
        // The record is left alone meanwhile: the command that asked waits for this entry.
        FileLocator loc;
        g_lock.unlock();
        const bool read = File_LocateInOrder(&loc, name, File_StandardOrder(), 0) > 0 && File_ReadFound(&loc, name) == 0;
        g_lock.lock();
        if (!read) return -1020;
        r->image = loc.data;
        r->imageSize = loc.size;
    }
    const int result = Snd_OpenStream(r);
    // A failed load leaves nothing behind, so the next load of the node starts clean.
    if (result < 0) Snd_FreeStream(r);
    return result;
}

int Snd_OpenStream(SoundRecord* r)
{
    if (g_soundMode == 0) return 0;
    if (r->kind == SND_KIND_OGG) return Snd_OpenOgg(r);
    if (r->kind != SND_KIND_WAV) return -1030;
    // Converted data keeps only its PCM: it reopens from the format it was converted to.
    if (r->form == SND_FORM_ACM && r->pcmData) {
        const SndWaveFormat f = r->format;
        return Snd_CreateBuffer(r, f.channels, static_cast<int>(f.samplesPerSec), static_cast<int>(f.avgBytesPerSec),
                                f.blockAlign, f.bitsPerSample);
    }
    return Snd_OpenWav(r);
}

int Snd_CreateBuffer(SoundRecord* r, int channels, int rate, int bytesPerSec, int blockAlign, int bits)
{
    if (channels <= 0 || rate <= 0 || blockAlign <= 0 || static_cast<int64_t>(rate) * blockAlign > INT32_MAX / 2)
        return -1120;
    r->bufferBytes = rate * blockAlign;
    r->bytesPerSec = r->bufferBytes;
    r->format = {1,
                 static_cast<uint16_t>(channels),
                 static_cast<uint32_t>(rate),
                 static_cast<uint32_t>(bytesPerSec),
                 static_cast<uint16_t>(blockAlign),
                 static_cast<uint16_t>(bits),
                 0};
    if (r->carryBuffer) return -1060;
    r->carryBuffer = static_cast<uint8_t*>(std::malloc(SND_CARRY_BYTES));
    if (!r->carryBuffer) return -1070;
    if (r->fillBuffer) return -1080;
    const size_t fillBytes = static_cast<size_t>(Half(r)) + SND_CARRY_BYTES;
    r->fillBuffer = static_cast<uint8_t*>(std::malloc(fillBytes));
    if (!r->fillBuffer) return -1090;
    std::memset(r->fillBuffer, Snd_SilenceByte(r), fillBytes);
    if (Plat_AudioIsOpen()) {
        const PlatAudioFormat f = {static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                                   static_cast<uint16_t>(bits), static_cast<uint16_t>(blockAlign)};
        r->buffer = Plat_VoiceCreate(f, static_cast<uint32_t>(r->bufferBytes));
        if (!r->buffer) return -1120;
    }
    return 0;
}

int32_t Snd_SeekPositions(SoundRecord* r, int32_t ms)
{
    if (ms >= r->lengthMs) ms = static_cast<int32_t>(std::max<int64_t>(r->lengthMs - 10, 0));
    const int32_t block = std::max<int32_t>(r->format.blockAlign, 1);
    if (ms < 0) {
        const int64_t owed = static_cast<int64_t>(-static_cast<int64_t>(ms)) * r->bytesPerSec / 1000;
        r->silenceBytes = AlignDown(r->silenceBytes + owed, block);
        r->decodedBytes = static_cast<int32_t>(-AlignDown(owed, block));
        return 0;
    }
    r->decodedBytes = AlignDown(static_cast<int64_t>(ms) * r->bytesPerSec / 1000, block);
    return ms;
}

int Snd_PcmSeek(SoundRecord* r, int32_t ms)
{
    const int32_t from = Snd_SeekPositions(r, ms);
    const int32_t block = std::max<int32_t>(r->format.blockAlign, 1);
    const int32_t b = AlignDown(static_cast<int64_t>(from) * r->bytesPerSec / 1000, block);
    r->sourcePos = b < r->pcmSize ? b : std::max(r->pcmSize - block, 0);
    return 0;
}

int Snd_SeekMs(SoundRecord* r, int32_t ms)
{
    return r->kind == SND_KIND_OGG ? Snd_OggSeekMs(r, ms) : Snd_PcmSeek(r, ms);
}

int Snd_StartStream(SoundRecord* r, TreeNode* node, int32_t startMs, int base)
{
    r->pauseTime = 0;
    r->emptyLoop = 0;
    r->loopsPlayed = 0;
    // A stream stopped before its play position reached a wrap leaves that wrap behind.
    r->wrapEndMs = r->wrapLoopStartMs = 0;
    Snd_SeekMs(r, startMs);
    r->playedBytes = r->decodedBytes;
    r->lastHalf = 1;
    r->writeOffset = 0;
    Snd_FillHalf(r);
    if (Plat_AudioIsOpen()) {
        Snd_SetSilence(node);
        Snd_ApplyPan(r, r->pan);
        Snd_ApplySpeed(r, r->speed);
    }
    if (!r->buffer) return -1;
    if (Snd_PausedUpTree(node) || g_soundMuted) {
        // Paused or muted: the stream stands released at its start until the resume.
        Snd_FreeBuffers(r);
        r->pauseTime = NowNotZero();
    } else if (Plat_VoicePlay(r->buffer, true) != 0) {
        return -base;
    }
    r->fadeFrom = 0;
    r->fadeRate = Snd_FadeRate(0, r->fadeTarget, r->fadeMs);
    r->state = SND_STATE_FADING;
    return 1;
}

int Snd_FillLoop(SoundRecord* r, const SndDecoder& d)
{
    const int32_t half = Half(r);
    const int32_t block = std::max<int32_t>(r->format.blockAlign, 1);
    const uint8_t silence = Snd_SilenceByte(r);
    uint8_t* fill = r->fillBuffer;
    std::memcpy(fill, r->carryBuffer, static_cast<size_t>(r->carryBytes));
    int32_t got = r->carryBytes; // bytes in the fill area
    int64_t written = 0;         // bytes of the stream since the fill began or the last wrap
    bool justWrapped = false;
    while (got < half) {
        if (r->silenceBytes > 0) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(r->silenceBytes, half - got));
            std::memset(fill + got, silence, static_cast<size_t>(n));
            r->silenceBytes -= n;
            written += n;
            got += n;
            continue;
        }
        const int64_t p = r->decodedBytes + written;
        const int64_t endBytes = EndBytes(r, r->endMs);
        const int64_t chunk = p + SND_CHUNK_BYTES < endBytes ? SND_CHUNK_BYTES : AlignDown(endBytes - p, block);
        int count = 0;
        if (chunk > 0) {
            count = d.read(r, d.context, fill + got, static_cast<int32_t>(chunk));
            if (count == SND_READ_HOLE) continue;
            if (count < 0) return count;
        }
        written += count;
        got += count;
        if (count > 0) {
            justWrapped = false;
            continue;
        }
        // The end point (or the end of the data).
        if (justWrapped) {
            // Nothing between the loop start and the end point: the rest is silence for
            // good, and the node stops once it has played up to here.
            r->emptyLoop = 1;
            r->decoderLoops = 1;
        }
        if (r->decoderLoops == 1) {
            std::memset(fill + got, silence, static_cast<size_t>(half - got));
            got = half;
            break;
        }
        r->decoderLoops = std::max(r->decoderLoops - 1, 0);
        r->wrapEndMs = r->endMs;
        r->wrapLoopStartMs = r->loopStartMs;
        if (r->loopStartMs >= r->endMs) r->loopStartMs = 0;
        const int seek = d.seek(r, d.context, r->loopStartMs);
        if (seek < 0) return seek;
        written = 0;
        justWrapped = true;
    }
    r->decodedBytes = static_cast<int32_t>(r->decodedBytes + written);
    r->carryBytes = got - half;
    if (r->carryBytes > 0) std::memcpy(r->carryBuffer, fill + half, static_cast<size_t>(r->carryBytes));
    else r->carryBytes = 0;
    return 0;
}

int Snd_WriteHalf(SoundRecord* r)
{
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    const uint32_t half = static_cast<uint32_t>(Half(r));
    if (Plat_VoiceLock(r->buffer, static_cast<uint32_t>(r->writeOffset), half, &p1, &n1, &p2, &n2) != 0)
        return -3040;
    std::memcpy(p1, r->fillBuffer, n1);
    if (p2) std::memcpy(p2, r->fillBuffer + n1, n2);
    Plat_VoiceUnlock(r->buffer);
    return 0;
}

namespace {

int ReadPcm(SoundRecord* r, void*, uint8_t* dst, int32_t chunk)
{
    const int32_t left = std::max(r->pcmSize - r->sourcePos, 0);
    const int32_t n = std::min(chunk, left);
    if (n <= 0) return 0;
    std::memcpy(dst, r->pcmData + r->sourcePos, static_cast<size_t>(n));
    r->sourcePos += n;
    return n;
}

int SeekPcm(SoundRecord* r, void*, int32_t ms)
{
    return Snd_PcmSeek(r, ms);
}

int FillHalfPcm(SoundRecord* r)
{
    const SndDecoder decoder = {ReadPcm, SeekPcm, nullptr};
    const int result = Snd_FillLoop(r, decoder);
    if (result < 0) return result;
    return Snd_WriteHalf(r) < 0 ? -3030 : 0;
}

} // namespace

int Snd_FillHalf(SoundRecord* r)
{
    // A released voice has no areas to fill.
    if (!r->fillBuffer || !r->carryBuffer || r->bufferBytes <= 0) return -3030;
    if (!r->buffer) return -3030;
    return r->kind == SND_KIND_OGG ? Snd_FillHalfOgg(r) : FillHalfPcm(r);
}

void Snd_HushNode(TreeNode* node)
{
    Snd_SetNearSilence(node);
    if (SoundRecord* r = Snd_Record(node)) r->state = SND_STATE_EMPTY;
}

void Snd_RefillTree(TreeNode* first)
{
    Snd_Walk(first, [](TreeNode* node) {
        SoundRecord* r = Snd_Record(node);
        if (!r) return;
        if (r->state.load() > SND_STATE_EMPTY && g_stopFlag) {
            Snd_HushNode(node);
            return;
        }
        if (!Streaming(r) || g_soundMuted || !r->buffer) return;
        uint32_t cursor = 0;
        if (Plat_VoiceGetPosition(r->buffer, &cursor, nullptr) != 0) return;
        const uint32_t half = static_cast<uint32_t>(Half(r));
        if (r->lastHalf == 1 && cursor < half) {
            r->writeOffset = static_cast<int32_t>(half);
            r->lastHalf = 2;
        } else if (r->lastHalf == 2 && cursor >= half) {
            r->writeOffset = 0;
            r->lastHalf = 1;
        } else {
            return;
        }
        const int result = Snd_FillHalf(r);
        if (result < 0 && result != -3040) {
            // Data that cannot be decoded ends the sound rather than looping the last second.
            Snd_SetSilence(node);
            Snd_FreeStream(r);
            r->state = SND_STATE_EMPTY;
        }
    });
}

void Snd_TrackPositions(TreeNode* first)
{
    Snd_Walk(first, [](TreeNode* node) {
        SoundRecord* r = Snd_Record(node);
        if (!r) return;
        if (r->state.load() > SND_STATE_EMPTY && g_stopFlag) {
            Snd_HushNode(node);
            return;
        }
        if (!Streaming(r) || g_soundMuted || !r->buffer) return;
        int64_t advance = 0;
        if (CursorAdvance(r, &advance)) AdvancePosition(r, advance);
    });
}

int Snd_PauseNode(TreeNode* node)
{
    SoundRecord* r = Snd_Record(node);
    if (!r || r->state.load() <= SND_STATE_LOADED || r->pauseTime != 0) return 0;
    if (g_stopFlag) {
        Snd_HushNode(node);
        return 0;
    }
    if (!r->buffer) return -410;
    int64_t advance = 0;
    if (!CursorAdvance(r, &advance)) return -420;
    AdvancePosition(r, advance);
    if (r->state.load() == SND_STATE_EMPTY) return 0;
    // The decoder may have run past a wrap the play position has not reached: it starts
    // again from the play position, so it must wrap there again, with the passes it had.
    if (r->wrapEndMs != 0) {
        r->loopStartMs = r->wrapLoopStartMs;
        r->wrapEndMs = r->wrapLoopStartMs = 0;
    }
    if (r->loopCount > 0 && !r->emptyLoop) r->decoderLoops = std::max(r->loopCount - r->loopsPlayed, 1);
    Snd_FreeBuffers(r);
    r->pauseTime = NowNotZero();
    return 0;
}

int Snd_ResumeNode(TreeNode* node)
{
    SoundRecord* r = Snd_Record(node);
    if (!r || r->state.load() <= SND_STATE_LOADED || r->pauseTime == 0) return 0;
    r->lastHalf = 1;
    r->startMs = r->bytesPerSec > 0 ? static_cast<int32_t>(r->playedBytes * 1000 / r->bytesPerSec) : 0;
    r->playedBytes = 0;
    r->lastPlayCursor = 0;
    r->carryBytes = 0;
    r->silenceBytes = 0;
    const int32_t endMs = r->endMs;
    const int opened = Snd_OpenStream(r);
    r->endMs = endMs;
    if (opened < 0) {
        Snd_FreeBuffers(r);
        return -430;
    }
    if (r->startMs >= r->endMs) r->startMs = 0;
    Snd_SeekMs(r, r->startMs);
    r->playedBytes = r->decodedBytes;
    r->lastHalf = 1;
    r->writeOffset = 0;
    Snd_FillHalf(r);
    // The level the node stands at now (a fade goes on from there at the next tick).
    Snd_SetNodeVolume(node, r->volume);
    Snd_ApplyPan(r, r->pan);
    Snd_ApplySpeed(r, r->speed);
    if (!r->buffer) return -430;
    if (Plat_VoicePlay(r->buffer, true) != 0) return -440;
    r->pauseTime = 0;
    return 0;
}

void Snd_StopBuffer(SoundRecord* r)
{
    if (r->buffer) Plat_VoiceStop(r->buffer);
}

void Snd_FreeBuffers(SoundRecord* r)
{
    if (r->buffer) {
        Plat_VoiceStop(r->buffer);
        Plat_VoiceRelease(r->buffer);
        r->buffer = nullptr;
    }
    std::free(r->fillBuffer);
    std::free(r->carryBuffer);
    r->fillBuffer = nullptr;
    r->carryBuffer = nullptr;
}

void Snd_FreeStream(SoundRecord* r)
{
    Snd_FreeBuffers(r);
    std::free(r->image);
    r->image = nullptr;
    r->imageSize = 0;
    r->imagePos = 0;
    r->pcmData = nullptr;
    r->pcmSize = 0;
    r->startMs = 0;
    r->loopStartMs = 0;
    r->pauseTime = 0;
    r->carryBytes = 0;
    r->silenceBytes = 0;
}

void Snd_FreeTree(TreeNode* first)
{
    Snd_Walk(first, [](TreeNode* node) {
        if (SoundRecord* r = Snd_Record(node)) Snd_FreeStream(r);
    });
}
