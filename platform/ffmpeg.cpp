// The FFmpeg loader (platform/ffmpeg.h): dlopen of each library by the file name its build
// version gives, then every function of the table looked up in its library. The libraries
// stay loaded for the rest of the process: a movie or sound thread may still be in them while
// the process ends.
#include "platform/ffmpeg.h"

#include "platform/library.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>

namespace {

#define PLAT_STRINGIFY_(x) #x
#define PLAT_STRINGIFY(x) PLAT_STRINGIFY_(x)

enum FfmpegLibrary { AVUTIL, AVCODEC, AVFORMAT, SWSCALE, SWRESAMPLE, LIBRARY_COUNT };

// Each library's dependencies come before it.
const char* const SONAMES[LIBRARY_COUNT] = {
    "libavutil.so." PLAT_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." PLAT_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." PLAT_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    "libswscale.so." PLAT_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libswresample.so." PLAT_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
};

struct Loaded {
    PlatLibrary libraries[LIBRARY_COUNT];
    PlatFfmpeg table = {};
    bool ok = false;
    std::string failure;
};

Loaded* Load()
{
    auto* loaded = new Loaded;
    for (int n = 0; n < LIBRARY_COUNT; ++n) {
        if (!loaded->libraries[n].OpenInstalled(SONAMES[n])) {
            loaded->failure = loaded->libraries[n].Error();
            for (PlatLibrary& library : loaded->libraries) library.Close();
            return loaded;
        }
    }
    PlatFfmpeg& t = loaded->table;
    const char* missing = nullptr;
#define PLAT_FFMPEG_RESOLVE(library, name) Plat_ResolveFunction(loaded->libraries[library], #name, t.name, missing);
    PLAT_FFMPEG_FUNCTIONS(PLAT_FFMPEG_RESOLVE)
#undef PLAT_FFMPEG_RESOLVE
    if (missing) {
        loaded->failure = std::string(missing) + " is missing";
        for (PlatLibrary& library : loaded->libraries) library.Close();
        return loaded;
    }
    // Damaged game files are refused through results; the libraries' own log stays quiet.
    t.av_log_set_level(AV_LOG_QUIET);
    loaded->ok = true;
    return loaded;
}

std::atomic<bool> s_failureTold{false};

} // namespace

const PlatFfmpeg* Plat_Ffmpeg(std::string* firstFailure)
{
    static const Loaded* const loaded = Load();
    if (loaded->ok) return &loaded->table;
    if (firstFailure && !s_failureTold.exchange(true)) *firstFailure = "FFmpeg: " + loaded->failure;
    return nullptr;
}

SwrContext* Plat_FfmpegResamplerTo16(const PlatFfmpeg& ff, AVFrame& frame, int channels, int rate)
{
    AVChannelLayout layout;
    ff.av_channel_layout_default(&layout, channels);
    SwrContext* resampler = nullptr;
    const int made = ff.swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_S16, rate, &frame.ch_layout,
                                            static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    ff.av_channel_layout_uninit(&layout);
    if (made < 0 || ff.swr_init(resampler) < 0) {
        ff.swr_free(&resampler);
        return nullptr;
    }
    return resampler;
}
