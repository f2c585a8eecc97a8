// Command slots 84 to 86: records built as pending records, then written into a save file
// with every record pending at that moment; slot 85 drops them, slot 86 does nothing.
//
// A save file is never written in place: the file that results (a new one, the old one with
// records appended, or the old one with records replaced) goes to a temporary file beside it,
// synced, and is renamed over the old one. A process killed at any moment, a full disk or a
// size limit leave the old file byte for byte as it was and the records still pending. The
// bytes are those of a file written in place in the same steps.
//
// Saving costs little beyond compressing the bodies. The old file is never read whole: its
// head and table, and the frames of its records when a record is replaced, are read where
// they lie, and the records it keeps are copied from it into the new file. The buffers of the
// records a save wrote are kept for the records of the next save under the same numbers (a
// game saves the same things again), so that the next save compresses into memory the
// process already has instead of fresh pages; Sd_DropPending(-1) frees them.
#include "savedata/save_writer.h"

#include "foundation/err.h"
#include "foundation/str.h"
#include "foundation/tree.h"
#include "include/command_codes.h"
#include "layers/layer.h"
#include "layers/layer_save.h"
#include "platform/file_changes.h"
#include "platform/file_io.h"
#include "platform/file_writer.h"
#include "platform/game_names.h"
#include "savedata/savedata.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/var.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

uint8_t* g_sdPending[SD_RECORD_SLOTS];
size_t g_sdPendingSize[SD_RECORD_SLOTS];

