// The motion wrapper loader: dlopen from the game folder, every entry checked at load.
#include "media/emote_bridge.h"

#include "foundation/err.h"
#include "include/engine_paths.h"
#include "platform/game_names.h"
#include "platform/library.h"

#include <string>

// Finds two libraries in the game folder, opens one just to see that it loads, keeps the other
// open and fills a table of entry pointers from it. The ready flag goes up only once the whole
// table is bound. Loading begins with the same teardown that freeing uses, so it can be repeated.
EmoteEntries g_emote;
uint8_t g_emoteReady = 0;

namespace {

PlatLibrary g_emoteDll;

// The real path of a library in the game folder, found in any letter case; empty if absent.
std::string GameLibrary(const char* name)
{
    std::string real;
    // No separator is added between the two parts, so g_exeFolder has to end with one.
    std::string engineName = std::string(g_exeFolder) + name;
    if (!Plat_ResolveGameName(engineName.c_str(), &real) || Plat_PathKind(real) != PLAT_PATH_FILE)
        return std::string();
    return real;
}

void* LibrarySymbol(void* library, const char* symbol)
{
    return static_cast<PlatLibrary*>(library)->Symbol(symbol);
}

} // namespace

bool Emote_BindEntries(void* (*lookup)(void* context, const char* symbol), void* context, EmoteEntries* out)
{
    // Entries gather in a local, so the caller's table is written once, full or empty, and never
    // half bound.
    EmoteEntries e;
    bool complete = true;
// The ordinal is turned into text and joined to the prefix: an ordinal of 7 looks up
// "emote_entry_7". The cast takes its type from the member, so result and params go unused here.
#define EMOTE_BIND(ordinal, member, result, params)                                                          \
    if (void* address = lookup(context, "emote_entry_" #ordinal)) {                                          \
        e.member = reinterpret_cast<decltype(e.member)>(address);                                            \
    } else {                                                                                                 \
        complete = false;                                                                                    \
    }
    EMOTE_ENTRY_LIST(EMOTE_BIND)
#undef EMOTE_BIND
    *out = complete ? e : EmoteEntries{};
    return complete;
}

bool Emote_GameShipsBridge()
{
    return !GameLibrary("emotedriver.dll").empty() && !GameLibrary("RIVevid.dll").empty();
}

int Emote_LoadBridge()
{
    Emote_FreeBridge();
    std::string driver = GameLibrary("emotedriver.dll");
    std::string wrapper = GameLibrary("RIVevid.dll");
    if (driver.empty() || wrapper.empty()) return 0;
    {
        PlatLibrary presence;
        if (!presence.Open(driver)) {
            Log_Debug("emotedriver.dll: %s", presence.Error().c_str());
            return 0;
        }
    }
    if (!g_emoteDll.Open(wrapper)) {
        Log_Debug("RIVevid.dll: %s", g_emoteDll.Error().c_str());
        return 0;
    }
    // A failed bind has already left g_emote empty, so only the library remains to be closed.
    if (!Emote_BindEntries(LibrarySymbol, &g_emoteDll, &g_emote)) {
        Log_Debug("RIVevid.dll: an entry is missing");
        g_emoteDll.Close();
        return 0;
    }
    g_emoteReady = 1;
    return 0;
}

void Emote_FreeBridge()
{
    // The entries point into the library, so the flag and the table are cleared before it is
    // closed.
    g_emoteReady = 0;
    g_emote = EmoteEntries{};
    g_emoteDll.Close();
}
