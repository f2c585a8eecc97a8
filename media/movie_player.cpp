// The FFmpeg movie player (media/movie_player.h).
#include "media/movie_player.h"

#include "platform/audio.h"
#include "platform/platform.h"

#include "platform/ffmpeg.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr size_t PICTURES_AHEAD = 3;
constexpr uint32_t AUDIO_FRAME_BYTES = PLAT_AUDIO_CHANNELS * 2;
constexpr uint32_t VOICE_BYTES = PLAT_AUDIO_RATE * AUDIO_FRAME_BYTES / 2; // half a second
// Sound decoded ahead of a mixer that does not take it is kept up to this much, then the
// oldest goes, so a stalled mixer never stalls the pictures.
constexpr size_t AUDIO_PENDING_MAX = PLAT_AUDIO_RATE * AUDIO_FRAME_BYTES * 10;
constexpr int64_t SOUND_GRACE_MS = 1000;
constexpr auto IDLE_WAIT = std::chrono::milliseconds(5);

} // namespace

struct MoviePlayer {
    const PlatFfmpeg* ff = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1, audioIndex = -1;
    int64_t videoStart = 0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    PlatVoice* voice = nullptr;
    int32_t width = 0, height = 0;
    int64_t lastPictureMs = -1;
    int64_t pictureStepMs = 0;

    std::mutex lock; // guards everything below it
    std::condition_variable wake;
    std::deque<MoviePicture> pictures;
    std::vector<uint8_t> pendingAudio;
    int64_t audioFrames = 0;
    int64_t endMs = 0;
    bool decodeDone = false;
    bool clockStarted = false;
    uint32_t clockStart = 0;

    std::atomic<bool> stop{false};
    std::thread thread;

    ~MoviePlayer()
    {
        Plat_VoiceRelease(voice);
        if (!ff) return;
        ff->swr_free(&resampler);
        ff->sws_freeContext(scaler);
        ff->av_frame_free(&frame);
        ff->av_packet_free(&packet);
        ff->avcodec_free_context(&video);
        ff->avcodec_free_context(&audio);
        ff->avformat_close_input(&format);
    }

    int64_t ToMs(int64_t ts, AVRational base) const
    {
        return ff->av_rescale_q(ts, base, AVRational{1, 1000});
    }

    int64_t Clock(uint32_t now)
    {
        if (!clockStarted) {
            clockStarted = true;
            clockStart = now;
            if (voice) Plat_VoicePlay(voice, true);
        }
        return static_cast<int64_t>(now - clockStart);
    }

