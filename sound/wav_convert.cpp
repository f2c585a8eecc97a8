// WAV data the voice cannot play as it stands (24- and 32-bit PCM, float, ADPCM, A-law,
// mu-law, GSM, MPEG audio and every other format FFmpeg has a decoder for, also named by the
// sub-format of an extensible format) converted once, at load, to interleaved signed 16-bit
// PCM at the source's rate and channels, with FFmpeg's decoders and its resampler. The data
// chunk is cut into packets of whole blocks (or split by the codec's parser where it has one).
//
// Limits: one or two channels only; formats FFmpeg has no decoder for are refused, as the
// Windows codecs refuse a format they do not know; a result beyond 1 GiB is refused.
#include "sound/sound_record.h"

#include "foundation/err.h"
#include "platform/ffmpeg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int NO_FORMAT = -10200;      // no PCM form for this data
constexpr int NO_TRANSFER = -10210;    // the decoder's areas were not allocated
constexpr int NO_OUTPUT = -10220;      // the output was not allocated (or too large)
constexpr int NOT_POSSIBLE = -10310;   // the data does not decode
constexpr size_t MAX_OUTPUT = size_t{1} << 30;
constexpr uint16_t TAG_EXTENSIBLE = 0xFFFE;
constexpr uint32_t EXTENSIBLE_BYTES = 40; // the format with its extensible part

// The decoder of a format tag: integer PCM and float by their sample size, every other tag
// as FFmpeg's own table of WAV tags knows it.
AVCodecID CodecFor(const PlatFfmpeg* ff, uint16_t tag, uint16_t bits)
{
    switch (tag) {
    case 0x0000: return AV_CODEC_ID_NONE;
    case 0x0001:
        return bits == 8 ? AV_CODEC_ID_PCM_U8
               : bits == 16 ? AV_CODEC_ID_PCM_S16LE
               : bits == 24 ? AV_CODEC_ID_PCM_S24LE
               : bits == 32 ? AV_CODEC_ID_PCM_S32LE
                            : AV_CODEC_ID_NONE;
    case 0x0003:
        return bits == 32 ? AV_CODEC_ID_PCM_F32LE : bits == 64 ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_NONE;
    default: {
        const AVCodecTag* const tables[] = {ff->avformat_get_riff_audio_tags(), nullptr};
        return ff->av_codec_get_id(tables, tag);
    }
    }
}

// The format tag the data really has: an extensible format names it in its sub-format, a
// GUID that is a tag followed by the tags' common tail. 0 for any other sub-format.
uint16_t EffectiveTag(const SndWavInfo& info, uint16_t* bits)
{
    static constexpr uint8_t TAG_GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const SndWaveFormat& f = info.format;
    *bits = f.bitsPerSample;
    if (f.formatTag != TAG_EXTENSIBLE) return f.formatTag;
    if (info.formatSize < EXTENSIBLE_BYTES || f.cbSize < EXTENSIBLE_BYTES - 18) return 0;
    const uint8_t* guid = info.formatBytes + 24;
    if (std::memcmp(guid + 2, TAG_GUID_TAIL, sizeof TAG_GUID_TAIL) != 0) return 0;
    // The container's bits per sample (the valid bits may be fewer).
    if (f.channels > 0) *bits = static_cast<uint16_t>(f.blockAlign / f.channels * 8);
    return static_cast<uint16_t>(guid[0] | guid[1] << 8);
}

// Owns what FFmpeg hands out for one conversion.
struct Conversion {
    const PlatFfmpeg* ff;
    AVCodecContext* codec = nullptr;
    AVCodecParserContext* parser = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* resampler = nullptr;
    std::vector<uint8_t> out;
    int channels = 0;
    int rate = 0;
    bool tooLarge = false;
    explicit Conversion(const PlatFfmpeg* table) : ff(table) {}
    ~Conversion()
    {
        ff->swr_free(&resampler);
        ff->av_frame_free(&frame);
        ff->av_packet_free(&packet);
        if (parser) ff->av_parser_close(parser);
        ff->avcodec_free_context(&codec);
    }

    bool Resample()
    {
        if (!resampler && !(resampler = Plat_FfmpegResamplerTo16(*ff, *frame, channels, rate))) return false;
        const int room = ff->swr_get_out_samples(resampler, frame->nb_samples);
        if (room < 0) return false;
        const size_t frameBytes = static_cast<size_t>(channels) * 2;
        const size_t at = out.size();
        if (at + static_cast<size_t>(room) * frameBytes > MAX_OUTPUT) {
            tooLarge = true;
            return false;
        }
        out.resize(at + static_cast<size_t>(room) * frameBytes);
        uint8_t* dst = out.data() + at;
        const int got = ff->swr_convert(resampler, &dst, room,
                                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0) return false;
        out.resize(at + static_cast<size_t>(got) * frameBytes);
        return true;
    }

