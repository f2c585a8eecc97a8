// The libjpeg loader (platform/jpeg_library.h). The library stays loaded for the rest of the
// process.
#include "platform/jpeg_library.h"

#include "platform/library.h"

#include <atomic>

namespace {

#define PLAT_STRINGIFY_(x) #x
#define PLAT_STRINGIFY(x) PLAT_STRINGIFY_(x)
// The library of the interface the engine was built against: libjpeg.so.62 for version 6b's.
constexpr char SONAME[] = "libjpeg.so." PLAT_STRINGIFY(JPEG_LIB_VERSION);

struct Loaded {
    PlatLibrary library;
    PlatJpeg table = {};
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
    PlatJpeg& t = loaded->table;
    const char* missing = nullptr;
#define PLAT_JPEG_RESOLVE(name)                                                                              \
    t.name = reinterpret_cast<decltype(t.name)>(loaded->library.Symbol(#name));                              \
    if (!t.name && !missing) missing = #name;
    PLAT_JPEG_FUNCTIONS(PLAT_JPEG_RESOLVE)
#undef PLAT_JPEG_RESOLVE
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

const PlatJpeg* Plat_Jpeg(std::string* firstFailure)
{
    static const Loaded* const loaded = Load();
    if (loaded->ok) return &loaded->table;
    if (firstFailure && !s_failureTold.exchange(true)) *firstFailure = std::string(SONAME) + ": " + loaded->failure;
    return nullptr;
}
