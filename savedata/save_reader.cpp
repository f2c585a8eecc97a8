// Command slot 55: one record of a save file read back into a variable, the variables of a
// group record, or a layer re-created with the stored picture.
//
// Everything the file says is checked before it is used: the head, the record's table entry,
// its frame against the file's size, its stored bytes inflating to exactly their original
// size, and every count, dimension and length of the body against the body and the target.
// Only a record that passes whole is applied, so a damaged record changes nothing; damage
// elsewhere in the file does not matter to it. No size from the file is allocated before it
// is bounded by what the record can hold (zlib's largest ratio, the data limit, the largest
// picture). Damage inside a record's compressed bytes or sizes shows a box and lets the
// script go on; what the file's frame or a body's fields get wrong is a located, fatal report.
#include "savedata/save_reader.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/picture_buffer.h"
#include "foundation/tree.h"
#include "include/command_codes.h"
#include "include/picture_load.h"
#include "layers/compositor.h"
#include "layers/layer.h"
#include "layers/layer_save.h"
#include "platform/file_io.h"
#include "platform/game_names.h"
#include "savedata/save_format.h"
#include "savedata/savedata.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/var.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char TEXT_UNCOMPRESS[] = "Uncompress Error.";
constexpr char TEXT_NO_MEMORY[] = "[Load]メモリ不足エラーです。";
constexpr char TEXT_DAMAGED[] = "※不正セーブファイルの可能性※\r\n\r\n[%s]\r\n\r\nこのままこのセーブファイルを読み込むと、"
                                "予期せぬ動作をおこなう恐れがあります。\r\n読み込みを強制的に中断します。";

// Parameters of command 55.
enum : int { P_FILE = 0, P_NUMBER = 1, P_VARIABLE = 2, P_LAYER = 3, P_LAYER_NUMBER = 4 };

// Deflate never shrinks data more than 1032 to 1; a little more covers the stream's own bytes.
constexpr uint64_t ZLIB_MOST_RATIO = 1032;
constexpr uint64_t ZLIB_STREAM_BYTES = 64;
constexpr uint64_t LAYER_BODY_LIMIT =
    SD_LAYER_BODY_HEAD + 4 * static_cast<uint64_t>(PX_MAX_SIDE) * static_cast<uint64_t>(PX_MAX_SIDE);

struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Bytes = std::unique_ptr<uint8_t[], FreeBytes>;

// What the load is for: the command's reports and the file.
struct Load {
    int command;
    const SdSource& file;
    const SdFileName& name;
};

int Refuse(int code)
{
    Err_ReportScript(code, 1);
    return -1;
}

int NoMemory()
{
    Msg_Box("", TEXT_NO_MEMORY);
    return -1;
}

int Uncompressible()
{
    Msg_Box("", TEXT_UNCOMPRESS);
    return -1;
}

int Damaged(const Load& load)
{
    Msg_Box("", TEXT_DAMAGED, load.name.path.c_str());
    return -1;
}

int Unreadable(const Load& load)
{
    Err_ReportScriptf(ERR_SAVE_OPEN, 1, Sd_CommandName(load.command), Sd_ParamName(load.command, P_FILE),
                      load.name.name.c_str());
    return -1;
}

Bytes Allocate(uint64_t bytes)
{
    if (bytes > SIZE_MAX - 1) return nullptr;
    return Bytes(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes) + 1)));
}

int Read(const Load& load, uint64_t at, void* out, size_t length)
{
    return load.file.read(load.file.context, at, out, length) ? 0 : Unreadable(load);
}

// The stored bytes inflated into a buffer of exactly `original` bytes; null after the
// "Uncompress Error." box or the memory box.
Bytes Sd_Inflate(const uint8_t* stored, uint32_t storedSize, uint32_t original)
{
    if (original > ZLIB_MOST_RATIO * storedSize + ZLIB_STREAM_BYTES) {
        Uncompressible();
        return nullptr;
    }
    Bytes out = Allocate(original);
    if (!out) {
        NoMemory();
        return nullptr;
    }
    uLongf produced = original;
    if (uncompress(out.get(), &produced, stored, storedSize) != Z_OK || produced != original) {
        Uncompressible();
        return nullptr;
    }
    return out;
}

// ---- Variables.

// A variable body that fits its target: where its data lies and how many elements it sets.
struct VarBody {
    uint8_t type;
    const uint8_t* data;
    uint32_t dataBytes;
    int64_t elements;
};