    // Sends one packet (null: the end) and takes every frame it gives. False on a failure
    // that ends the conversion.
    bool Decode(const uint8_t* data, int size)
    {
        if (data) {
            ff->av_packet_unref(packet);
            if (ff->av_new_packet(packet, size) < 0) return false;
            std::memcpy(packet->data, data, static_cast<size_t>(size));
        }
        const int sent = ff->avcodec_send_packet(codec, data ? packet : nullptr);
        // A packet the decoder refuses as damaged is skipped; any other refusal ends it.
        if (sent == AVERROR_INVALIDDATA) return true;
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) return false;
        for (;;) {
            const int got = ff->avcodec_receive_frame(codec, frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return got == AVERROR_INVALIDDATA;
            const bool ok = Resample();
            ff->av_frame_unref(frame);
            if (!ok) return false;
        }
    }
};

} // namespace

int Snd_ConvertWav(const SndWavInfo& info, uint8_t** pcm, int32_t* pcmSize, SndWaveFormat* pcmFormat)
{
    std::string failure;
    const PlatFfmpeg* ff = Plat_Ffmpeg(&failure);
    if (!failure.empty()) Log_Debug("%s", failure.c_str());
    // Without the decoders the data cannot be converted, as when they refuse it.
    if (!ff) return NOT_POSSIBLE;
    const SndWaveFormat& f = info.format;
    uint16_t bits = 0;
    const uint16_t tag = EffectiveTag(info, &bits); // before `bits` is read
    const AVCodecID id = CodecFor(ff, tag, bits);
    if (id == AV_CODEC_ID_NONE || f.channels < 1 || f.channels > 2 || f.samplesPerSec == 0 ||
        f.samplesPerSec > PLAT_AUDIO_MAX_FREQUENCY || f.blockAlign == 0)
        return NO_FORMAT;
    const AVCodec* decoder = ff->avcodec_find_decoder(id);
    if (!decoder) return NO_FORMAT;

    Conversion c(ff);
    c.channels = f.channels;
    c.rate = static_cast<int>(f.samplesPerSec);
    c.codec = ff->avcodec_alloc_context3(decoder);
    c.packet = ff->av_packet_alloc();
    c.frame = ff->av_frame_alloc();
    if (!c.codec || !c.packet || !c.frame) return NO_TRANSFER;
    c.codec->sample_rate = c.rate;
    ff->av_channel_layout_default(&c.codec->ch_layout, c.channels);
    c.codec->block_align = f.blockAlign;
    c.codec->bits_per_coded_sample = bits;
    c.codec->bit_rate = static_cast<int64_t>(f.avgBytesPerSec) * 8;
    // The codec's set-up bytes follow the format header (and its extensible part).
    const uint32_t header = f.formatTag == TAG_EXTENSIBLE ? EXTENSIBLE_BYTES : 18;
    if (info.formatSize > header && f.cbSize > header - 18) {
        const size_t extra = std::min<size_t>(f.cbSize - (header - 18), info.formatSize - header);
        c.codec->extradata = static_cast<uint8_t*>(ff->av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c.codec->extradata) return NO_TRANSFER;
        std::memcpy(c.codec->extradata, info.formatBytes + header, extra);
        c.codec->extradata_size = static_cast<int>(extra);
    }
    if (ff->avcodec_open2(c.codec, decoder, nullptr) < 0) return NOT_POSSIBLE;
    c.parser = ff->av_parser_init(id);

    const uint8_t* data = info.data;
    size_t left = info.dataSize;
    // Whole blocks per packet: one block of a block codec, about 4 KiB of a sample codec.
    const size_t block = f.blockAlign;
    const size_t packetBytes = block > 16 ? block : std::max<size_t>(block, 4096 / block * block);
    bool ok = true;
    while (ok && left > 0) {
        if (c.parser) {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int used = ff->av_parser_parse2(c.parser, c.codec, &out, &outSize, data,
                                                  static_cast<int>(std::min<size_t>(left, 1 << 20)),
                                                  AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0) break;
            data += used;
            left -= static_cast<size_t>(used);
            if (outSize > 0) ok = c.Decode(out, outSize);
            else if (used == 0) break;
        } else {
            const size_t n = std::min(left, packetBytes);
            if (n < block) break; // a partial block at the end holds no whole sample
            ok = c.Decode(data, static_cast<int>(n));
            data += n;
            left -= n;
        }
    }
    if (ok && c.parser) {
        uint8_t* out = nullptr;
        int outSize = 0;
        ff->av_parser_parse2(c.parser, c.codec, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                             0);
        if (outSize > 0) ok = c.Decode(out, outSize);
    }
    if (ok) c.Decode(nullptr, 0);
    if (c.tooLarge) return NO_OUTPUT;
    if (c.out.empty()) return NOT_POSSIBLE;

    *pcm = static_cast<uint8_t*>(std::malloc(c.out.size()));
    if (!*pcm) return NO_OUTPUT;
    std::memcpy(*pcm, c.out.data(), c.out.size());
    *pcmSize = static_cast<int32_t>(c.out.size());
    const uint16_t frameBytes = static_cast<uint16_t>(c.channels * 2);
    *pcmFormat = {1, static_cast<uint16_t>(c.channels), f.samplesPerSec, f.samplesPerSec * frameBytes, frameBytes, 16, 0};
    return 0;
}