namespace {

constexpr char TEXT_NO_MEMORY[] = "メモリ不足です.";
constexpr char TEXT_BAD_NUMBER[] = "( DNO = %d ) 不正なDNO番号を検出しました。";
constexpr size_t SCRATCH_MIN_BYTES = 1 << 20;

// Parameters of command 84.
enum : int { P_FILE = 0, P_NUMBER = 1, P_VARIABLE = 2, P_LAYER = 3, P_LAYER_NUMBER = 4, P_GROUPS = 5 };
constexpr int GROUP_PARAMS = 12; // 5 + 4 x (type - 1) + (group - 1)

// The body of the record being built, kept between saves so that saving does not allocate
// for every record.
struct Scratch {
    uint8_t* bytes = nullptr;
    size_t capacity = 0;
    ~Scratch() { std::free(bytes); }
} g_sdScratch;

// One compressor for every record, reset between them (the same stream as a fresh one):
// setting one up for each of a thousand variables costs more than compressing them.
struct Compressor {
    z_stream z{};
    bool ready = false;
    ~Compressor()
    {
        if (ready) deflateEnd(&z);
    }
} g_sdCompressor;

// The compressor, ready for a new stream; null without memory.
z_stream* FreshStream()
{
    Compressor& c = g_sdCompressor;
    if (c.ready) return deflateReset(&c.z) == Z_OK ? &c.z : nullptr;
    c.z = z_stream{};
    c.ready = deflateInit(&c.z, 1) == Z_OK;
    return c.ready ? &c.z : nullptr;
}

bool ReserveScratch(uint64_t bytes)
{
    if (bytes <= g_sdScratch.capacity) return true;
    size_t capacity = std::max(SCRATCH_MIN_BYTES, g_sdScratch.capacity * 2);
    if (capacity < bytes) capacity = static_cast<size_t>(bytes);
    auto* grown = static_cast<uint8_t*>(std::realloc(g_sdScratch.bytes, capacity));
    if (!grown) return false;
    g_sdScratch.bytes = grown;
    g_sdScratch.capacity = capacity;
    return true;
}

void NoMemory()
{
    Msg_Box("", TEXT_NO_MEMORY);
}

// The elements a variable source covers: the first and how many.
struct Span {
    const VarRecord* rec;
    int64_t first;
    int64_t count;
};

Span SpanOf(const SdRecordSource& s)
{
    const VarRecord* rec = Var_Record(s.variable);
    if (!rec) return {nullptr, 0, 0};
    return s.whole ? Span{rec, 0, rec->count} : Span{rec, s.element, 1};
}

// A string element as the record holds it, without computing a system variable's text anew
// (RefreshSystemStrings does that once, before the record is measured, so that the body
// written is exactly as long as the body measured).
const char* StoredString(const Span& span, int64_t i)
{
    const VarRecord* rec = span.rec;
    if (!rec || rec->type != VAR_STRING || !rec->strings || i < 0 || i >= rec->count || i >= rec->stringCount)
        return nullptr;
    return rec->strings[i] ? rec->strings[i] : g_varNoText;
}

void RefreshSystemStrings(const SdRecordSource& s)
{
    const Span span = SpanOf(s);
    if (s.layer || s.variable >= SYSVAR_LIMIT || !span.rec || span.rec->type != VAR_STRING) return;
    for (int64_t k = 0; k < span.count; ++k) Var_GetString(s.variable, span.first + k);
}

size_t StringLength(const Span& span, int64_t i)
{
    const char* text = StoredString(span, i);
    return text ? std::strlen(text) : 0;
}

uint64_t DataBytes(const Span& span)
{
    if (!span.rec || span.rec->type != VAR_STRING) return 8 * static_cast<uint64_t>(span.count);
    uint64_t bytes = 0;
    for (int64_t k = 0; k < span.count; ++k) bytes += 4 + StringLength(span, span.first + k);
    return bytes;
}

// A save is only written when it can be read back: a variable whose data passes what the
// reader takes (strings of tens of megabytes) is refused with 108070 before anything is
// built, and the file stays as it was.
bool Loadable(const SdRecordSource& s)
{
    if (s.layer || DataBytes(SpanOf(s)) <= SD_DATA_LIMIT) return true;
    Err_ReportScript(ERR_SAVE_DATA_SIZE, 1);
    return false;
}

uint64_t BodyBytes(const SdRecordSource& s)
{
    if (s.layer) return SD_LAYER_BODY_HEAD + 4 * static_cast<uint64_t>(s.layer->width) * s.layer->height;
    const Span span = SpanOf(s);
    const int dims = s.whole && span.rec ? span.rec->dimCount : 0;
    return 12 + 4 * static_cast<uint64_t>(dims) + DataBytes(span);
}

// The number elements of a variable as their 8 bytes each. System variables are read through
// the accessors, which compute what scripts see; the others straight from their arrays.
void PutNumbers(uint8_t** at, const SdRecordSource& s, const Span& span)
{
    const VarRecord* rec = span.rec;
    const bool direct = rec && s.variable >= SYSVAR_LIMIT && s.whole;
    if (direct && rec->type == VAR_INT) return Sd_AppendBytes(at, rec->ints, 8 * static_cast<size_t>(span.count));
    if (direct && rec->type == VAR_REAL) return Sd_AppendBytes(at, rec->reals, 8 * static_cast<size_t>(span.count));
    for (int64_t k = 0; k < span.count; ++k) {
        const int64_t i = span.first + k;
        if (rec && rec->type == VAR_REAL) {
            const double d = Var_GetReal(s.variable, i);
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            Sd_AppendU64(at, bits);
        } else {
            Sd_AppendU64(at, static_cast<uint64_t>(rec && rec->type == VAR_INT ? Var_GetInt(s.variable, i) : 0));
        }
    }
}

// A variable body: value type, dimensions (none for one element), data count, data.
void Sd_SerializeVariable(const SdRecordSource& s, uint8_t* out)
{
    const Span span = SpanOf(s);
    uint8_t* at = out;
    Sd_AppendU32(&at, span.rec ? span.rec->type : 0);
    const int dims = s.whole && span.rec ? span.rec->dimCount : 0;
    Sd_AppendU32(&at, static_cast<uint32_t>(dims));
    for (int k = 0; k < dims; ++k) Sd_AppendU32(&at, static_cast<uint32_t>(span.rec->dims[k]));
    Sd_AppendU32(&at, static_cast<uint32_t>(DataBytes(span)));
    if (span.rec && span.rec->type == VAR_STRING) {
        for (int64_t k = 0; k < span.count; ++k) {
            const char* text = StoredString(span, span.first + k);
            const size_t length = text ? std::strlen(text) : 0;
            Sd_AppendU32(&at, static_cast<uint32_t>(length));
            Sd_AppendBytes(&at, text, length);
        }
    } else {
        PutNumbers(&at, s, span);
    }
}

// A layer's rows as its body holds them: one after another, without the spare row.
size_t PixelBytes(const LayerRecord& r)
{
    return 4 * static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
}

// A layer body's head: the tag, the pixel byte count, the record's block.
void Sd_SerializeLayerHead(const LayerRecord& r, uint8_t* out)
{
    uint8_t* at = out;
    Sd_AppendU32(&at, SD_LAYER_TAG);
    Sd_AppendU32(&at, static_cast<uint32_t>(PixelBytes(r)));
    Layer_WriteSaveBlock(r, at);
}

// A layer body whole: the head, then the pixel rows (zeros for a layer without a picture).
void Sd_SerializeLayer(const LayerRecord& r, uint8_t* out)
{
    Sd_SerializeLayerHead(r, out);
    uint8_t* at = out + SD_LAYER_BODY_HEAD;
    if (r.pixels)
        Sd_AppendBytes(&at, r.pixels, PixelBytes(r));
    else
        std::memset(at, 0, PixelBytes(r));
}

// The room of each pending buffer, and the buffers of the records the last save wrote, ready
// for the records of the next one (a save's records are mostly those of the last).
size_t g_sdPendingRoom[SD_RECORD_SLOTS];
struct Spare {
    uint8_t* bytes = nullptr;
    size_t room = 0;
};
Spare g_sdSpares[SD_RECORD_SLOTS];

void Drop(int index)
{
    std::free(g_sdPending[index]);
    g_sdPending[index] = nullptr;
    g_sdPendingSize[index] = 0;
    g_sdPendingRoom[index] = 0;
}

void FreeSpare(int index)
{
    std::free(g_sdSpares[index].bytes);
    g_sdSpares[index] = {};
}

// After a write: the pending buffers become the spares, the spares no record took are freed.
void KeepAsSpares()
{
    for (int n = 0; n < SD_RECORD_SLOTS; ++n) {
        FreeSpare(n);
        if (g_sdPendingSize[n] == 0) continue;
        g_sdSpares[n] = {g_sdPending[n], g_sdPendingRoom[n]};
        g_sdPending[n] = nullptr;
        g_sdPendingSize[n] = 0;
        g_sdPendingRoom[n] = 0;
    }
}

// A record being built: the bytes written so far and the room they have, grown on demand.
struct Growing {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t room = 0;