const char* DeclaringCommand(uint8_t type)
{
    const int command = type == VAR_INT ? CMD_DECLARE_INT : type == VAR_REAL ? CMD_DECLARE_REAL
                                                          : type == VAR_STRING ? CMD_DECLARE_STRING
                                                                               : -1;
    return command < 0 ? "" : Sd_CommandName(command);
}

// The string elements run inside the data; each may be as long as the data holds.
int CheckStrings(const Load& load, const VarBody& body)
{
    uint64_t at = 0;
    for (int64_t k = 0; k < body.elements; ++k) {
        if (body.dataBytes - at < 4) return Damaged(load);
        const uint32_t length = Sd_LoadU32(body.data + at);
        at += 4;
        if (length > body.dataBytes - at) return Damaged(load);
        at += length;
    }
    return 0;
}

// Checks a variable body against variable `v` (whole, or one element of it): 0, or -1
// after the report or box that says what is wrong.
int CheckVariable(const Load& load, const uint8_t* body, size_t size, int32_t v, bool whole, VarBody* out)
{
    const VarRecord* rec = Var_Record(v);
    if (size < 8) return Refuse(ERR_SAVE_DATA_SIZE);
    const uint32_t type = Sd_LoadU32(body);
    if (type < VAR_INT || type > VAR_STRING) return Refuse(ERR_SAVE_BAD_RECORD);
    if (!rec || rec->type != type) {
        Err_ReportScriptf(ERR_SAVE_TYPE, 1, Sd_CommandName(load.command), DeclaringCommand(rec ? rec->type : 0));
        return -1;
    }
    const uint32_t dims = Sd_LoadU32(body + 4);
    if (dims > VAR_MAX_DIMS) return Refuse(ERR_SAVE_BAD_RECORD);
    const size_t dataAt = 12 + 4 * static_cast<size_t>(dims);
    if (size < dataAt) return Refuse(ERR_SAVE_DATA_SIZE);
    const uint32_t dataBytes = Sd_LoadU32(body + dataAt - 4);
    if (dataBytes > SD_DATA_LIMIT || dataBytes > size - dataAt) return Refuse(ERR_SAVE_DATA_SIZE);
    if (whole) {
        if (dims != static_cast<uint32_t>(rec->dimCount)) return Refuse(ERR_SAVE_DIMS);
        for (uint32_t k = 0; k < dims; ++k)
            if (Sd_LoadU32(body + 8 + 4 * k) != static_cast<uint32_t>(rec->dims[k])) return Refuse(ERR_SAVE_DIM_SIZE);
    } else if (dims != 0) {
        return Refuse(ERR_SAVE_DIMS);
    }
    *out = {static_cast<uint8_t>(type), body + dataAt, dataBytes, whole ? rec->count : 1};
    if (type == VAR_STRING) return CheckStrings(load, *out);
    return static_cast<uint64_t>(dataBytes) == 8 * static_cast<uint64_t>(out->elements) ? 0
                                                                                        : Refuse(ERR_SAVE_DATA_SIZE);
}

// Sets the elements from `first` on from a body CheckVariable passed.
void ApplyVariable(int32_t v, int64_t first, const VarBody& body)
{
    VarRecord* rec = g_varTable[v];
    if (first < 0 || first + body.elements > rec->count) return; // an element that is not there
    if (body.type == VAR_STRING) {
        const uint8_t* p = body.data;
        for (int64_t k = 0; k < body.elements; ++k) {
            const uint32_t length = Sd_LoadU32(p);
            Var_SetStringBytes(v, first + k, reinterpret_cast<const char*>(p + 4), length);
            p += 4 + length;
        }
        return;
    }
    void* elements = body.type == VAR_INT ? static_cast<void*>(rec->ints + first) : rec->reals + first;
    std::memcpy(elements, body.data, body.dataBytes);
}

// A variable record into variable `v`: the whole variable, or element `element` of it. 0, or
// -1 after the report or box of what CheckVariable refused, nothing set.
int Sd_RestoreVariable(const Load& load, int32_t v, bool whole, const uint8_t* body, size_t size, int64_t element)
{
    VarBody checked;
    if (CheckVariable(load, body, size, v, whole, &checked) != 0) return -1;
    ApplyVariable(v, whole ? 0 : element, checked);
    return 0;
}

