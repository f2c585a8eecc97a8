// The FFmpeg movie player (media/movie_player.h).
//
// One thread reads and decodes. Packets go into a queue per stream, and what is read next is
// decided by time, not by a count of pictures: reading goes on while the sound decoded ahead
// of the play position is short of its target, however many pictures wait, because in a
// program stream a stream's packets may lie a second or more behind the other's in the file.
// Only pictures are limited by number (they are large); packets are limited by memory and by
// how far ahead of the clock they lie.
//
// Sound has a place on the movie's time line: each decoded block goes where its time stamp
// says, so a gap in the file stays a gap, and sound the mixer fell behind on (it ran dry, or
// the device lags) is dropped rather than delaying everything after it.
#include "media/movie_player.h"

#include "platform/audio.h"
#include "platform/ffmpeg.h"
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr size_t PICTURES_AHEAD = 3;
constexpr int64_t RATE = PLAT_AUDIO_RATE;
constexpr uint32_t FRAME_BYTES = PLAT_AUDIO_CHANNELS * 2;
constexpr uint32_t VOICE_BYTES = PLAT_AUDIO_RATE * FRAME_BYTES; // one second
// Sound decoded ahead of where it plays, and what must be ready before the clock starts.
constexpr int64_t SOUND_AHEAD_FRAMES = RATE;
constexpr int64_t SOUND_PRIMED_FRAMES = RATE / 5;
// Packets are read at most this far ahead of the clock, and held up to this many bytes.
constexpr int64_t READ_AHEAD_MS = 5000;
constexpr size_t QUEUED_BYTES_MAX = size_t{64} << 20;
// Time stamps closer than this to where the sound stands are taken as continuous; a gap
// longer than the last bound is damage, not silence to keep.
constexpr int64_t SOUND_SLACK_FRAMES = RATE * 30 / 1000;
constexpr int64_t SOUND_GAP_MAX_FRAMES = RATE * 10;
// The mixer this far behind the clock skips ahead to it.
constexpr int64_t SOUND_LAG_FRAMES = RATE * 50 / 1000;
// The voice is handed sound this far ahead of where the sound plays, so that the mixer has
// it even while the decoding thread is held off the processor on a busy machine. What the
// voice holds plays at the device's pace; sound kept back (the rest of what is decoded ahead)
// can still be dropped for a device that falls behind the clock. Measured from the mixer too,
// so a frame thread held up never starves it.
constexpr int64_t VOICE_AHEAD_FRAMES = RATE * 3 / 4;
// How long past its end on the clock a sound may still play out of the voice, for a device a
// little behind the clock (or one that does not take it at all). Then it is cut: the end
// never waits out what a slow device has queued.
constexpr int64_t SOUND_GRACE_MS = 250;
constexpr auto IDLE_WAIT = std::chrono::milliseconds(5);

struct PacketQueue {
    std::deque<AVPacket*> packets;
    size_t bytes = 0;
};

} // namespace

struct MoviePlayer {
    const PlatFfmpeg* ff = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1, audioIndex = -1;
    int64_t originUs = 0; // the movie's time 0 on the streams' clock
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    PlatVoice* voice = nullptr;

    // The decoding thread's own.
    PacketQueue videoPackets, audioPackets;
    bool readEnded = false; // every packet read, or the file broke off
    int64_t newestPacketMs = 0;
    int64_t lastPictureMs = -1;
    int64_t pictureStepMs = 0;
    std::vector<uint8_t> converted;

    std::mutex lock; // guards everything below it
    std::condition_variable wake;
    int32_t width = 0, height = 0; // the size pictures are made at
    std::deque<MoviePicture> pictures;
    bool videoDone = true, soundDone = true; // decoded through (true for a stream not played)
    int64_t videoEndMs = 0;
    // Sound decoded and not yet in the voice, and where it lies on the movie's time line (in
    // output frames); soundNextFrame is where the next decoded block belongs.
    std::vector<uint8_t> pending;
    int64_t pendingStartFrame = 0;
    int64_t soundNextFrame = 0;
    bool soundStarved = false; // sound is wanted but no more may be read for it now
    bool primed = false;
    bool clockStarted = false;
    uint32_t clockStart = 0;
    int64_t clockMs = 0;