    // Room for `more` bytes after what is written; false without memory.
    bool Reserve(uint64_t more)
    {
        if (room - size >= more) return true;
        if (more > SIZE_MAX - size) return false;
        const size_t wanted = size + static_cast<size_t>(more);
        auto* grown = static_cast<uint8_t*>(std::realloc(bytes, wanted));
        if (!grown) return false;
        bytes = grown;
        room = wanted;
        return true;
    }
};

// ---- Writing the file.

// The old file, open while the new one is written: its size, and its head and table (as much
// of them as it holds); its records are read where they lie.
struct OldFile {
    PlatFile file;
    uint64_t size = 0;
    uint8_t start[SD_FIRST_RECORD_AT];

    bool Read(uint64_t at, void* into, size_t n) const
    {
        return file.ReadAt(static_cast<int64_t>(at), into, n) == static_cast<int64_t>(n);
    }
};

// One stretch of the file after the table: bytes in memory, or, without them, bytes of the
// old file from `from` on.
struct Piece {
    const uint8_t* bytes;
    uint64_t from;
    size_t length;
};

// What is to become of the file: its head, its table and the records in file order.
struct Plan {
    uint8_t head[SD_HEAD_BYTES];
    uint8_t table[SD_TABLE_BYTES];
    uint8_t numbers[SD_RECORD_SLOTS][4]; // the record numbers written before pending records
    std::vector<Piece> pieces;
    uint64_t position = SD_FIRST_RECORD_AT;
    bool tooLarge = false; // an offset past what 32 bits hold
    bool fromOld = false;  // some piece is copied from the old file

