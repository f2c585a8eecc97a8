// Sound: the sound thread drains the command ring that script commands post to, and streams
// every playing sound of the sound tree "S0" (Ogg Vorbis and WAV, with loops, fades, volume,
// pan and speed) to the audio mixer of platform/audio.h. Scripts load, play and query sounds
// through command slots 87 to 89.
//
// Other players of sound (movies) make their own push voice in the mixer
// (Plat_VoiceCreateStream) and set its level with Snd_VolumeLaw, so a volume sounds the same
// wherever it is given.
#pragma once
#include <atomic>
#include <cstdint>

// 0xFF not started, 0 running, 1 ended; written under g_lock (the shutdown waits on it).
extern std::atomic<uint8_t> g_soundThreadState;

// The sound tree's records: registered before the trees are created.
void Snd_RegisterTreeOwner();

// Starts the sound thread; 0, or -1 when the start-up must end. A sound device that cannot be
// opened leaves the sound mode off (g_soundMode 0) and is no failure.
int Snd_Start();
// After the stop flag is set: waits until the sound thread has ended and joins it (a thread
// the start-up's watchdog gave up on is left to itself).
void Snd_Shutdown();

// The volume law: a script volume 0..256 in hundredths of a decibel (-10000..0).
int32_t Snd_VolumeLaw(int32_t v);

// Slot 87: loads, plays, pauses, fades and changes sounds. Slot 88: releases them. Slot 89:
// stores a sound's state into a script variable.
int Cmd_Sound();
int Cmd_SoundRelease();
int Cmd_SoundQuery();

// For tests: how often the sound thread has woken (turns of its loop), so a test sees that a
// quiet game's thread sleeps.
extern std::atomic<uint64_t> g_sndWakeups;
// For tests. The device open the sound thread calls (Plat_AudioOpen unless replaced): 0, or
// the Windows result code it stands for (DSERR_NODRIVER and the others of SndOpenResult).
extern int (*g_sndOpenDevice)();
enum SndOpenResult : int {
    SND_OPEN_OK = 0,
    SND_OPEN_ALLOCATED = 1,
    SND_OPEN_NO_DRIVER = 2,
    SND_OPEN_OUT_OF_MEMORY = 3,
    SND_OPEN_INVALID_ARG = 4,
    SND_OPEN_NO_AGGREGATION = 5,
    SND_OPEN_COOPERATIVE = -1,
    SND_OPEN_OTHER = 6,
};
// Runs the sound system without its thread: the ring, the ROOT sound and the capture mixer
// are set up and every wait runs ticks itself (Snd_ServiceTick, sound/sound_record.h), so a
// test drives time with the fake clock and pulls the mix with Plat_AudioRender. 0 or -1.
int Snd_StartManual();
// Frees every sound and closes the capture; the state is "ended".
void Snd_StopManual();
