// Fuzzes the WAV chunk walk, the opening of a WAV stream (with the conversion of non-PCM
// data) and the decode loop over what it found; seeds are the writer's WAV files in PCM and
// converted forms and with damaged chunk layouts.
#include "include/project_settings.h"
#include "sound/sound_record.h"
#include "tests/fuzz/fuzz.h"
#include "tools/gamedata/sound_files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

int ReadPcm(SoundRecord* r, void*, uint8_t* dst, int32_t chunk)
{
    const int32_t n = std::min(chunk, std::max(r->pcmSize - r->sourcePos, 0));
    if (n <= 0) return 0;
    std::memcpy(dst, r->pcmData + r->sourcePos, static_cast<size_t>(n));
    r->sourcePos += n;
    return n;
}

int SeekPcm(SoundRecord* r, void*, int32_t ms)
{
    return Snd_PcmSeek(r, ms);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SndWavInfo info;
    Snd_FindWavData(data, size, &info);
    g_soundMode = 1; // no device is open: streams open without a voice
    SoundRecord r;
    r.kind = SND_KIND_WAV;
    r.image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(r.image, data, size);
    r.imageSize = static_cast<int32_t>(size);
    if (Snd_OpenStream(&r) == 0 && r.fillBuffer) {
        r.decoderLoops = 2;
        r.loopStartMs = size > 0 ? data[0] : 0;
        Snd_PcmSeek(&r, size > 1 ? static_cast<int8_t>(data[1]) * 7 : 0);
        const SndDecoder decoder = {ReadPcm, SeekPcm, nullptr};
        for (int fill = 0; fill < 3; ++fill) Snd_FillLoop(&r, decoder);
    }
    Snd_FreeStream(&r);
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    using gamedata::WavCoding;
    const gamedata::Pcm stereo = gamedata::SineTone(2, 8000, 441, 9000, 0.05);
    const gamedata::Pcm mono = gamedata::SineTone(1, 11025, 441, 9000, 0.05);
    for (WavCoding c : {WavCoding::Pcm8, WavCoding::Pcm16, WavCoding::MuLaw, WavCoding::ALaw, WavCoding::Float32})
        seeds.push_back(gamedata::WavFile(stereo, {.coding = c}));
    seeds.push_back(gamedata::WavFile(mono, {.extraChunkFirst = true}));
    seeds.push_back(gamedata::WavFile(mono, {.dataSize = 0x7FFFFFFF}));
    seeds.push_back(gamedata::WavFile(mono, {.dataBeforeFormat = true}));
}