    void Record(uint32_t number, const Piece& piece)
    {
        if (position > UINT32_MAX) tooLarge = true;
        Sd_PokeU32(table + 4 * (number - 1), static_cast<uint32_t>(position));
        Add(piece);
    }
    void Add(const Piece& piece)
    {
        pieces.push_back(piece);
        position += piece.length;
        fromOld = fromOld || !piece.bytes;
    }
    void Pending(int index)
    {
        const uint32_t number = static_cast<uint32_t>(index + 1);
        Sd_PokeU32(numbers[index], number);
        Record(number, {numbers[index], 0, 4});
        Add({g_sdPending[index], 0, g_sdPendingSize[index]});
    }
};

// Every pending record not yet in the plan, in number order; how many.
uint32_t AppendPending(Plan& plan, const bool* placed)
{
    uint32_t appended = 0;
    for (int n = 0; n < SD_RECORD_SLOTS; ++n) {
        if (g_sdPendingSize[n] == 0 || placed[n]) continue;
        plan.Pending(n);
        ++appended;
    }
    return appended;
}

void PlanNewFile(Plan& plan)
{
    std::memset(plan.head, 0, sizeof plan.head);
    std::memset(plan.table, 0, sizeof plan.table);
    std::memcpy(plan.head, SD_MAGIC, 4);
    Sd_PokeU32(plan.head + 4, SD_VERSION);
    const bool placed[SD_RECORD_SLOTS] = {};
    Sd_PokeU32(plan.head + 8, AppendPending(plan, placed));
    Sd_PokeU32(plan.head + 12, SD_RECORD_SLOTS);
}

// No pending record's number is stored: the old records stay where they are and the new ones
// follow them.
void PlanAppend(Plan& plan, const OldFile& old)
{
    std::memcpy(plan.head, old.start, SD_HEAD_BYTES);
    std::memcpy(plan.table, old.start + SD_HEAD_BYTES, SD_TABLE_BYTES);
    plan.Add({nullptr, SD_FIRST_RECORD_AT, static_cast<size_t>(old.size - SD_FIRST_RECORD_AT)});
    const bool placed[SD_RECORD_SLOTS] = {};
    const uint32_t appended = AppendPending(plan, placed);
    Sd_PokeU32(plan.head + 8, Sd_LoadU32(old.start + 8) + appended);
    Sd_PokeU32(plan.head + 12, SD_RECORD_SLOTS);
}

int WriteFailed(int command, const SdFileName& file, int error);

// Walks the old records in file order (reading each one's number and size): a stored record
// whose number is pending gives way to the pending one, any other is copied as it is; the
// pending records left follow. The old file's head stays, its count grown by the records
// appended. -1 after the box for a record number outside 1..1024, 108030 for a record that
// runs past the end of the file, or 102140 when the file cannot be read; nothing is written
// then.
int PlanRewrite(Plan& plan, const OldFile& old, int command, const SdFileName& file)
{
    std::memcpy(plan.head, old.start, SD_HEAD_BYTES);
    std::memcpy(plan.table, old.start + SD_HEAD_BYTES, SD_TABLE_BYTES);
    bool placed[SD_RECORD_SLOTS] = {};
    for (uint64_t at = SD_FIRST_RECORD_AT; at < old.size;) {
        if (old.size - at < SD_FRAME_BYTES) {
            Err_ReportScript(ERR_SAVE_MAGIC, 1);
            return -1;
        }
        uint8_t frame[SD_FRAME_BYTES];
        if (!old.Read(at, frame, sizeof frame)) return WriteFailed(command, file, EIO);
        const uint32_t number = Sd_LoadU32(frame);
        if (number < 1 || number > SD_RECORD_SLOTS) {
            Msg_Box("", TEXT_BAD_NUMBER, static_cast<int32_t>(number));
            return -1;
        }
        const uint64_t span = SD_FRAME_BYTES + static_cast<uint64_t>(Sd_LoadU32(frame + 8));
        if (span > old.size - at) {
            Err_ReportScript(ERR_SAVE_MAGIC, 1);
            return -1;
        }
        const int index = static_cast<int>(number) - 1;
        if (g_sdPendingSize[index] != 0 && !placed[index]) {
            plan.Pending(index);
            placed[index] = true;
        } else {
            plan.Record(number, {nullptr, at, static_cast<size_t>(span)});
        }
        at += span;
    }
    const uint32_t appended = AppendPending(plan, placed);
    if (appended) Sd_PokeU32(plan.head + 8, Sd_LoadU32(old.start + 8) + appended);
    return 0;
}

const char* ErrnoText(int error)
{
    const char* text = error >= 0 && error < CRT_ERROR_TEXTS ? g_crtErrorTexts[error] : nullptr;
    return text ? text : "";
}

int WriteFailed(int command, const SdFileName& file, int error)
{
    if (error == 0) error = EIO;
    Err_ReportScriptf(ERR_SAVE_WRITE, 1, Sd_CommandName(command), file.name.c_str(), error, ErrnoText(error));
    return -1;
}

// The old file opened, its size known and its head and table read. 0; -1 after reporting
// 102140 (unreadable).
int ReadOld(int command, const SdFileName& file, const std::string& real, OldFile* old)
{
    errno = 0;
    if (!old->file.Open(real)) return WriteFailed(command, file, errno ? errno : EACCES);
    const int64_t size = old->file.Size();
    if (size < 0) return WriteFailed(command, file, EIO);
    old->size = static_cast<uint64_t>(size);
    std::memset(old->start, 0, sizeof old->start);
    if (!old->Read(0, old->start, static_cast<size_t>(std::min<uint64_t>(old->size, sizeof old->start))))
        return WriteFailed(command, file, EIO);
    return 0;
}

// The head and table of a stored file, checked before anything is built on them: 0, or -1
// after reporting 108030 or 108040.
int CheckOld(const OldFile& old)
{
    int code = Sd_CheckHead(old.start, old.size);
    for (int n = 0; code == 0 && n < SD_RECORD_SLOTS; ++n) {
        const uint32_t offset = Sd_LoadU32(old.start + SD_HEAD_BYTES + 4 * n);
        if (offset != 0 && !Sd_OffsetInFile(offset, old.size)) code = ERR_SAVE_MAGIC;
    }
    if (code == 0) return 0;
    Err_ReportScript(code, 1);
    return -1;
}

// The save folder with every missing level; whether it could be made shows when the file is
// created in it.
void Sd_CreateSaveFolder()
{
    std::string real;
    Plat_ResolveGameName(g_saveFolder, &real);
    Plat_MakeFolders(real);
}

int Commit(int command, const SdFileName& file, const std::string& real, const Plan& plan, const OldFile& old)
{
    if (plan.tooLarge) return WriteFailed(command, file, EFBIG);
    // A save cut off by a killed process left its temporary file; it goes before this one
    // is written, so its bytes cannot make a nearly full disk refuse the save. A temporary
    // file of a save still being written (another copy of the game) stays.
    Plat_RemoveLeftTemporaries(real);
    // The records kept from the old file pass through the scratch buffer, idle by now.
    if (plan.fromOld && !ReserveScratch(SCRATCH_MIN_BYTES)) {
        Err_ReportScript(ERR_NO_MEMORY, 1);
        return -1;
    }
    PlatFileWriter out;
    if (out.Begin(real)) {
        out.Write(plan.head, sizeof plan.head);
        out.Write(plan.table, sizeof plan.table);
        for (const Piece& piece : plan.pieces) {
            if (piece.bytes) {
                out.Write(piece.bytes, piece.length);
                continue;
            }
            for (size_t done = 0; done < piece.length;) {
                const size_t n = std::min(piece.length - done, g_sdScratch.capacity);
                if (!old.Read(piece.from + done, g_sdScratch.bytes, n)) return WriteFailed(command, file, EIO);
                out.Write(g_sdScratch.bytes, n);
                done += n;
            }
        }
        if (out.Commit()) return 0;
    }
    return WriteFailed(command, file, out.Error());
}

} // namespace

