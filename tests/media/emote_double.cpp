// A stand-in motion wrapper for the tests: every entry the engine calls, answering from a
// little state of its own and writing each call to a log that tests read through
// emote_double_log(). A player draws a known picture into the target of entry 121 (see
// EmoteDoublePixel). Built twice: complete, and without entry EMOTE_DOUBLE_WITHOUT.
#include "include/emote_wrapper.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#ifndef EMOTE_DOUBLE_WITHOUT
// Zero matches no ordinal, so the default build is complete. Only entry 246 has a guard below;
// leaving out another needs a guard of its own around it.
#define EMOTE_DOUBLE_WITHOUT 0
#endif

// The definitions below name no linkage and take it from these declarations, which must come
// first: the bridge looks the entries up by their plain names.
EMOTE_DECLARE_EXPORTS

extern "C" const char* emote_double_log();
extern "C" void emote_double_clear();

// The size of the block a player draws.
#define EMOTE_DOUBLE_BLOCK_W 24
// At this size 10 x ends at 230 and 15 y at 225, so no two columns or rows share a colour value.
// Beyond 26 columns or 18 rows the bytes would wrap.
#define EMOTE_DOUBLE_BLOCK_H 16

namespace {

// The one driver handle: entry 2 hands it out and entry 119 accepts no other. It must not be 0,
// which means failure.
constexpr EmoteHandle kDriver = 0xD0;

struct Player {
    std::map<std::string, float> variables;
    // Filled by entry 245 and emptied by 247 and 251. Being a set, it needs one stop even after
    // the same timeline was started twice.
    std::set<std::string> playing;
    // Once entry 253 sets this, it stays set for as long as the player exists.
    bool triggered = false;
    float frames = 0;           // advanced in all
    float offsetX = 0, offsetY = 0;
};

std::string g_log;
std::map<EmoteHandle, Player> g_players;
// Not reset by emote_double_clear, so a handle from before a clear does not come to mean a later
// player.
EmoteHandle g_nextPlayer = 0x100;
// Borrowed from the caller of entry 121: the texture must outlive every draw until it is replaced
// or cleared.
EmoteTexture* g_target = nullptr;

void Log(const char* format, ...)
{
    // A longer line is cut at 255 characters; it still gets its newline.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_log += line;
    g_log += '\n';
}

// Null for an unknown or deleted handle, which the entries then ignore or answer with 0 or an
// empty string.
Player* Find(EmoteHandle player)
{
    auto it = g_players.find(player);
    return it == g_players.end() ? nullptr : &it->second;
}

} // namespace

// The pointer is good only until the next logged call or clear, since both change the string.
const char* emote_double_log()
{
    return g_log.c_str();
}

void emote_double_clear()
{
    g_log.clear();
    g_players.clear();
    g_target = nullptr;
}

// The picture a player draws: a block of EMOTE_DOUBLE_BLOCK_W x EMOTE_DOUBLE_BLOCK_H opaque
// pixels whose top-left corner is the player's offset rounded, clipped to the target; pixel
// (x, y) of the block is B = 10 x, G = 15 y, R = the frames advanced so far (each modulo
// 256), A = 255. The rest of the target stays as the engine left it.
static void emote_double_draw(const Player& p)
{
    if (!g_target || !g_target->pixels) return;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    const long left = std::lround(p.offsetX), top = std::lround(p.offsetY);
    for (int y = 0; y < EMOTE_DOUBLE_BLOCK_H; ++y)
        for (int x = 0; x < EMOTE_DOUBLE_BLOCK_W; ++x) {
            const long tx = left + x, ty = top + y;
            // Clipping cuts the block without shifting it: at offset -4 the target's first column
            // shows block column 4, with B = 40.
            if (tx < 0 || ty < 0 || tx >= g_target->width || ty >= g_target->height) continue;
            uint8_t* q = g_target->pixels + ty * g_target->pitch + tx * 4;
            q[0] = static_cast<uint8_t>(10 * x);
            q[1] = static_cast<uint8_t>(15 * y);
            // Goes through long because converting a float outside the byte range directly is
            // undefined. 300.7 frames become 300, stored as 44.
            q[2] = static_cast<uint8_t>(static_cast<long>(p.frames));
            q[3] = 255;
        }
}

EmoteHandle emote_entry_2(const EmoteDriverDesc* desc)
{
    Log("2 %d", desc && desc->device ? 1 : 0);
    return desc && desc->device ? kDriver : 0;
}

void emote_entry_3(uint8_t* image, size_t size, EmotePixelFilter filter)
{
    Log("3 %zu", size);
    // Rounds down to whole 4-byte pixels, so 9 bytes are filtered as 8 and fewer than 4 not at
    // all.
    if (filter && size >= 4) filter(image, static_cast<uint32_t>(size & ~size_t{3}));
}

void emote_entry_102(EmoteHandle driver)
{
    Log("102 %#zx", static_cast<size_t>(driver));
}

// Reports through *player, zeroed first so that a wrong driver or an empty file leaves 0. The data
// itself is not looked at.
void emote_entry_119(EmoteHandle driver, const uint8_t*, size_t size, EmoteHandle* player)
{
    Log("119 %zu", size);
    *player = 0;
    if (driver != kDriver || size == 0) return;
    *player = g_nextPlayer++;
    // Indexing the map creates the player with its default state.
    g_players[*player];
}

