// Ogg Vorbis sounds: vorbisfile reads the file image held in the record through the
// engine's own read, seek and tell callbacks, and the stream is opened anew for every
// refill and seek rather than kept open between ticks. Seeks go to exact PCM frames
// (milliseconds x rate / 1000), so a position in milliseconds means the same frame to the
// decoder and to the byte bookkeeping.
//
// Limits: only seekable data with exactly one logical stream is taken; a decode gap
// (OV_HOLE) is read past, any other decode error ends the fill. Where the library cannot be
// loaded every Ogg Vorbis sound fails to open, and the debug log says why once.
#include "sound/sound_record.h"

#include "foundation/err.h"
#include "platform/vorbis.h"

#include <algorithm>
#include <cstring>

namespace {

int CloseNothing(void*)
{
    return 0;
}

const ov_callbacks g_oggCallbacks = {Snd_MemRead, Snd_MemSeek, CloseNothing, Snd_MemTell};

// The library's table; null (after its reason in the debug log, once) where it cannot be
// loaded.
const PlatVorbis* Library()
{
    std::string failure;
    const PlatVorbis* ov = Plat_Vorbis(&failure);
    if (!failure.empty()) Log_Debug("%s", failure.c_str());
    return ov;
}

// Opens the stream; `ov` is the loaded table, or null when Open fails. Nonzero: not opened
// (nothing to clear).
int Open(SoundRecord* r, OggVorbis_File* vf, const PlatVorbis** ov)
{
    *ov = Library();
    if (!*ov) return -1;
    r->imagePos = 0;
    return (*ov)->ov_open_callbacks(r, vf, nullptr, 0, g_oggCallbacks);
}

// A decoder's context: the open stream and the table it is read through.
struct Stream {
    OggVorbis_File vf;
    const PlatVorbis* ov;
};

// The positions as for WAV data, then the decoder to the same frame.
int TimeSeek(SoundRecord* r, int32_t ms, Stream* s)
{
    const int64_t from = Snd_SeekPositions(r, ms);
    if (s->ov->ov_pcm_seek(&s->vf, from * r->format.samplesPerSec / 1000) != 0) return -2020;
    r->sourcePos = static_cast<int32_t>(s->ov->ov_pcm_tell(&s->vf));
    return 0;
}

int Read(SoundRecord*, void* context, uint8_t* dst, int32_t chunk)
{
    // Chunks below 32 bytes count as the end point.
    if (chunk < 32) return 0;
    int stream = 0;
    auto* s = static_cast<Stream*>(context);
    const long n = s->ov->ov_read(&s->vf, reinterpret_cast<char*>(dst), chunk, 0, 2, 1, &stream);
    if (n == OV_HOLE) return SND_READ_HOLE;
    if (n == OV_EBADLINK) return -90002;
    return static_cast<int>(n);
}

int Seek(SoundRecord* r, void* context, int32_t ms)
{
    return TimeSeek(r, ms, static_cast<Stream*>(context));
}

} // namespace

size_t Snd_MemRead(void* dst, size_t size, size_t count, void* record)
{
    auto* r = static_cast<SoundRecord*>(record);
    if (size == 0 || count == 0 || r->imagePos < 0 || r->imagePos >= r->imageSize) return 0;
    const size_t left = static_cast<size_t>(r->imageSize - r->imagePos);
    const size_t bytes = count > left / size ? left / size * size : size * count;
    std::memcpy(dst, r->image + r->imagePos, bytes);
    r->imagePos += static_cast<int32_t>(bytes);
    return bytes / size;
}

int Snd_MemSeek(void* record, int64_t offset, int whence)
{
    auto* r = static_cast<SoundRecord*>(record);
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = r->imagePos; break;
    case 2: base = r->imageSize; break;
    default: return -1;
    }
    // A position outside the image is refused: the read would otherwise start outside it.
    if (offset < -base || offset > r->imageSize - base) return -1;
    r->imagePos = static_cast<int32_t>(base + offset);
    return 0;
}

long Snd_MemTell(void* record)
{
    return static_cast<SoundRecord*>(record)->imagePos;
}

int Snd_OpenOgg(SoundRecord* r)
{
    Stream s;
    if (Open(r, &s.vf, &s.ov) != 0) return -1030;
    const PlatVorbis& ov = *s.ov;
    OggVorbis_File& vf = s.vf;
    int result = 0;
    const vorbis_info* info = nullptr;
    if (ov.ov_seekable(&vf) == 0)
        result = -1040;
    else if (ov.ov_streams(&vf) != 1)
        result = -1045;
    else if (!(info = ov.ov_info(&vf, -1)))
        result = -1050;
    if (result != 0) {
        ov.ov_clear(&vf);
        return result;
    }
    const double seconds = ov.ov_time_total(&vf, -1);
    r->lengthMs = seconds > 0 ? static_cast<int64_t>(std::min(seconds * 1000.0, 2147483647.0)) : 0;
    r->endMs = static_cast<int32_t>(r->lengthMs);
    r->form = SND_FORM_OGG;
    const int channels = info->channels;
    const long rate = info->rate;
    ov.ov_clear(&vf);
    if (channels <= 0 || channels > 2 || rate <= 0 || rate > PLAT_AUDIO_MAX_FREQUENCY) return -1120;
    return Snd_CreateBuffer(r, channels, static_cast<int>(rate), channels * static_cast<int>(rate) * 2, channels * 2,
                            16);
}

int Snd_OggSeekMs(SoundRecord* r, int32_t ms)
{
    Stream s;
    if (Open(r, &s.vf, &s.ov) != 0) return -2010;
    const int result = TimeSeek(r, ms, &s);
    s.ov->ov_clear(&s.vf);
    return result;
}

int Snd_FillHalfOgg(SoundRecord* r)
{
    Stream s;
    if (Open(r, &s.vf, &s.ov) != 0) return -3010;
    if (s.ov->ov_pcm_seek(&s.vf, r->sourcePos) != 0) {
        s.ov->ov_clear(&s.vf);
        return -3020;
    }
    const SndDecoder decoder = {Read, Seek, &s};
    const int result = Snd_FillLoop(r, decoder);
    if (result == 0) r->sourcePos = static_cast<int32_t>(s.ov->ov_pcm_tell(&s.vf));
    s.ov->ov_clear(&s.vf);
    if (result < 0) return result;
    return Snd_WriteHalf(r) < 0 ? -3030 : 0;
}