void Sd_DropPending(int index)
{
    if (index >= 0 && index < SD_RECORD_SLOTS) {
        if (g_sdPendingSize[index]) Drop(index);
        return;
    }
    if (index == -1)
        for (int n = 0; n < SD_RECORD_SLOTS; ++n) {
            Drop(n);
            FreeSpare(n);
        }
}

uint64_t Sd_CompressBound(uint64_t bytes)
{
    return compressBound(static_cast<uLong>(bytes));
}

uint64_t Sd_MeasureRecord(const SdRecordSource& source)
{
    return SD_HEADER_BYTES + BodyBytes(source);
}

namespace {

// Appends a record's header and compressed body, with the variable number `number` in its
// header; false after the memory box. The body is compressed as compress2 does it: the same
// stream, for zlib's output depends neither on the pieces its input comes in nor on how much
// room it is given at a time. It goes into the record's buffer, which grows only when the body
// compresses worse than it has room for.
bool Sd_BuildRecord(const SdRecordSource& source, uint16_t number, Growing* out)
{
    const uint64_t body = BodyBytes(source);
    // A picture is compressed where it lies, after its head; any other body from the scratch
    // buffer it is serialised into.
    const bool inPlace = source.layer && source.layer->pixels;
    // Sizes are 32-bit fields of the file.
    if (body > UINT32_MAX || !ReserveScratch(inPlace ? SD_LAYER_BODY_HEAD : body) || !out->Reserve(SD_HEADER_BYTES)) {
        NoMemory();
        return false;
    }
    if (inPlace)
        Sd_SerializeLayerHead(*source.layer, g_sdScratch.bytes);
    else if (source.layer)
        Sd_SerializeLayer(*source.layer, g_sdScratch.bytes);
    else
        Sd_SerializeVariable(source, g_sdScratch.bytes);
    const size_t header = out->size;
    out->size += SD_HEADER_BYTES;
    z_stream* z = FreshStream();
    if (!z) {
        NoMemory();
        return false;
    }
    z->next_in = g_sdScratch.bytes;
    z->avail_in = static_cast<uInt>(inPlace ? SD_LAYER_BODY_HEAD : body);
    int flush = inPlace ? Z_NO_FLUSH : Z_FINISH;
    int status = Z_OK;
    while (status == Z_OK) {
        if (z->avail_in == 0 && flush == Z_NO_FLUSH) {
            z->next_in = source.layer->pixels;
            z->avail_in = static_cast<uInt>(PixelBytes(*source.layer));
            flush = Z_FINISH;
        }
        // Never short of room for what may still come: the bound less what came.
        if (out->room == out->size && !out->Reserve(std::max<uint64_t>(Sd_CompressBound(body) - z->total_out, 64))) break;
        z->next_out = out->bytes + out->size;
        z->avail_out = static_cast<uInt>(std::min<size_t>(out->room - out->size, UINT32_MAX));
        const uLong before = z->total_out;
        status = deflate(z, flush);
        out->size += z->total_out - before;
    }
    const uLong stored = z->total_out;
    if (status != Z_STREAM_END || stored > UINT32_MAX) {
        NoMemory();
        return false;
    }
    const SaveRecordHeader h{source.layer ? SDREC_LAYER : SDREC_VARIABLE, 1, number, static_cast<uint32_t>(stored),
                             static_cast<uint32_t>(body)};
    Sd_StoreRecordHeader(out->bytes + header, h);
    return true;
}

} // namespace

