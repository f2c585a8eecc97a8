// The vorbisfile loader (platform/vorbis.h). The library stays loaded for the rest of the
// process: the sound thread may still be in it while the process ends.
#include "platform/vorbis.h"

#include "platform/library.h"

namespace {

// The interface version Debian's libvorbisfile has kept since its first release.
constexpr char SONAME[] = "libvorbisfile.so.3";

const char* Resolve(const PlatLibrary& library, PlatVorbis* t)
{
    const char* missing = nullptr;
#define RESOLVE(name) Plat_ResolveFunction(library, #name, t->name, missing);
    PLAT_VORBIS_FUNCTIONS(RESOLVE)
#undef RESOLVE
    return missing;
}

} // namespace

const PlatVorbis* Plat_Vorbis(std::string* firstFailure)
{
    // Never freed: a decoder may still be in the library while the process ends.
    static PlatLibraryTable<PlatVorbis>* const loaded = new PlatLibraryTable<PlatVorbis>(SONAME, Resolve);
    return loaded->Get(firstFailure);
}
