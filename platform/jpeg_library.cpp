// The libjpeg loader (platform/jpeg_library.h). The library stays loaded for the rest of the
// process.
#include "platform/jpeg_library.h"

#include "platform/library.h"

namespace {

#define PLAT_STRINGIFY_(x) #x
#define PLAT_STRINGIFY(x) PLAT_STRINGIFY_(x)
// The library of the interface the engine was built against: libjpeg.so.62 for version 6b's.
constexpr char SONAME[] = "libjpeg.so." PLAT_STRINGIFY(JPEG_LIB_VERSION);

const char* Resolve(const PlatLibrary& library, PlatJpeg* t)
{
    const char* missing = nullptr;
#define RESOLVE(name) Plat_ResolveFunction(library, #name, t->name, missing);
    PLAT_JPEG_FUNCTIONS(RESOLVE)
#undef RESOLVE
    return missing;
}

} // namespace

const PlatJpeg* Plat_Jpeg(std::string* firstFailure)
{
    // Never freed: a decoder may still be in the library while the process ends.
    static PlatLibraryTable<PlatJpeg>* const loaded = new PlatLibraryTable<PlatJpeg>(SONAME, Resolve);
    return loaded->Get(firstFailure);
}