    bool AddPicture()
    {
        if (frame->width <= 0 || frame->height <= 0 || frame->width > MOVIE_MAX_SIDE ||
            frame->height > MOVIE_MAX_SIDE)
            return false;
        const auto source = static_cast<AVPixelFormat>(frame->format);
        scaler = ff->sws_getCachedContext(scaler, frame->width, frame->height, source, width, height,
                                          AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return false;
        MoviePicture picture;
        picture.width = width;
        picture.height = height;
        picture.bgra.resize(static_cast<size_t>(width) * height * 4);
        uint8_t* planes[4] = {picture.bgra.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {width * 4, 0, 0, 0};
        if (ff->sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != height)
            return false;

        const AVRational base = format->streams[videoIndex]->time_base;
        const int64_t ts = frame->best_effort_timestamp;
        picture.ms = ts == AV_NOPTS_VALUE ? lastPictureMs + pictureStepMs : ToMs(ts - videoStart, base);
        if (frame->pkt_duration > 0) pictureStepMs = ToMs(frame->pkt_duration, base);
        if (pictureStepMs <= 0) {
            const AVRational rate = format->streams[videoIndex]->avg_frame_rate;
            pictureStepMs = rate.num > 0 && rate.den > 0 ? 1000 * rate.den / rate.num : 40;
        }
        lastPictureMs = picture.ms;
        std::lock_guard<std::mutex> g(lock);
        endMs = std::max(endMs, picture.ms + pictureStepMs);
        pictures.push_back(std::move(picture));
        return true;
    }

    bool AddSound()
    {
        if (!resampler) {
            AVChannelLayout stereo;
            ff->av_channel_layout_default(&stereo, PLAT_AUDIO_CHANNELS);
            const int made = ff->swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, PLAT_AUDIO_RATE,
                                                     &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                                     frame->sample_rate, 0, nullptr);
            ff->av_channel_layout_uninit(&stereo);
            if (made < 0 || ff->swr_init(resampler) < 0) return false;
        }
        const int room = ff->swr_get_out_samples(resampler, frame->nb_samples);
        if (room < 0) return false;
        std::vector<uint8_t> out(static_cast<size_t>(room) * AUDIO_FRAME_BYTES);
        uint8_t* dst = out.data();
        const int got = ff->swr_convert(resampler, &dst, room,
                                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0) return false;
        out.resize(static_cast<size_t>(got) * AUDIO_FRAME_BYTES);
        std::lock_guard<std::mutex> g(lock);
        pendingAudio.insert(pendingAudio.end(), out.begin(), out.end());
        if (pendingAudio.size() > AUDIO_PENDING_MAX)
            pendingAudio.erase(pendingAudio.begin(),
                               pendingAudio.begin() + static_cast<std::ptrdiff_t>(pendingAudio.size() - AUDIO_PENDING_MAX));
        audioFrames += got;
        endMs = std::max(endMs, audioFrames * 1000 / static_cast<int64_t>(PLAT_AUDIO_RATE));
        return true;
    }

    // Sends a packet (null: the end of the stream) and takes every frame it gives. False on
    // a failure that ends the movie; a packet refused as damaged is skipped.
    bool Decode(AVCodecContext* codec, const AVPacket* data)
    {
        const int sent = ff->avcodec_send_packet(codec, data);
        if (sent == AVERROR_INVALIDDATA) return true;
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) return false;
        for (;;) {
            const int got = ff->avcodec_receive_frame(codec, frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return got == AVERROR_INVALIDDATA;
            const bool ok = codec == video ? AddPicture() : AddSound();
            ff->av_frame_unref(frame);
            if (!ok) return false;
        }
    }

    void FeedVoice()
    {
        if (!voice) return;
        std::lock_guard<std::mutex> g(lock);
        if (pendingAudio.empty()) return;
        const uint32_t offered = static_cast<uint32_t>(std::min<size_t>(pendingAudio.size(), VOICE_BYTES));
        const uint32_t taken = Plat_VoiceQueue(voice, pendingAudio.data(), offered);
        pendingAudio.erase(pendingAudio.begin(), pendingAudio.begin() + taken);
    }

    void Run()
    {
        bool reading = true;
        while (!stop) {
            FeedVoice();
            {
                std::unique_lock<std::mutex> g(lock);
                if (!reading || pictures.size() >= PICTURES_AHEAD) {
                    wake.wait_for(g, IDLE_WAIT);
                    continue;
                }
            }
            bool ok = true;
            const int read = ff->av_read_frame(format, packet);
            if (read < 0) {
                // The end, or a file that breaks off: what the decoders hold still comes out.
                if (video) Decode(video, nullptr);
                if (audio) Decode(audio, nullptr);
                ok = false;
            } else {
                if (packet->stream_index == videoIndex) ok = Decode(video, packet);
                else if (packet->stream_index == audioIndex) ok = Decode(audio, packet);
                ff->av_packet_unref(packet);
            }
            if (!ok) {
                reading = false;
                std::lock_guard<std::mutex> g(lock);
                decodeDone = true;
            }
        }
        Plat_ThreadEnd();
    }
};

namespace {

AVCodecContext* OpenDecoder(const PlatFfmpeg* ff, AVFormatContext* format, int index)
{
    const AVCodecParameters* params = format->streams[index]->codecpar;
    const AVCodec* codec = ff->avcodec_find_decoder(params->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = ff->avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    context->thread_count = 1;
    if (ff->avcodec_parameters_to_context(context, params) < 0 ||
        ff->avcodec_open2(context, codec, nullptr) < 0)
        ff->avcodec_free_context(&context);
    return context;
}

int Interrupt(void* opaque)
{
    return static_cast<MoviePlayer*>(opaque)->stop.load() ? 1 : 0;
}

} // namespace

MoviePlayer* MoviePlayer_Open(const std::string& real, int32_t width, int32_t height, int32_t centibels,
                              std::string* why)
{
    const PlatFfmpeg* ff = Plat_Ffmpeg(why);
    if (!ff) return nullptr;
    auto player = std::make_unique<MoviePlayer>();
    player->ff = ff;
    player->width = std::clamp(width, 1, MOVIE_MAX_SIDE);
    player->height = std::clamp(height, 1, MOVIE_MAX_SIDE);
    player->format = ff->avformat_alloc_context();
    if (!player->format) return nullptr;
    player->format->interrupt_callback = {Interrupt, player.get()};
    if (ff->avformat_open_input(&player->format, real.c_str(), nullptr, nullptr) < 0) {
        *why = "not a movie FFmpeg can open";
        return nullptr;
    }
    if (ff->avformat_find_stream_info(player->format, nullptr) < 0) {
        *why = "no stream information";
        return nullptr;
    }
    player->videoIndex = ff->av_find_best_stream(player->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    player->audioIndex = ff->av_find_best_stream(player->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (player->videoIndex >= 0) player->video = OpenDecoder(player->ff, player->format, player->videoIndex);
    if (player->audioIndex >= 0) player->audio = OpenDecoder(player->ff, player->format, player->audioIndex);
    if (!player->video) player->videoIndex = -1;
    if (!player->audio) player->audioIndex = -1;
    if (!player->video && !player->audio) {
        *why = "no stream that can be decoded";
        return nullptr;
    }
    if (player->video) {
        const int64_t start = player->format->streams[player->videoIndex]->start_time;
        player->videoStart = start == AV_NOPTS_VALUE ? 0 : start;
    }
    player->packet = ff->av_packet_alloc();
    player->frame = ff->av_frame_alloc();
    if (!player->packet || !player->frame) {
        *why = "no memory";
        return nullptr;
    }
    if (player->audio) {
        const PlatAudioFormat stereo{PLAT_AUDIO_CHANNELS, PLAT_AUDIO_RATE, 16, AUDIO_FRAME_BYTES};
        player->voice = Plat_VoiceCreateStream(stereo, VOICE_BYTES);
        Plat_VoiceSetVolume(player->voice, centibels);
    }
    MoviePlayer* p = player.release();
    p->thread = std::thread([p] { p->Run(); });
    return p;
}

void MoviePlayer_Close(MoviePlayer* player)
{
    if (!player) return;
    player->stop = true;
    player->wake.notify_all();
    if (player->thread.joinable()) player->thread.join();
    delete player;
}

void MoviePlayer_SetVolume(MoviePlayer* player, int32_t centibels)
{
    if (player) Plat_VoiceSetVolume(player->voice, centibels);
}

bool MoviePlayer_TakePicture(MoviePlayer* player, uint32_t nowMs, MoviePicture* out)
{
    bool taken = false;
    {
        std::lock_guard<std::mutex> g(player->lock);
        const int64_t clock = player->Clock(nowMs);
        while (!player->pictures.empty() && player->pictures.front().ms <= clock) {
            *out = std::move(player->pictures.front());
            player->pictures.pop_front();
            taken = true;
        }
    }
    if (taken) player->wake.notify_all();
    return taken;
}

bool MoviePlayer_Finished(MoviePlayer* player, uint32_t nowMs)
{
    std::lock_guard<std::mutex> g(player->lock);
    const int64_t clock = player->Clock(nowMs);
    if (!player->decodeDone || !player->pictures.empty() || clock < player->endMs) return false;
    const bool soundOut = !player->voice || (player->pendingAudio.empty() && Plat_VoiceQueuedBytes(player->voice) == 0);
    return soundOut || clock >= player->endMs + SOUND_GRACE_MS;
}
