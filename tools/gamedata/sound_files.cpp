// Writes WAV and Ogg Vorbis sound files and the test signals.
#include "tools/gamedata/sound_files.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gamedata {

namespace {

// Sounds start as interleaved 16-bit samples in a Pcm, and the encoders turn them into a complete
// file held in a string. WavFile converts sample by sample, builds the format and data chunks
// separately and joins them last, which lets its options change size fields or chunk order without
// touching the samples. OggFile feeds the samples to libvorbis in pieces and collects the finished
// pages until the stream ends. The two helpers here write little-endian numbers, as RIFF requires.
void Put16(std::string& s, uint16_t v)
{
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v)
{
    for (int b = 0; b < 4; ++b) s.push_back(static_cast<char>(v >> (8 * b)));
}

// G.711 mu-law of a 16-bit sample.
uint8_t MuLaw(int16_t sample)
{
    // Clipping at 32635 keeps the biased value within 15 bits (32635 + 132 = 32767), and the bias
    // puts a set bit at 0x80 or above for the exponent search to find. Sample 1000 becomes 1132,
    // whose top bit 0x400 gives exponent 3 and mantissa 1, so the byte is 0xCE.
    constexpr int BIAS = 0x84, CLIP = 32635;
    int s = sample;
    const int sign = s < 0 ? 0x80 : 0;
    if (s < 0) s = -s;
    s = std::min(s, CLIP) + BIAS;
    int exponent = 7;
    for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
    const int mantissa = (s >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | exponent << 4 | mantissa));
}

// G.711 A-law of a 16-bit sample.
uint8_t ALaw(int16_t sample)
{
    int s = sample >> 3; // 13-bit
    int sign = 0x80;
    if (s < 0) {
        sign = 0;
        // The extra -1 maps -1 to 0 and -4096 to 4095, so both signs cover the same range.
        s = -s - 1;
    }
    // Segments 0 and 1 share a step of 2, so both shift by 1; from segment 2 on the shift is the
    // segment number. Sample 1000 gives s = 125, segment 2 and low bits 15, so code 0x2F and
    // finally 0xFA.
    int segment = 0;
    for (int limit = 0x1F; s > limit && segment < 8; limit = limit << 1 | 1) ++segment;
    uint8_t code;
    if (segment >= 8)
        code = 0x7F;
    else
        code = static_cast<uint8_t>(segment << 4 | ((segment < 2 ? s >> 1 : s >> segment) & 0x0F));
    return static_cast<uint8_t>((code | sign) ^ 0x55);
}

} // namespace

Pcm SineTone(uint16_t channels, uint32_t rate, double hz, double amplitude, double seconds)
{
    Pcm pcm;
    pcm.channels = channels;
    pcm.rate = rate;
    // A fraction of a frame is cut off. The amplitude must stay within the 16-bit range, since the
    // result is not clamped.
    const size_t frames = static_cast<size_t>(seconds * rate);
    pcm.samples.resize(frames * channels);
    for (size_t n = 0; n < frames; ++n) {
        const auto v = static_cast<int16_t>(std::lrint(amplitude * std::sin(2.0 * M_PI * hz * n / rate)));
        for (uint16_t c = 0; c < channels; ++c) pcm.samples[n * channels + c] = v;
    }
    return pcm;
}

Pcm NumberedSound(uint16_t channels, uint32_t rate, size_t frames)
{
    Pcm pcm;
    pcm.channels = channels;
    pcm.rate = rate;
    pcm.samples.resize(frames * channels);
    for (size_t n = 0; n < frames; ++n) {
        // Frame 39999 holds 40000, stored as left 8000 and right 2. The 1 added on the right keeps
        // a stereo frame from being all zero when the left value wraps to 0.
        pcm.samples[n * channels] = static_cast<int16_t>((n + 1) % 32000);
        if (channels == 2) pcm.samples[n * 2 + 1] = static_cast<int16_t>((n + 1) / 32000 + 1);
    }
    return pcm;
}

int64_t NumberOfFrame(int16_t left, int16_t right)
{
    if (right < 1 || left < 0 || left >= 32000) return -1;
    // Left 8000 and right 2 give 32000 + 8000 - 1 = 39999. Left 0 with right 1 would be number 0,
    // which no frame holds, and comes out as -1 too.
    return static_cast<int64_t>(right - 1) * 32000 + left - 1;
}

