// The sound record every node of the sound tree carries, the command ring between the
// script commands and the sound thread, and the routines the sound files share. Internal to
// sound/ (and its tests); the rest of the engine uses sound/sound.h.
//
// Locking: every field of a record and the ring are guarded by g_lock, which the sound
// thread holds for a whole tick. Only `state` and the ring's done flags are read without it
// (by commands waiting for the sound thread), so those two are atomic.
#pragma once
#include "include/tree_node.h"
#include "platform/audio.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr int SND_RING_SIZE = 1024;
inline constexpr size_t SND_RING_NAME_BYTES = 256;
inline constexpr size_t SND_FILE_NAME_BYTES = 261;
inline constexpr int64_t SND_ROOT_PRIORITY = 999999999;
inline constexpr int32_t SND_CARRY_BYTES = 4096;
inline constexpr int32_t SND_CHUNK_BYTES = 4096;

enum SndKind : uint8_t { SND_KIND_NONE = 0, SND_KIND_OGG = 1, SND_KIND_WAV = 2 };
enum SndForm : uint8_t { SND_FORM_PCM = 0, SND_FORM_OGG = 1, SND_FORM_ACM = 2 };
enum SndState : uint8_t {
    SND_STATE_EMPTY = 0,
    SND_STATE_LOADED = 1,
    SND_STATE_FADING = 2,
    SND_STATE_PLAYING = 3,
    SND_STATE_STOPPING = 4,
};

enum SndCommand : uint8_t {
    SND_CMD_LOAD = 1,
    SND_CMD_PLAY = 2,
    SND_CMD_PAUSE = 3,
    SND_CMD_STOP_FADE = 4,
    SND_CMD_VOLUME = 5,
    SND_CMD_FADE_TARGET = 6,
    SND_CMD_LOOP_COUNT = 7,
    SND_CMD_END_MS = 8,
    SND_CMD_START_MS = 9,
    SND_CMD_LOOP_START_MS = 10,
    SND_CMD_PAN = 11,
    SND_CMD_SPEED = 12,
    SND_CMD_EXISTS = 13,
    SND_CMD_UNLOAD = 14,
    SND_CMD_COUNT = 15,
};

// The engine's numbered sound errors (not fatal).
enum : int {
    ERR_SOUND_INIT = 110010,
    ERR_SOUND_RING_FULL = 110200,
    ERR_SOUND_GROUP_FILE = 101292,
    ERR_SOUND_FILE_KIND = 100030,
};

// The PCM format of a node's buffer, in the layout of a WAVEFORMATEX.
struct SndWaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t cbSize;
};

struct SoundRecord {
    char fileName[SND_FILE_NAME_BYTES] = {}; // as located by the sound command; empty = none
    uint8_t kind = SND_KIND_NONE;
    uint8_t enabled = 1; // 1 audible; anything else silences the node
    uint8_t form = SND_FORM_PCM;
    std::atomic<uint8_t> state{SND_STATE_EMPTY};
    uint8_t paused = 0; // paused by script
    int32_t loopCount = 0;   // passes to play before stopping; 0 endless
    int32_t loopsPlayed = 0; // passes completed
    int32_t decoderLoops = 0; // decoder's passes left: 0 endless, 1 the last
    int64_t playedBytes = 0;  // stream position of the play cursor
    int64_t lengthMs = 0;
    int32_t startMs = 0;
    int32_t loopStartMs = 0;
    uint32_t pauseTime = 0; // nonzero: paused with the buffer released, since then
    int32_t endMs = 0;
    int32_t wrapLoopStartMs = 0; // loop start and end point in force at the decoder's last
    int32_t wrapEndMs = 0;       // wrap, until the play position passes it; 0 none pending
    int32_t pan = 256;
    int32_t speed = 0;
    int32_t volume = 256;
    int32_t fadeFrom = 0;
    int32_t fadeTarget = 256;
    int32_t prevTarget = 256;
    int32_t fadeMs = 0;
    int32_t fadeRate = 0; // (to - from) x 1024 / fade ms
    uint32_t fadeStart = 0;
    uint32_t fadeDone = 0; // time the target was reached; 0 running
    uint8_t* image = nullptr;      // the sound file (for converted WAV data: the PCM)
    uint8_t* fillBuffer = nullptr; // half a second plus SND_CARRY_BYTES
    uint8_t* carryBuffer = nullptr;
    int32_t writeOffset = 0;
    uint32_t lastPlayCursor = 0;
    int32_t decodedBytes = 0; // stream position of what was written (negative: silence owed)
    uint8_t lastHalf = 0;
    int32_t sourcePos = 0; // Ogg: PCM frame; WAV: byte offset into the data
    int32_t carryBytes = 0;
    int64_t silenceBytes = 0;
    int64_t bytesPerSec = 0;
    PlatVoice* buffer = nullptr;
    int32_t imagePos = 0;
    int32_t imageSize = 0;
    uint8_t* pcmData = nullptr;
    int32_t pcmSize = 0;
    int32_t bufferBytes = 0;
    SndWaveFormat format = {};
    // The decoder met a loop over nothing (an end point at or below the loop start): it
    // writes silence from then on, and the node stops when the play position gets there.
    uint8_t emptyLoop = 0;
    // The passes a play that starts the file afresh counts: the count the node had at its
    // load, or the one given since. The end of the last pass clears `loopCount` and leaves
    // `decoderLoops` at its last pass, so a replay takes both from here.
    int32_t passCount = 0;
};