// A group record: every sub-record a whole variable, all checked before any is set.
int LoadGroup(const Load& load, const uint8_t* stored, uint32_t storedSize)
{
    struct Member {
        int32_t variable;
        Bytes body;
        VarBody checked;
    };
    std::vector<Member> members;
    for (uint64_t at = 0; at < storedSize;) {
        // A member cut off by the group's end has compressed bytes that are not all there:
        // they cannot inflate, whatever zlib would make of what is.
        if (storedSize - at < SD_HEADER_BYTES) return Uncompressible();
        const SaveRecordHeader sub = Sd_LoadRecordHeader(stored + at);
        at += SD_HEADER_BYTES;
        if (sub.kind != SDREC_VARIABLE || sub.variable >= g_varCount) return Refuse(ERR_SAVE_BAD_RECORD);
        if (sub.storedSize > storedSize - at) return Uncompressible();
        if (sub.originalSize > SD_VARIABLE_BODY_LIMIT) return NoMemory();
        Bytes body = Sd_Inflate(stored + at, sub.storedSize, sub.originalSize);
        if (!body) return -1;
        at += sub.storedSize;
        VarBody checked;
        if (CheckVariable(load, body.get(), sub.originalSize, sub.variable, true, &checked) != 0) return -1;
        members.push_back({sub.variable, std::move(body), checked});
    }
    for (const Member& m : members) ApplyVariable(m.variable, 0, m.checked);
    return 0;
}

// ---- Layers.

// The stored picture replaces the target leaf by a new node with a fresh record: the stored
// size and pixels, priority 1 among its siblings, every other property at its default.
int Sd_RestoreLayer(const SdLoadTarget& target, const uint8_t* body, size_t size)
{
    if (size < SD_LAYER_BODY_HEAD || Sd_LoadU32(body) != SD_LAYER_TAG) return Refuse(ERR_SAVE_LAYER_BLOCK);
    const uint32_t pixelBytes = Sd_LoadU32(body + 4);
    int32_t width, height;
    Layer_ReadSaveBlockSize(body + 8, &width, &height);
    if (width < 1 || height < 1 ||
        static_cast<uint64_t>(pixelBytes) != 4 * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) ||
        size - SD_LAYER_BODY_HEAD != pixelBytes)
        return Refuse(ERR_SAVE_LAYER_BLOCK);
    // The buffer first: a picture the buffer rule refuses (the size box and 100010) or no
    // memory leaves the old layer in place.
    uint8_t* pixels = Px_AllocPicture(nullptr, width, height, "", PX_PICTURE_FILLED_BY_CALLER);
    if (!pixels) return -1;
    std::memcpy(pixels, body + SD_LAYER_BODY_HEAD, pixelBytes);

    Layer_MarkDirty(target.layer);
    Layer_FreeNode(target.layer);
    TreeNode* node = Layer_CreateNode(g_layerRoot, target.layerPath, 0, 1);
    LayerRecord* rec = node ? Tree_NewLayerRecord(node) : nullptr;
    if (!rec) {
        Px_Free(pixels);
        if (node) Layer_FreeNode(node);
        return -1;
    }
    rec->width = width;
    rec->height = height;
    rec->pixels = pixels;
    Layer_MarkDirty(node);
    return 0;
}

} // namespace

