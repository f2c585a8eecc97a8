// The motion wrapper library: its calling interface and the loaded entry table.
//
// The wrapper drives the motion driver for the engine. It is a shared library in the game
// folder named "RIVevid.dll" (the driver, "emotedriver.dll", is only checked for being
// loadable). Each entry the engine calls is exported as a C function named after its
// ordinal, "emote_entry_<ordinal>", with the signature below. Handles are opaque, 0 is
// none; floats are 32-bit; times are frames (milliseconds × 0.06); timeline and label names
// are UTF-8, variable names pass as the engine holds them (code page 932). A wrapper built
// for this engine includes this header and writes EMOTE_DECLARE_EXPORTS, so the compiler
// checks every signature.
#pragma once
#include <cstddef>
#include <cstdint>

using EmoteHandle = uintptr_t;

// What the driver is created on: the drawing device, and two words that stay 0.
struct EmoteDriverDesc {
    void* device;
    uintptr_t reserved[2];
};

// What entry 121 points the driver at: the picture the next draw goes into. B, G, R, A bytes,
// rows top-down `pitch` bytes apart, at the main window's logical size; the engine clears it
// to 0x00808080 (grey, alpha 0) before each draw and shows what the player left there.
struct EmoteTexture {
    uint8_t* pixels;
    int32_t width, height, pitch;
};

// The engine's pixel filter, run by the wrapper over a motion file's pixels (B, G, R, A
// bytes; a whole number of pixels).
using EmotePixelFilter = void (*)(uint8_t* pixels, uint32_t bytes);

// ordinal, member, result, parameters
#define EMOTE_ENTRY_LIST(X)                                                                                  \
    X(2, createDriver, EmoteHandle, (const EmoteDriverDesc* desc))                                           \
    X(3, filterPixels, void, (uint8_t * image, size_t size, EmotePixelFilter filter))                        \
    X(102, releaseDriver, void, (EmoteHandle driver))                                                        \
    X(119, loadPlayer, void, (EmoteHandle driver, const uint8_t* image, size_t size, EmoteHandle* player))   \
    X(121, setDriverTarget, void, (EmoteHandle driver, EmoteTexture * texture))                               \
    X(202, deletePlayer, void, (EmoteHandle player))                                                         \
    X(205, startPlayer, void, (EmoteHandle player))                                                          \
    X(208, setPersistent, void, (EmoteHandle player, uint8_t on))                                            \
    X(212, setPlayerFlag, void, (EmoteHandle player, int32_t on))                                            \
    X(214, setRatioFirst, void, (EmoteHandle player, float ratio))                                           \
    X(216, setRatioThird, void, (EmoteHandle player, float ratio))                                           \
    X(218, setRatioSecond, void, (EmoteHandle player, float ratio))                                          \
    X(220, setOffset, void, (EmoteHandle player, float x, float y, float frames, float easing))              \
    X(222, setScale, void, (EmoteHandle player, float scale, float frames, float easing))                    \
    X(224, setRotation, void, (EmoteHandle player, float radians, float frames, float easing))               \
    X(226, setColour, void, (EmoteHandle player, uint32_t rgba, float frames, float easing))                 \
    X(228, variableCount, uint32_t, (EmoteHandle player))                                                    \
    X(229, variableName, const char*, (EmoteHandle player, uint32_t index))                                  \
    X(233, setVariable, void,                                                                                \
      (EmoteHandle player, const char* name, float value, float frames, float easing))                       \
    X(234, variableValue, float, (EmoteHandle player, const char* name))                                     \
    X(235, startEffect, void, (EmoteHandle player, float p0, float p1, float p2, float p3, float p4))        \
    X(236, stopEffect, void, (EmoteHandle player))                                                           \
    X(244, hasLabel, uint8_t, (EmoteHandle player, const char* label))                                       \
    X(245, playTimeline, void, (EmoteHandle player, const char* timeline, int32_t mode))                     \
    X(246, isTimelinePlaying, uint8_t, (EmoteHandle player, const char* timeline))                           \
    X(247, stopTimeline, void, (EmoteHandle player, const char* timeline))                                   \
    X(248, setTimelineRatio, void,                                                                           \
      (EmoteHandle player, const char* timeline, float ratio, float frames, float easing, uint8_t flag))     \
    X(251, fadeOutTimeline, void, (EmoteHandle player, const char* timeline, float frames, float easing))    \
    X(252, isStateSet, uint8_t, (EmoteHandle player))                                                        \
    X(253, trigger, void, (EmoteHandle player))                                                              \
    X(254, progress, void, (EmoteHandle player, float frames))                                               \
    X(255, isAnimating, uint8_t, (EmoteHandle player))                                                       \
    X(256, draw, void, (EmoteHandle player))

inline constexpr int EMOTE_ENTRY_COUNT = 33;

#define EMOTE_DECLARE_EXPORT(ordinal, member, result, params) extern "C" result emote_entry_##ordinal params;
#define EMOTE_DECLARE_EXPORTS EMOTE_ENTRY_LIST(EMOTE_DECLARE_EXPORT)

// Every entry, bound at load; all null while the bridge is not loaded.
struct EmoteEntries {
#define EMOTE_MEMBER(ordinal, member, result, params) result(*member) params = nullptr;
    EMOTE_ENTRY_LIST(EMOTE_MEMBER)
#undef EMOTE_MEMBER
};

// Play modes of playTimeline.
inline constexpr int32_t EMOTE_MODE_MAIN = 1;
inline constexpr int32_t EMOTE_MODE_SECOND = 3;

extern EmoteEntries g_emote;
// 1 while the wrapper is loaded with every entry; read by every subsystem that has motion
// paths.
extern uint8_t g_emoteReady;

// The three calls the frame loop and the shutdown make, which answer 0 or do nothing
// without the bridge.
inline uint8_t EmoteDll_IsAnimating(EmoteHandle player)
{
    return g_emoteReady ? g_emote.isAnimating(player) : 0;
}
inline uint8_t EmoteDll_IsTimelinePlaying(EmoteHandle player, const char* timeline)
{
    return g_emoteReady ? g_emote.isTimelinePlaying(player, timeline) : 0;
}
inline void EmoteDll_ReleaseDriver(EmoteHandle driver)
{
    if (g_emoteReady) g_emote.releaseDriver(driver);
}
