// The vorbisfile loader (platform/vorbis.h). The library stays loaded for the rest of the
// process: the sound thread may still be in it while the process ends.
#include "platform/vorbis.h"

#include "platform/library.h"

#include <atomic>

namespace {

// The interface version Debian's libvorbisfile has kept since its first release.
constexpr char SONAME[] = "libvorbisfile.so.3";

struct Loaded {
    PlatLibrary library;
    PlatVorbis table = {};
    bool ok = false;
    std::string failure;
};

Loaded* Load()
{
    auto* loaded = new Loaded;
    if (!loaded->library.OpenInstalled(SONAME)) {
        loaded->failure = loaded->library.Error();
        return loaded;
    }
    PlatVorbis& t = loaded->table;
    const char* missing = nullptr;
#define PLAT_VORBIS_RESOLVE(name)                                                                            \
    t.name = reinterpret_cast<decltype(t.name)>(loaded->library.Symbol(#name));                              \
    if (!t.name && !missing) missing = #name;
    PLAT_VORBIS_FUNCTIONS(PLAT_VORBIS_RESOLVE)
#undef PLAT_VORBIS_RESOLVE
    if (missing) {
        loaded->failure = std::string(missing) + " is missing";
        loaded->library.Close();
        return loaded;
    }
    loaded->ok = true;
    return loaded;
}

std::atomic<bool> s_failureTold{false};

} // namespace

const PlatVorbis* Plat_Vorbis(std::string* firstFailure)
{
    static const Loaded* const loaded = Load();
    if (loaded->ok) return &loaded->table;
    if (firstFailure && !s_failureTold.exchange(true)) *firstFailure = std::string(SONAME) + ": " + loaded->failure;
    return nullptr;
}
