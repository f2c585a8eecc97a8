// Sound: the sound thread drains the command ring that script commands post to, and streams
// every playing sound of the sound tree "S0" (Ogg Vorbis and WAV, with loops, fades, volume,
// pan and speed) to the audio output. Scripts load, play and query sounds through command
// slots 87 to 89.
#pragma once
#include <cstdint>

// 0xFF not started, 0 running, 1 ended; written under g_lock (the shutdown waits on it).
extern uint8_t g_soundThreadState;

// Starts the sound thread; 0, or -1 when the start-up must end. A sound device that cannot be
// opened leaves the sound mode off (g_soundMode 0) and is no failure.
int Snd_Start();

// Slot 87: loads, plays, pauses, fades and changes sounds. Slot 88: releases them. Slot 89:
// stores a sound's state into a script variable.
int Cmd_Sound();
int Cmd_SoundRelease();
int Cmd_SoundQuery();