int Sd_BuildPending(int index, const SdRecordSource& source, int group, int type)
{
    // Into the buffer this record number had in the last save, when there is one.
    Growing out{g_sdSpares[index].bytes, 0, g_sdSpares[index].room};
    g_sdSpares[index] = {};
    const auto fail = [&out] {
        std::free(out.bytes);
        return -1;
    };
    if (group) {
        // A group record: a header of its own, then one whole-variable record per member.
        std::vector<int32_t> members;
        uint64_t bound = SD_HEADER_BYTES;
        for (int32_t v = 0; v < g_varCount; ++v) {
            const VarRecord* rec = g_varTable[v];
            if (rec->group != group || rec->type != type) continue;
            members.push_back(v);
            RefreshSystemStrings({nullptr, v, true, 0});
            if (!Loadable({nullptr, v, true, 0})) return fail();
            bound += SD_HEADER_BYTES + Sd_CompressBound(BodyBytes({nullptr, v, true, 0}));
        }
        if (!out.Reserve(std::min<uint64_t>(bound, SIZE_MAX))) {
            NoMemory();
            return fail();
        }
        out.size = SD_HEADER_BYTES;
        uint64_t original = 0;
        for (int32_t v : members) {
            const SdRecordSource member{nullptr, v, true, 0};
            if (!Sd_BuildRecord(member, static_cast<uint16_t>(v), &out)) return fail();
            original += Sd_MeasureRecord(member);
        }
        if (out.size - SD_HEADER_BYTES > UINT32_MAX || original > UINT32_MAX) {
            NoMemory();
            return fail();
        }
        Sd_StoreRecordHeader(out.bytes, {SDREC_GROUP, 1, 0, static_cast<uint32_t>(out.size - SD_HEADER_BYTES),
                                         static_cast<uint32_t>(original)});
    } else {
        RefreshSystemStrings(source);
        if (!Loadable(source)) return fail();
        const uint16_t number = source.layer ? 0 : static_cast<uint16_t>(source.variable);
        if (!Sd_BuildRecord(source, number, &out)) return fail();
    }
    // Room well beyond what the record took (a body that compressed far better than its
    // bound, or than the last save's) goes back.
    if (out.room - out.size > out.size / 4 + 65536)
        if (auto* fitted = static_cast<uint8_t*>(std::realloc(out.bytes, out.size))) out.bytes = fitted, out.room = out.size;
    g_sdPending[index] = out.bytes;
    g_sdPendingSize[index] = out.size;
    g_sdPendingRoom[index] = out.room;
    return 0;
}