int Sd_LoadRecord(int command, const SdSource& file, int number, const SdLoadTarget& target, const SdFileName& name)
{
    const Load load{command, file, name};
    uint8_t head[SD_HEAD_BYTES] = {};
    const size_t headBytes = file.size < SD_HEAD_BYTES ? static_cast<size_t>(file.size) : SD_HEAD_BYTES;
    if (Read(load, 0, head, headBytes) != 0) return -1;
    if (const int code = Sd_CheckHead(head, file.size)) return Refuse(code);

    uint8_t entry[4];
    if (Read(load, SD_HEAD_BYTES + 4 * static_cast<uint64_t>(number - 1), entry, 4) != 0) return -1;
    const uint32_t offset = Sd_LoadU32(entry);
    if (offset == 0) {
        // Fatal, but the command itself goes on: the engine stops after the frame.
        Err_ReportScriptf(ERR_SAVE_EMPTY, 1, Sd_CommandName(command), Sd_ParamName(command, P_NUMBER));
        return 0;
    }
    if (!Sd_OffsetInFile(offset, file.size)) return Refuse(ERR_SAVE_MAGIC);
    uint8_t frame[SD_FRAME_BYTES];
    if (Read(load, offset, frame, sizeof frame) != 0) return -1;
    const SaveRecordHeader header = Sd_LoadRecordHeader(frame + 4);
    if (header.storedSize > file.size - offset - SD_FRAME_BYTES) return Refuse(ERR_SAVE_MAGIC);
    if (header.kind > SDREC_GROUP) return Refuse(ERR_SAVE_BAD_RECORD);
    if (header.kind != SDREC_GROUP) {
        if (target.layer && header.kind == SDREC_VARIABLE) return Refuse(ERR_SAVE_VAR_INTO_LAYER);
        if (!target.layer && header.kind == SDREC_LAYER) return Refuse(ERR_SAVE_LAYER_INTO_VAR);
        if (!target.layer && !target.hasVariable) return 0; // nowhere to put it
        // A body larger than any of its kind is memory the engine does not hand out: the box
        // of an allocation that failed, and the script goes on.
        const uint64_t limit = header.kind == SDREC_LAYER ? LAYER_BODY_LIMIT : SD_VARIABLE_BODY_LIMIT;
        if (header.originalSize > limit) return NoMemory();
    }

    Bytes stored = Allocate(header.storedSize);
    if (!stored) return NoMemory();
    if (Read(load, offset + SD_FRAME_BYTES, stored.get(), header.storedSize) != 0) return -1;
    if (header.kind == SDREC_GROUP) return LoadGroup(load, stored.get(), header.storedSize);

    Bytes body = Sd_Inflate(stored.get(), header.storedSize, header.originalSize);
    if (!body) return -1;
    stored.reset();
    if (target.layer) {
        if (Sd_RestoreLayer(target, body.get(), header.originalSize) != 0) return -1;
        // Loading a large picture is no reason for the frame pacing to count the frame late.
        Img_RestartFrameClock();
        return 0;
    }
    return Sd_RestoreVariable(load, target.variable, target.whole, body.get(), header.originalSize, target.element);
}

namespace {

bool ReadPlatFile(const void* context, uint64_t position, void* out, size_t length)
{
    const auto* file = static_cast<const PlatFile*>(context);
    return file->ReadAt(static_cast<int64_t>(position), out, length) == static_cast<int64_t>(length);
}

} // namespace

int Cmd_LoadSaveRecord()
{
    if (Arg_Bind(CMD_LOAD_SAVE_RECORD) != 0) return -1;
    auto given = [](int p) { return g_paramSlot[p] != 0; };
    auto slot = [](int p) { return g_paramSlot[p]; };

    SdLoadTarget target{nullptr, nullptr, false, 0, false, 0};
    char layerPath[TREE_PATH_BYTES];
    if (given(P_LAYER)) {
        std::string path = g_argString[slot(P_LAYER)];
        if (given(P_LAYER_NUMBER)) path += "." + std::to_string(g_argValue[slot(P_LAYER_NUMBER)]);
        if (Tree_NormalizePath(layerPath, path.c_str(), g_layerPath, 0) < 0) return -1;
        target.layer = g_layerRoot ? Tree_FindPath(g_layerRoot, layerPath, 0) : nullptr;
        if (!target.layer) {
            Err_ReportScriptf(ERR_LAYER_NOT_FOUND, 1, Sd_CommandName(CMD_LOAD_SAVE_RECORD), layerPath);
            return -1;
        }
        target.layerPath = layerPath;
    }
    if (given(P_VARIABLE)) {
        const int s = slot(P_VARIABLE);
        target.hasVariable = true;
        target.variable = g_argVarId[s];
        target.whole = g_argVarFlag[s] != 0;
        target.element = g_argVarElem[s];
    }

    SdFileName file;
    if (Sd_FileName(CMD_LOAD_SAVE_RECORD, given(P_FILE) ? g_argString[slot(P_FILE)] : "", &file) != 0) return -1;
    const int64_t number = given(P_NUMBER) ? g_argValue[slot(P_NUMBER)] : 0;
    if (Sd_CheckRecordNumber(CMD_LOAD_SAVE_RECORD, P_NUMBER, number) != 0) return -1;

    std::string real;
    PlatFile in;
    if (!Plat_ResolveGameName(file.path.c_str(), &real) || !in.Open(real)) {
        Err_ReportScriptf(ERR_SAVE_OPEN, 1, Sd_CommandName(CMD_LOAD_SAVE_RECORD),
                          Sd_ParamName(CMD_LOAD_SAVE_RECORD, P_FILE), file.name.c_str());
        return -1;
    }
    const int64_t size = in.Size();
    const SdSource source{&in, size < 0 ? 0 : static_cast<uint64_t>(size), ReadPlatFile};
    return Sd_LoadRecord(CMD_LOAD_SAVE_RECORD, source, static_cast<int>(number), target, file);
}