    std::atomic<bool> stop{false};
    std::thread thread;

    ~MoviePlayer()
    {
        Plat_VoiceRelease(voice);
        if (!ff) return;
        for (PacketQueue* q : {&videoPackets, &audioPackets})
            for (AVPacket* p : q->packets) ff->av_packet_free(&p);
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

    // ---- Under the lock --------------------------------------------------------------

    int64_t PendingFrames() const { return static_cast<int64_t>(pending.size() / FRAME_BYTES); }

    // The frame of the movie's sound the mixer takes next.
    int64_t MixerFrame() const
    {
        return pendingStartFrame - static_cast<int64_t>(Plat_VoiceQueuedBytes(voice) / FRAME_BYTES);
    }

    // Where the sound plays now: the mixer's place, or the clock's where the mixer fell behind.
    int64_t PlayFrame() const
    {
        const int64_t mixer = MixerFrame();
        return clockStarted ? std::max(mixer, clockMs * RATE / 1000) : mixer;
    }

    bool SoundWanted() const { return !soundDone && soundNextFrame - PlayFrame() < SOUND_AHEAD_FRAMES; }

    // The clock's reading at `now`, started at the first call once the first picture and
    // the start of the sound are ready; -1 before.
    int64_t Clock(uint32_t now)
    {
        if (!clockStarted) {
            if (!primed) return -1;
            clockStarted = true;
            clockStart = now;
            if (voice) Plat_VoicePlay(voice, true);
        }
        clockMs = static_cast<int64_t>(now - clockStart);
        return clockMs;
    }

    void UpdatePrimed()
    {
        const bool pictureReady = videoDone || !pictures.empty();
        const bool soundReady =
            soundDone || soundStarved || soundNextFrame - MixerFrame() >= SOUND_PRIMED_FRAMES;
        primed = primed || (pictureReady && soundReady);
    }

    // Sound the mixer fell behind the clock on is dropped, so that what follows plays at
    // its time.
    void CatchUp()
    {
        if (!clockStarted) return;
        const int64_t lag = clockMs * RATE / 1000 - MixerFrame();
        if (lag <= SOUND_LAG_FRAMES) return;
        const int64_t drop = std::min(lag, PendingFrames());
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(drop * FRAME_BYTES));
        pendingStartFrame += drop;
    }

    // ---- The decoding thread ---------------------------------------------------------

    bool AddPicture()
    {
        if (frame->width <= 0 || frame->height <= 0 || frame->width > MOVIE_MAX_SIDE ||
            frame->height > MOVIE_MAX_SIDE)
            return false;
        MoviePicture picture;
        {
            std::lock_guard<std::mutex> g(lock);
            picture.width = width;
            picture.height = height;
        }
        const auto source = static_cast<AVPixelFormat>(frame->format);
        scaler = ff->sws_getCachedContext(scaler, frame->width, frame->height, source, picture.width,
                                          picture.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                          nullptr);
        if (!scaler) return false;
        picture.bgra.resize(static_cast<size_t>(picture.width) * picture.height * 4);
        uint8_t* planes[4] = {picture.bgra.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {picture.width * 4, 0, 0, 0};
        if (ff->sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) !=
            picture.height)
            return false;

        const AVRational base = format->streams[videoIndex]->time_base;
        const int64_t ts = frame->best_effort_timestamp;
        picture.ms = ts == AV_NOPTS_VALUE ? lastPictureMs + pictureStepMs : ToMs(ts, base) - originUs / 1000;
        if (frame->pkt_duration > 0) pictureStepMs = ToMs(frame->pkt_duration, base);
        if (pictureStepMs <= 0) {
            const AVRational rate = format->streams[videoIndex]->avg_frame_rate;
            pictureStepMs = rate.num > 0 && rate.den > 0 ? 1000 * rate.den / rate.num : 40;
        }
        lastPictureMs = picture.ms;
        std::lock_guard<std::mutex> g(lock);
        videoEndMs = std::max(videoEndMs, picture.ms + pictureStepMs);
        pictures.push_back(std::move(picture));
        return true;
    }