int Sd_WritePending(int command, const SdFileName& file)
{
    std::string real;
    const bool found = Plat_ResolveGameName(file.path.c_str(), &real);
    const PlatPathKind kind = found ? Plat_PathKind(real) : PLAT_PATH_NONE;
    auto plan = std::make_unique<Plan>();
    auto old = std::make_unique<OldFile>();
    if (kind == PLAT_PATH_NONE) {
        Sd_CreateSaveFolder();
        // Spelled again now that the folders are there as the disk spells them.
        Plat_ResolveGameName(file.path.c_str(), &real);
        PlanNewFile(*plan);
    } else if (kind != PLAT_PATH_FILE) {
        return WriteFailed(command, file, kind == PLAT_PATH_FOLDER ? EISDIR : EINVAL);
    } else {
        if (ReadOld(command, file, real, old.get()) != 0 || CheckOld(*old) != 0) return -1;
        bool replaces = false;
        for (int n = 0; n < SD_RECORD_SLOTS && !replaces; ++n)
            replaces = g_sdPendingSize[n] != 0 && Sd_LoadU32(old->start + SD_HEAD_BYTES + 4 * n) != 0;
        if (!replaces)
            PlanAppend(*plan, *old);
        else if (PlanRewrite(*plan, *old, command, file) != 0)
            return -1;
    }
    if (Commit(command, file, real, *plan, *old) != 0) return -1;
    KeepAsSpares();
    return 0;
}

