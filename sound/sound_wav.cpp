// WAV sounds: the RIFF chunk walk that finds the format and the data inside the file image,
// bounded by the image and by the RIFF size, and the opening of a WAV stream: 8- and 16-bit
// PCM of one or two channels plays from the image in place; any other format (wider PCM
// included) is converted to 16-bit PCM once, at load (wav_convert.cpp), and the converted PCM
// becomes the image.
//
// Limits: a data chunk longer than the bytes present is cut to them, and to whole frames.
#include "sound/sound_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t U32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr uint32_t MIN_FORMAT_BYTES = 14;

// 8- or 16-bit PCM of one or two channels whose block alignment is its frame.
bool PlayableInPlace(const SndWaveFormat& f)
{
    return (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
           f.blockAlign == f.channels * f.bitsPerSample / 8 && f.samplesPerSec > 0;
}

// Integer PCM of whole bytes per sample that the voice does not take as it stands (24 or 32
// bits, or more than two channels): the converter has it.
bool ConvertiblePcm(const SndWaveFormat& f)
{
    return f.channels > 0 && f.bitsPerSample > 0 && f.bitsPerSample % 8 == 0 &&
           f.blockAlign == f.channels * f.bitsPerSample / 8;
}

} // namespace

int Snd_FindWavData(const uint8_t* image, size_t size, SndWavInfo* info)
{
    *info = {};
    if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        return 0;
    const size_t end = static_cast<size_t>(std::min<uint64_t>(size, uint64_t{U32(image + 4)} + 8));
    size_t pos = 12;
    while (pos + 8 <= end && !(info->haveFormat && info->haveData)) {
        const uint8_t* id = image + pos;
        const uint64_t chunk = U32(image + pos + 4);
        const size_t start = pos + 8;
        const size_t present = static_cast<size_t>(std::min<uint64_t>(chunk, size - start));
        if (std::memcmp(id, "fmt ", 4) == 0 && !info->haveFormat) {
            if (chunk < MIN_FORMAT_BYTES || present < MIN_FORMAT_BYTES) return 0;
            const uint8_t* f = image + start;
            info->format.formatTag = U16(f);
            info->format.channels = U16(f + 2);
            info->format.samplesPerSec = U32(f + 4);
            info->format.avgBytesPerSec = U32(f + 8);
            info->format.blockAlign = U16(f + 12);
            info->format.bitsPerSample = present >= 16 ? U16(f + 14) : 0;
            info->format.cbSize = present >= 18 ? U16(f + 16) : 0;
            info->formatBytes = f;
            info->formatSize = static_cast<uint32_t>(present);
            info->haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0 && !info->haveData) {
            info->data = image + start;
            info->dataSize = static_cast<uint32_t>(std::min<size_t>(present, INT32_MAX));
            info->haveData = true;
        }
        const uint64_t next = start + chunk + (chunk & 1);
        if (next > end) break;
        pos = static_cast<size_t>(next);
    }
    return 1;
}

int Snd_OpenWav(SoundRecord* r)
{
    const uint8_t* image = r->image;
    const size_t size = r->imageSize > 0 ? static_cast<size_t>(r->imageSize) : 0;
    if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0) return -10040;
    if (std::memcmp(image + 8, "WAVE", 4) != 0) return -10050;
    SndWavInfo info;
    if (Snd_FindWavData(image, size, &info) == 0) return -10090;
    if (!info.haveFormat) return -10060;
    if (!info.haveData) return -10080;
    SndWaveFormat format = info.format;
    if (format.formatTag == 1 && PlayableInPlace(format)) {
        r->form = SND_FORM_PCM;
        r->pcmData = const_cast<uint8_t*>(info.data);
        r->pcmSize = static_cast<int32_t>(info.dataSize / format.blockAlign * format.blockAlign);
    } else if (format.formatTag == 1 && !ConvertiblePcm(format)) {
        return -1120; // a layout no voice takes
    } else {
        uint8_t* pcm = nullptr;
        int32_t pcmSize = 0;
        const int converted = Snd_ConvertWav(info, &pcm, &pcmSize, &format);
        if (converted < 0) return converted;
        std::free(r->image);
        r->image = pcm;
        r->imageSize = pcmSize;
        r->form = SND_FORM_ACM;
        r->pcmData = pcm;
        r->pcmSize = pcmSize;
    }
    const double divisor = static_cast<double>(format.blockAlign) * format.samplesPerSec;
    r->lengthMs = divisor > 0 ? static_cast<int64_t>(r->pcmSize / divisor * 1000.0) : 0;
    r->endMs = static_cast<int32_t>(std::min<int64_t>(r->lengthMs, INT32_MAX));
    return Snd_CreateBuffer(r, format.channels, static_cast<int>(format.samplesPerSec),
                            static_cast<int>(format.avgBytesPerSec), format.blockAlign, format.bitsPerSample);
}