void emote_entry_121(EmoteHandle, EmoteTexture* texture)
{
    Log("121 %d", texture ? 1 : 0);
    g_target = texture;
}

void emote_entry_202(EmoteHandle player)
{
    Log("202");
    g_players.erase(player);
}

void emote_entry_205(EmoteHandle)
{
    Log("205");
}

// This entry, like 212 to 218, only logs its value; nothing is stored, so later draws do not
// change.
void emote_entry_208(EmoteHandle, uint8_t on)
{
    Log("208 %d", on);
}

void emote_entry_212(EmoteHandle, int32_t on)
{
    Log("212 %d", on);
}

void emote_entry_214(EmoteHandle, float ratio)
{
    Log("214 %.2f", ratio);
}

void emote_entry_216(EmoteHandle, float ratio)
{
    Log("216 %.2f", ratio);
}

void emote_entry_218(EmoteHandle, float ratio)
{
    Log("218 %.2f", ratio);
}

// The offset jumps at once; frames and easing are only logged, so a draw right after shows the
// final place.
void emote_entry_220(EmoteHandle player, float x, float y, float frames, float easing)
{
    Log("220 %.2f %.2f %.2f %.2f", x, y, frames, easing);
    if (Player* p = Find(player)) {
        p->offsetX = x;
        p->offsetY = y;
    }
}

void emote_entry_222(EmoteHandle, float scale, float frames, float easing)
{
    Log("222 %.2f %.2f %.2f", scale, frames, easing);
}

void emote_entry_224(EmoteHandle, float radians, float frames, float easing)
{
    Log("224 %.2f %.2f %.2f", radians, frames, easing);
}

void emote_entry_226(EmoteHandle, uint32_t rgba, float frames, float easing)
{
    Log("226 %08x %.2f %.2f", rgba, frames, easing);
}

uint32_t emote_entry_228(EmoteHandle player)
{
    Player* p = Find(player);
    return p ? static_cast<uint32_t>(p->variables.size()) : 0;
}

// The index follows name order, not the order of setting. The returned text is the map's own key
// and lasts as long as the player does.
const char* emote_entry_229(EmoteHandle player, uint32_t index)
{
    Player* p = Find(player);
    if (!p || index >= p->variables.size()) return "";
    auto it = p->variables.begin();
    std::advance(it, index);
    return it->first.c_str();
}

void emote_entry_233(EmoteHandle player, const char* name, float value, float frames, float)
{
    Log("233 %s %.3f %.2f", name, value, frames);
    if (Player* p = Find(player)) p->variables[name] = value;
}

// Uses find, since indexing would add the asked name and raise the count of entry 228.
float emote_entry_234(EmoteHandle player, const char* name)
{
    Player* p = Find(player);
    if (!p) return 0.0f;
    auto it = p->variables.find(name);
    return it == p->variables.end() ? 0.0f : it->second;
}

void emote_entry_235(EmoteHandle, float p0, float p1, float p2, float p3, float p4)
{
    Log("235 %.1f %.1f %.1f %.1f %.1f", p0, p1, p2, p3, p4);
}

void emote_entry_236(EmoteHandle)
{
    Log("236");
}

uint8_t emote_entry_244(EmoteHandle player, const char* label)
{
    return Find(player) && std::string(label) == "start" ? 1 : 0;
}

void emote_entry_245(EmoteHandle player, const char* timeline, int32_t mode)
{
    Log("245 %s %d", timeline, mode);
    if (Player* p = Find(player)) p->playing.insert(timeline);
}

#if EMOTE_DOUBLE_WITHOUT != 246
uint8_t emote_entry_246(EmoteHandle player, const char* timeline)
{
    Player* p = Find(player);
    if (!p) return 0;
    return (timeline[0] ? p->playing.count(timeline) > 0 : !p->playing.empty()) ? 1 : 0;
}
#endif

void emote_entry_247(EmoteHandle player, const char* timeline)
{
    Log("247 %s", timeline);
    if (Player* p = Find(player)) p->playing.erase(timeline);
}

void emote_entry_248(EmoteHandle, const char* timeline, float ratio, float frames, float easing, uint8_t flag)
{
    Log("248 %s %.2f %.2f %.2f %d", timeline, ratio, frames, easing, flag);
}

// Stops the timeline at once, whatever the frames say.
void emote_entry_251(EmoteHandle player, const char* timeline, float frames, float)
{
    Log("251 %s %.2f", timeline, frames);
    if (Player* p = Find(player)) p->playing.erase(timeline);
}

uint8_t emote_entry_252(EmoteHandle player)
{
    Player* p = Find(player);
    return p && p->triggered ? 1 : 0;
}

void emote_entry_253(EmoteHandle player)
{
    Log("253");
    if (Player* p = Find(player)) p->triggered = true;
}

// Adds up over calls, and the sum becomes the red byte of the next draw.
void emote_entry_254(EmoteHandle player, float frames)
{
    Log("254 %.2f", frames);
    if (Player* p = Find(player)) p->frames += frames;
}

uint8_t emote_entry_255(EmoteHandle player)
{
    Player* p = Find(player);
    return p && !p->playing.empty() ? 1 : 0;
}

// Draws from the state at this moment, so entry 121 must have set a target and any offset or
// frames must come earlier. Without a target or a known player it only logs.
void emote_entry_256(EmoteHandle player)
{
    Log("256");
    if (const Player* p = Find(player)) emote_double_draw(*p);
}
