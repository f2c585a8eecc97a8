// Fuzzes the Ogg Vorbis memory callbacks and everything vorbisfile does through them: the
// open with its checks, a seek, refills with loops over the data, and the callbacks called
// directly with positions in and outside the image. Seeds are short files of the writer.
#include "sound/sound_record.h"
#include "tests/fuzz/fuzz.h"
#include "tools/gamedata/sound_files.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SoundRecord r;
    r.kind = SND_KIND_OGG;
    r.image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(r.image, data, size);
    r.imageSize = static_cast<int32_t>(size);

    // The callbacks on their own: seeks anywhere, reads of any size.
    uint8_t scratch[8 * 9]; // the largest read below: 8 elements of 9 bytes
    for (size_t k = 0; k + 3 < size && k < 32; k += 4) {
        const int64_t offset = static_cast<int8_t>(data[k]) * 37 + data[k + 1];
        Snd_MemSeek(&r, offset, data[k + 2] % 4);
        Snd_MemRead(scratch, 1 + data[k + 3] % 8, 1 + data[k + 3] % 9, &r);
        Snd_MemTell(&r);
    }
    if (Snd_OpenOgg(&r) == 0) {
        r.endMs = static_cast<int32_t>(r.lengthMs);
        r.decoderLoops = 3;
        Snd_OggSeekMs(&r, size > 0 ? static_cast<int8_t>(data[0]) : 0);
        for (int fill = 0; fill < 3; ++fill) Snd_FillHalfOgg(&r);
    }
    Snd_FreeStream(&r);
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(gamedata::OggFile(gamedata::SineTone(2, 8000, 441, 9000, 0.2), 0.1f));
    seeds.push_back(gamedata::OggFile(gamedata::SineTone(1, 11025, 300, 9000, 0.1), 0.0f));
}