    bool AddSound()
    {
        if (!resampler && !(resampler = Plat_FfmpegResamplerTo16(*ff, *frame, PLAT_AUDIO_CHANNELS, PLAT_AUDIO_RATE))) return false;
        const int room = ff->swr_get_out_samples(resampler, frame->nb_samples);
        if (room < 0) return false;
        converted.resize(static_cast<size_t>(room) * FRAME_BYTES);
        uint8_t* dst = converted.data();
        const int got = ff->swr_convert(resampler, &dst, room,
                                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0) return false;
        const int64_t ts = frame->best_effort_timestamp;
        const AVRational base = format->streams[audioIndex]->time_base;

        std::lock_guard<std::mutex> g(lock);
        int64_t at = soundNextFrame;
        if (ts != AV_NOPTS_VALUE)
            at =
                ff->av_rescale_q(ts, base, AVRational{1, static_cast<int>(RATE)}) - originUs * RATE / 1000000;
        int64_t skip = 0;
        if (at > soundNextFrame + SOUND_SLACK_FRAMES && at - soundNextFrame <= SOUND_GAP_MAX_FRAMES) {
            // The file has a gap: it stays one.
            pending.resize(pending.size() + static_cast<size_t>(at - soundNextFrame) * FRAME_BYTES, 0);
            soundNextFrame = at;
        } else if (at < soundNextFrame - SOUND_SLACK_FRAMES) {
            skip = std::min<int64_t>(soundNextFrame - at, got); // already past
        }
        pending.insert(pending.end(), converted.begin() + skip * FRAME_BYTES,
                       converted.begin() + static_cast<std::ptrdiff_t>(got) * FRAME_BYTES);
        soundNextFrame += got - skip;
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

    void Finish(bool isVideo)
    {
        std::lock_guard<std::mutex> g(lock);
        (isVideo ? videoDone : soundDone) = true;
    }

    // Decodes the next packet of a stream, or drains its decoder once the file is read
    // through. A decoder failure ends the whole movie, as the file's end does.
    void DecodeNext(bool isVideo)
    {
        AVCodecContext* codec = isVideo ? video : audio;
        PacketQueue& q = isVideo ? videoPackets : audioPackets;
        if (q.packets.empty()) {
            Decode(codec, nullptr);
            Finish(isVideo);
            return;
        }
        AVPacket* p = q.packets.front();
        q.packets.pop_front();
        q.bytes -= static_cast<size_t>(p->size);
        const bool ok = Decode(codec, p);
        ff->av_packet_free(&p);
        if (ok) return;
        readEnded = true;
        Finish(true);
        Finish(false);
    }

    // Reads one packet into its stream's queue. Sound read while pictures are wanted may
    // pile up only to the memory bound; beyond it the oldest goes.
    void ReadPacket()
    {
        if (ff->av_read_frame(format, packet) < 0) {
            readEnded = true; // the end, or a file that breaks off: the decoders still drain
            return;
        }
        const int index = packet->stream_index;
        PacketQueue* q = index == videoIndex ? &videoPackets : index == audioIndex ? &audioPackets : nullptr;
        AVPacket* kept = q ? ff->av_packet_alloc() : nullptr;
        if (!kept) {
            ff->av_packet_unref(packet);
            return;
        }
        const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (ts != AV_NOPTS_VALUE)
            newestPacketMs =
                std::max(newestPacketMs, ToMs(ts, format->streams[index]->time_base) - originUs / 1000);
        ff->av_packet_move_ref(kept, packet);
        q->packets.push_back(kept);
        q->bytes += static_cast<size_t>(kept->size);
        while (q == &audioPackets && q->bytes > QUEUED_BYTES_MAX) {
            AVPacket* old = q->packets.front();
            q->packets.pop_front();
            q->bytes -= static_cast<size_t>(old->size);
            ff->av_packet_free(&old);
        }
    }

    // One piece of work; false when there is none for now.
    bool Step()
    {
        bool wantSound, wantPicture;
        int64_t clock;
        {
            std::lock_guard<std::mutex> g(lock);
            wantSound = SoundWanted();
            wantPicture = !videoDone && pictures.size() < PICTURES_AHEAD;
            clock = clockMs;
        }
        if (wantSound && (!audioPackets.packets.empty() || readEnded)) {
            DecodeNext(false);
            return true;
        }
        if (wantPicture && (!videoPackets.packets.empty() || readEnded)) {
            DecodeNext(true);
            return true;
        }
        if (readEnded) return false;
        const bool soundMayRead = videoPackets.bytes + audioPackets.bytes < QUEUED_BYTES_MAX &&
                                  newestPacketMs - clock < READ_AHEAD_MS;
        {
            std::lock_guard<std::mutex> g(lock);
            soundStarved = wantSound && !soundMayRead;
        }
        if ((wantSound && soundMayRead) || wantPicture) {
            ReadPacket();
            return true;
        }
        return false;
    }

    void FeedVoice()
    {
        std::lock_guard<std::mutex> g(lock);
        if (voice) {
            CatchUp();
            const int64_t due =
                std::min(PendingFrames(), PlayFrame() + VOICE_AHEAD_FRAMES - pendingStartFrame);
            if (due > 0) {
                const uint32_t offered =
                    static_cast<uint32_t>(std::min<int64_t>(due * FRAME_BYTES, VOICE_BYTES));
                const uint32_t taken = Plat_VoiceQueue(voice, pending.data(), offered);
                pending.erase(pending.begin(), pending.begin() + taken);
                pendingStartFrame += taken / FRAME_BYTES;
            }
        }
        UpdatePrimed();
    }

    void Run()
    {
        while (!stop) {
            const bool worked = Step();
            FeedVoice();
            if (worked) continue;
            std::unique_lock<std::mutex> g(lock);
            wake.wait_for(g, IDLE_WAIT);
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

// The movie's time 0: the earliest start of the streams it plays.
int64_t OriginUs(const MoviePlayer& p)
{
    int64_t origin = INT64_MAX;
    for (int index : {p.videoIndex, p.audioIndex}) {
        if (index < 0) continue;
        const AVStream* s = p.format->streams[index];
        if (s->start_time != AV_NOPTS_VALUE)
            origin =
                std::min(origin, p.ff->av_rescale_q(s->start_time, s->time_base, AVRational{1, 1000000}));
    }
    if (origin != INT64_MAX) return origin;
    return p.format->start_time != AV_NOPTS_VALUE ? p.format->start_time : 0;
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
    // Sound nobody can hear is not decoded: without an audio device the pictures alone play.
    if (Plat_AudioIsOpen())
        player->audioIndex = ff->av_find_best_stream(player->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (player->videoIndex >= 0) player->video = OpenDecoder(ff, player->format, player->videoIndex);
    if (player->audioIndex >= 0) player->audio = OpenDecoder(ff, player->format, player->audioIndex);
    if (!player->video) player->videoIndex = -1;
    if (!player->audio) player->audioIndex = -1;
    if (!player->video && !player->audio) {
        *why = "no stream that can be decoded";
        return nullptr;
    }
    player->originUs = OriginUs(*player);
    player->packet = ff->av_packet_alloc();
    player->frame = ff->av_frame_alloc();
    if (!player->packet || !player->frame) {
        *why = "no memory";
        return nullptr;
    }
    if (player->audio) {
        const PlatAudioFormat stereo{PLAT_AUDIO_CHANNELS, PLAT_AUDIO_RATE, 16, FRAME_BYTES};
        player->voice = Plat_VoiceCreateStream(stereo, VOICE_BYTES);
        Plat_VoiceSetVolume(player->voice, centibels);
    }
    player->videoDone = !player->video;
    player->soundDone = !player->voice;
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

void MoviePlayer_SetSize(MoviePlayer* player, int32_t width, int32_t height)
{
    if (!player) return;
    std::lock_guard<std::mutex> g(player->lock);
    player->width = std::clamp(width, 1, MOVIE_MAX_SIDE);
    player->height = std::clamp(height, 1, MOVIE_MAX_SIDE);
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
        while (clock >= 0 && !player->pictures.empty() && player->pictures.front().ms <= clock) {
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
    if (clock < 0 || !player->videoDone || !player->soundDone || !player->pictures.empty() ||
        clock < player->videoEndMs)
        return false;
    if (!player->voice || (player->pending.empty() && Plat_VoiceQueuedBytes(player->voice) == 0)) return true;
    return clock >= player->soundNextFrame * 1000 / RATE + SOUND_GRACE_MS;
}
