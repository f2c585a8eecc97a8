// FFmpeg's libraries, loaded when a movie or a converted sound first needs them, so that a
// game without either never pays for their start-up time and memory. The engine includes
// FFmpeg's headers for their types and calls every function through the one table below;
// nothing links the libraries.
//
// The libraries opened are those of the FFmpeg the engine was built against (the major
// version of each is part of its file name), so another FFmpeg cannot be picked up by
// accident: it fails to load instead.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

// Every function the engine calls, with the library that exports it.
#define PLAT_FFMPEG_FUNCTIONS(X)                                                                             \
    X(AVUTIL, av_log_set_level)                                                                              \
    X(AVUTIL, av_frame_alloc)                                                                                \
    X(AVUTIL, av_frame_free)                                                                                 \
    X(AVUTIL, av_frame_unref)                                                                                \
    X(AVUTIL, av_rescale_q)                                                                                  \
    X(AVUTIL, av_channel_layout_default)                                                                     \
    X(AVUTIL, av_channel_layout_uninit)                                                                      \
    X(AVUTIL, av_mallocz)                                                                                    \
    X(AVCODEC, avcodec_find_decoder)                                                                         \
    X(AVCODEC, avcodec_alloc_context3)                                                                       \
    X(AVCODEC, avcodec_parameters_to_context)                                                                \
    X(AVCODEC, avcodec_open2)                                                                                \
    X(AVCODEC, avcodec_free_context)                                                                         \
    X(AVCODEC, avcodec_send_packet)                                                                          \
    X(AVCODEC, avcodec_receive_frame)                                                                        \
    X(AVCODEC, av_packet_alloc)                                                                              \
    X(AVCODEC, av_packet_free)                                                                               \
    X(AVCODEC, av_packet_unref)                                                                              \
    X(AVCODEC, av_packet_move_ref)                                                                           \
    X(AVCODEC, av_new_packet)                                                                                \
    X(AVCODEC, av_parser_init)                                                                               \
    X(AVCODEC, av_parser_parse2)                                                                             \
    X(AVCODEC, av_parser_close)                                                                              \
    X(AVFORMAT, avformat_alloc_context)                                                                      \
    X(AVFORMAT, avformat_open_input)                                                                         \
    X(AVFORMAT, avformat_find_stream_info)                                                                   \
    X(AVFORMAT, avformat_close_input)                                                                        \
    X(AVFORMAT, av_find_best_stream)                                                                         \
    X(AVFORMAT, av_read_frame)                                                                               \
    X(AVFORMAT, avformat_get_riff_audio_tags)                                                                \
    X(AVFORMAT, av_codec_get_id)                                                                             \
    X(SWSCALE, sws_getCachedContext)                                                                         \
    X(SWSCALE, sws_scale)                                                                                    \
    X(SWSCALE, sws_freeContext)                                                                              \
    X(SWRESAMPLE, swr_alloc_set_opts2)                                                                       \
    X(SWRESAMPLE, swr_init)                                                                                  \
    X(SWRESAMPLE, swr_get_out_samples)                                                                       \
    X(SWRESAMPLE, swr_convert)                                                                               \
    X(SWRESAMPLE, swr_free)

struct PlatFfmpeg {
#define PLAT_FFMPEG_MEMBER(library, name) decltype(&::name) name;
    PLAT_FFMPEG_FUNCTIONS(PLAT_FFMPEG_MEMBER)
#undef PLAT_FFMPEG_MEMBER
};

// The table, the libraries loaded by the first call from any thread (a second thread asking
// meanwhile waits for that load); their own log is silenced. Null when they cannot be loaded,
// then and at every later call without trying again. The caller that meets the failure first
// gets its reason in `firstFailure` (left alone otherwise), so it is told once.
const PlatFfmpeg* Plat_Ffmpeg(std::string* firstFailure);

// A resampler from `frame`'s sample format, layout and rate to interleaved signed 16-bit
// samples of `channels` channels at `rate`, made and initialised; null when either step
// fails (nothing is left allocated).
SwrContext* Plat_FfmpegResamplerTo16(const PlatFfmpeg& ff, AVFrame& frame, int channels, int rate);