int Cmd_SaveRecords()
{
    if (Arg_Bind(CMD_SAVE_RECORDS) != 0) return -1;
    auto given = [](int p) { return g_paramSlot[p] != 0; };
    auto slot = [](int p) { return g_paramSlot[p]; };

    SdRecordSource source{nullptr, 0, false, 0};
    bool hasSource = false;
    if (given(P_LAYER)) {
        std::string path = g_argString[slot(P_LAYER)];
        if (given(P_LAYER_NUMBER)) path += "." + std::to_string(g_argValue[slot(P_LAYER_NUMBER)]);
        char normalised[TREE_PATH_BYTES];
        if (Tree_NormalizePath(normalised, path.c_str(), g_layerPath, 0) < 0) return -1;
        TreeNode* node = g_layerRoot ? Tree_FindPath(g_layerRoot, normalised, 0) : nullptr;
        source.layer = Layer_Record(node);
        if (!source.layer) {
            Err_ReportScriptf(ERR_LAYER_NOT_FOUND, 1, Sd_CommandName(CMD_SAVE_RECORDS), normalised);
            return -1;
        }
        hasSource = true;
    } else if (given(P_VARIABLE)) {
        const int s = slot(P_VARIABLE);
        source = {nullptr, g_argVarId[s], g_argVarFlag[s] != 0, g_argVarElem[s]};
        hasSource = true;
    }
    // A group parameter selects its group and value type; given several, the highest of each.
    int group = 0, type = 0;
    for (int k = 0; k < GROUP_PARAMS; ++k) {
        if (!given(P_GROUPS + k)) continue;
        type = std::max(type, k / 4 + 1);
        group = std::max(group, k % 4 + 1);
    }

    SdFileName file;
    if (given(P_FILE) && Sd_FileName(CMD_SAVE_RECORDS, g_argString[slot(P_FILE)], &file) != 0) return -1;

    if (given(P_NUMBER)) {
        const int64_t number = g_argValue[slot(P_NUMBER)];
        if (Sd_CheckRecordNumber(CMD_SAVE_RECORDS, P_NUMBER, number) != 0) return -1;
        const int index = static_cast<int>(number) - 1;
        if (g_sdPendingSize[index] != 0) {
            Err_ReportScriptf(ERR_SAVE_PENDING, 1, Sd_CommandName(CMD_SAVE_RECORDS),
                              Sd_ParamName(CMD_SAVE_RECORDS, P_NUMBER), number);
            return -1;
        }
        // A number with nothing to save builds nothing.
        if ((group || hasSource) && Sd_BuildPending(index, source, group, type) != 0) return -1;
    }
    if (!given(P_FILE)) return 0;
    return Sd_WritePending(CMD_SAVE_RECORDS, file) == 0 ? 0 : -1;
}

int Cmd_DropPendingRecords()
{
    if (Arg_Bind(CMD_DROP_PENDING_RECORDS) != 0) return -1;
    Sd_DropPending(-1);
    return 0;
}

int Cmd_SaveNoOp()
{
    return Arg_Bind(CMD_SAVE_NO_OP) != 0 ? -1 : 0;
}