// The command ring (SND_RING_SIZE entries), guarded by g_lock; `g_sndRingDone` is read
// without it by the poster waiting for its entry.
extern TreeNode* g_sndRingNode[SND_RING_SIZE];
extern uint8_t g_sndRingCmd[SND_RING_SIZE];
extern char (*g_sndRingName)[SND_RING_NAME_BYTES];
extern int32_t g_sndRingValue[SND_RING_SIZE];
extern std::atomic<int32_t> g_sndRingDone[SND_RING_SIZE];
extern int32_t g_sndRingWrite;
extern int32_t g_sndRingRead;
// Handled entries since start-up (a count tests read).
extern std::atomic<uint64_t> g_sndHandled;

using SndHandler = int (*)(int entry);
extern SndHandler g_sndHandlers[SND_CMD_COUNT];

extern uint8_t g_dsoundTried;
extern uint8_t g_soundMuted;

// The record a node carries; null for a null node.
inline SoundRecord* Snd_Record(const TreeNode* node)
{
    return node ? static_cast<SoundRecord*>(node->payload) : nullptr;
}

// Calls `step` on every node of the sibling list, each group's children after the group.
template <class F> void Snd_Walk(TreeNode* first, F&& step)
{
    for (TreeNode* node = first; node; node = node->nextSibling) {
        step(node);
        if (node->group && node->firstChild) Snd_Walk(node->firstChild, step);
    }
}

// Every sound-tree node's payload: a fresh record (0, or -1 after reporting 100010).
int Tree_AttachSoundRecord(TreeNode* node);
// Frees a record made by Tree_AttachSoundRecord (its stream must be freed already).
void Snd_FreeRecord(SoundRecord* record);

// The ring. Posting takes g_lock; the poster may then wait for its entry.
int Snd_InitRing();
// Posts one entry: its number, or -1 when it could not be posted (the ring stayed full
// while the sound thread was gone; 110200 was reported).
int Snd_Post(TreeNode* node, uint8_t cmd, int32_t value, const char* name = nullptr);
// Waits until the entry has been handled: true, or false when the sound thread stopped
// first (or the run is stopping).
bool Snd_WaitDone(int entry);
// Waits until the node's state is EMPTY (the same ends as Snd_WaitDone).
bool Snd_WaitEmpty(const SoundRecord* record);
// One tick of the sound thread without its sleep: takes g_lock, mutes or unmutes on focus,
// drains the ring, steps fades, tracks positions, refills. The stop flag as read.
uint8_t Snd_ServiceTick();

// Tree walks of the sound thread (g_lock held).
bool Snd_EnabledUpTree(const TreeNode* node);
bool Snd_PausedUpTree(const TreeNode* node);
void Snd_SetPausedTree(TreeNode* first, int on);
void Snd_SetPausedSubtree(TreeNode* node, int on);
int Snd_CreateRoot();
// The ROOT sound's built-in WAV image (Snd_RootImageBytes() bytes of silence).
void Snd_RootImage(uint8_t* out);
int32_t Snd_RootImageBytes();

// Streaming and decoding.
int Snd_LoadFile(SoundRecord* r, int64_t priority);
int Snd_OpenStream(SoundRecord* r);
int Snd_OpenOgg(SoundRecord* r);
int Snd_OpenWav(SoundRecord* r);
int Snd_CreateBuffer(SoundRecord* r, int channels, int rate, int bytesPerSec, int blockAlign, int bits);
int Snd_SeekMs(SoundRecord* r, int32_t ms);
int Snd_PcmSeek(SoundRecord* r, int32_t ms);
// What every seek does to the positions: a start at or past the length moves to 10 ms
// before the end, a negative one owes silence first; `decodedBytes` takes the position. The
// millisecond the source reads from (the position raised to 0).
int32_t Snd_SeekPositions(SoundRecord* r, int32_t ms);
int Snd_OggSeekMs(SoundRecord* r, int32_t ms);
int Snd_StartStream(SoundRecord* r, TreeNode* node, int32_t startMs, int base);
int Snd_FillHalf(SoundRecord* r);
void Snd_RefillTree(TreeNode* first);
void Snd_TrackPositions(TreeNode* first);
int Snd_PauseNode(TreeNode* node);
int Snd_ResumeNode(TreeNode* node);
void Snd_FreeBuffers(SoundRecord* r);
void Snd_FreeStream(SoundRecord* r);
void Snd_FreeTree(TreeNode* first);
void Snd_StopBuffer(SoundRecord* r);
// Stops a node that was playing: its buffer at near silence and its state EMPTY (the
// stream kept, as at shutdown).
void Snd_HushNode(TreeNode* node);

