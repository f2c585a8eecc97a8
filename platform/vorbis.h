// libvorbisfile, loaded when the first Ogg Vorbis sound needs it, so that a game without one
// never pays for its loading. The engine includes its header for the types and calls every
// function through the one table below; nothing links the library.
#pragma once
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <string>

#define PLAT_VORBIS_FUNCTIONS(X)                                                                             \
    X(ov_open_callbacks)                                                                                     \
    X(ov_clear)                                                                                              \
    X(ov_seekable)                                                                                           \
    X(ov_streams)                                                                                            \
    X(ov_info)                                                                                               \
    X(ov_time_total)                                                                                         \
    X(ov_pcm_seek)                                                                                           \
    X(ov_pcm_tell)                                                                                           \
    X(ov_read)

struct PlatVorbis {
#define PLAT_VORBIS_MEMBER(name) decltype(&::name) name;
    PLAT_VORBIS_FUNCTIONS(PLAT_VORBIS_MEMBER)
#undef PLAT_VORBIS_MEMBER
};

// The table, the library loaded by the first call from any thread (another thread asking
// meanwhile waits for that load). Null when it cannot be loaded, then and at every later call
// without trying again; the caller that meets the failure first gets its reason in
// `firstFailure` (left alone otherwise), so it is told once.
const PlatVorbis* Plat_Vorbis(std::string* firstFailure);