std::string WavFile(const Pcm& pcm, const WavOptions& o)
{
    uint16_t tag = 1, bits = 16;
    switch (o.coding) {
    case WavCoding::Pcm8: bits = 8; break;
    case WavCoding::Pcm16: break;
    case WavCoding::Pcm24: bits = 24; break;
    case WavCoding::Pcm32: bits = 32; break;
    case WavCoding::MuLaw: tag = 7; bits = 8; break;
    case WavCoding::ALaw: tag = 6; bits = 8; break;
    case WavCoding::Float32: tag = 3; bits = 32; break;
    }
    std::string data;
    // 8-bit WAV samples are unsigned, so silence becomes 128. The wider integer forms put the
    // sample in the top bytes: 1000 in 24 bits is 0x03E800, written 00 E8 03. Float divides by
    // 32768, giving -1 up to just below 1.
    for (int16_t s : pcm.samples) {
        switch (o.coding) {
        case WavCoding::Pcm8: data.push_back(static_cast<char>((s >> 8) + 128)); break;
        case WavCoding::Pcm16: Put16(data, static_cast<uint16_t>(s)); break;
        case WavCoding::Pcm24: {
            const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(s) * 256);
            data.push_back(static_cast<char>(v));
            data.push_back(static_cast<char>(v >> 8));
            data.push_back(static_cast<char>(v >> 16));
            break;
        }
        case WavCoding::Pcm32: Put32(data, static_cast<uint32_t>(static_cast<int32_t>(s) * 65536)); break;
        case WavCoding::MuLaw: data.push_back(static_cast<char>(MuLaw(s))); break;
        case WavCoding::ALaw: data.push_back(static_cast<char>(ALaw(s))); break;
        case WavCoding::Float32: {
            const float f = s / 32768.0f;
            uint32_t u;
            std::memcpy(&u, &f, 4);
            Put32(data, u);
            break;
        }
        }
    }
    const uint16_t block = static_cast<uint16_t>(pcm.channels * bits / 8);
    std::string fmt;
    Put16(fmt, o.extensible ? 0xFFFE : tag);
    Put16(fmt, pcm.channels);
    Put32(fmt, o.rateField ? o.rateField : pcm.rate);
    // Bytes per second come from the real rate and block size, even when the fields around them
    // are overridden.
    Put32(fmt, pcm.rate * block);
    Put16(fmt, o.blockAlign ? o.blockAlign : block);
    Put16(fmt, bits);
    if (o.extensible) {
        Put16(fmt, 22);                            // cbSize
        Put16(fmt, bits);                          // valid bits
        Put32(fmt, pcm.channels == 1 ? 0x4 : 0x3); // centre, or front left and right
        Put16(fmt, tag);                           // the sub-format's GUID: the tag, then
        // The explicit length 14 is needed because the bytes contain zeros, which would end a C
        // string early.
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    } else if (tag != 1) {
        Put16(fmt, 0); // cbSize
    }
    // Resizing comes after all fields are in place, and the chunk's size field then gives the new
    // length.
    if (o.formatBytes >= 0) fmt.resize(static_cast<size_t>(o.formatBytes), '\0');

    std::string fmtChunk = "fmt ";
    Put32(fmtChunk, static_cast<uint32_t>(fmt.size()));
    fmtChunk += fmt;
    // RIFF chunks start on even offsets; the pad byte is not counted in the chunk's size.
    if (fmt.size() & 1) fmtChunk.push_back('\0');
    std::string dataChunk = "data";
    Put32(dataChunk, o.dataSize >= 0 ? static_cast<uint32_t>(o.dataSize) : static_cast<uint32_t>(data.size()));
    dataChunk += data;
    if (data.size() & 1) dataChunk.push_back('\0');

    std::string body = "WAVE";
    if (o.extraChunkFirst) {
        body += "LIST";
        Put32(body, 5);
        body += std::string("INFO!", 5);
        body.push_back('\0');
    }
    body += o.dataBeforeFormat ? dataChunk + fmtChunk : fmtChunk + dataChunk;
    std::string file = "RIFF";
    // The true size counts "WAVE" and the chunks, but not the 8 bytes of "RIFF" and this field.
    Put32(file, o.riffSize >= 0 ? static_cast<uint32_t>(o.riffSize) : static_cast<uint32_t>(body.size()));
    return file + body;
}

std::string OggFile(const Pcm& pcm, float quality)
{
    std::string out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, pcm.channels, static_cast<long>(pcm.rate), quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 12345);
    ogg_packet header, comments, codebooks;
    // A Vorbis stream must begin with these three packets in this order. The flush below closes
    // their last page, so that audio starts on a fresh one.
    vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    // The page points into libogg's own storage, so its bytes are copied before the next call on
    // the stream.
    auto append = [&] {
        out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    };
    while (ogg_stream_flush(&stream, &page) != 0) append();

    const size_t frames = pcm.Frames();
    bool ended = false;
    for (size_t at = 0; !ended;) {
        const size_t n = std::min<size_t>(1024, frames - at);
        // Writing 0 samples tells the encoder that the input is over; the last page then carries
        // the end mark that stops the loop. 2500 frames go in as 1024, 1024, 452 and 0.
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (uint16_t c = 0; c < pcm.channels; ++c)
                    buffer[c][i] = pcm.samples[(at + i) * pcm.channels + c] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    append();
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
    }
    // The block and the DSP state depend on the info, so the info is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace gamedata