// The decode loop the Ogg and WAV refills share: fills `fillBuffer` up to half the buffer
// (carrying the excess), honouring leading silence, the end point, the loop start and the
// passes left. `read` gives up to `chunk` bytes at the decoder's position (0 at the end,
// negative on a decode error, SND_READ_HOLE for a gap to read past); `seek` moves it to a
// millisecond position at a wrap. 0 or a negative code.
inline constexpr int SND_READ_HOLE = -90001;
struct SndDecoder {
    int (*read)(SoundRecord* r, void* context, uint8_t* dst, int32_t chunk);
    int (*seek)(SoundRecord* r, void* context, int32_t ms);
    void* context;
};
int Snd_FillLoop(SoundRecord* r, const SndDecoder& decoder);
// Lock the half at `writeOffset`, copy the fill area into it, unlock: 0 or -3040.
int Snd_WriteHalf(SoundRecord* r);
// The Ogg refill (sound_ogg.cpp).
int Snd_FillHalfOgg(SoundRecord* r);

// The byte that reads as silence in the record's format.
inline uint8_t Snd_SilenceByte(const SoundRecord* r)
{
    return r->format.bitsPerSample == 8 ? 0x80 : 0x00;
}

// Ogg Vorbis over the record's image: the vorbisfile callbacks.
size_t Snd_MemRead(void* dst, size_t size, size_t count, void* record);
int Snd_MemSeek(void* record, int64_t offset, int whence);
long Snd_MemTell(void* record);

// WAV files. The chunk walk finds the format and the data inside the image, never past it:
// 1 when the image is RIFF/WAVE and has both, 0 otherwise.
struct SndWavInfo {
    SndWaveFormat format;
    const uint8_t* formatBytes; // the whole fmt chunk as stored (codec set-up follows the first 18)
    uint32_t formatSize;
    const uint8_t* data; // the data chunk, cut to the bytes present
    uint32_t dataSize;
    bool haveFormat;
    bool haveData;
};
int Snd_FindWavData(const uint8_t* image, size_t size, SndWavInfo* info);
// Non-PCM WAV data converted to 16-bit PCM at the source rate and channels: the new image
// (malloc'd; the PCM only) and its format, or a negative code.
int Snd_ConvertWav(const SndWavInfo& info, uint8_t** pcm, int32_t* pcmSize, SndWaveFormat* pcmFormat);

// Volume, pan, speed and fades.
int32_t Snd_VolumeLaw(int32_t v);
int32_t Snd_PanLaw(int32_t p);
int32_t Snd_SpeedLaw(int32_t rate, int32_t s);
void Snd_ApplyVolume(TreeNode* node, int32_t v);
int32_t Snd_EffectiveVolume(const TreeNode* node);
int Snd_SetNodeVolume(TreeNode* node, int32_t v);
void Snd_SetNearSilence(TreeNode* node);
void Snd_SetSilence(TreeNode* node);
void Snd_ApplyVolumeTree(TreeNode* first);
int Snd_ApplyPan(SoundRecord* r, int32_t p);
int Snd_ApplySpeed(SoundRecord* r, int32_t s);
void Snd_StepFades(TreeNode* first);
int32_t Snd_FadeRate(int32_t from, int32_t to, int32_t ms);

// The handlers, indexed by command code.
int Snd_DoLoad(int entry);
int Snd_DoPlay(int entry);
int Snd_DoPause(int entry);
int Snd_DoStopFade(int entry);
int Snd_DoVolume(int entry);
int Snd_DoFadeTarget(int entry);
int Snd_DoLoopCount(int entry);
int Snd_DoEndMs(int entry);
int Snd_DoStartMs(int entry);
int Snd_DoLoopStartMs(int entry);
int Snd_DoPan(int entry);
int Snd_DoSpeed(int entry);
int Snd_DoExists(int entry);
int Snd_DoUnload(int entry);

int Snd_LevelLeft(SoundRecord* r);
int Snd_LevelRight(SoundRecord* r);
