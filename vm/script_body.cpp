// Loading script bodies: the file is checked region by region before anything points into
// it, unscrambled in a copy the body owns, and its instructions get their handlers. Label
// names that are constants are resolved here, once, in the evaluator's label mode.
#include "vm/script_body.h"

#include "foundation/err.h"
#include "foundation/file_source.h"
#include "foundation/format.h"
#include "foundation/scramble.h"
#include "include/command_codes.h"
#include "vm/arg.h"
#include "vm/command_table.h"
#include "vm/compiled_data.h"
#include "vm/compiled_file.h"
#include "vm/expr.h"
#include "vm/image_reader.h"
#include "vm/thread.h"
#include "vm/vm_errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Every body loaded this run; freed at exit so leak checks see none.
std::vector<std::unique_ptr<ScriptBody>> g_loaded;

void Unscramble(uint8_t* region, size_t size)
{
    for (size_t i = 0; i < size; ++i) region[i] ^= g_scriptKey[i & 3];
}

// The label a record's expression names when it is a constant, or -1: variables refuse in
// label mode, and a name that is not a label stays for the run-time lookup and its report.
int32_t ConstantLabel(const ScriptBody& body, const uint8_t* record)
{
    uint32_t length, offset;
    std::memcpy(&length, record + 4, 4);
    std::memcpy(&offset, record + 8, 4);
    if (offset > body.exprSize || length > body.exprSize - offset) return -1;
    static char name[EXPR_STRING_BYTES];
    g_exprRefused = 0;
    const int32_t nameLength = g_exprEvaluators[18].asString(name, body.expr + offset, length);
    if (g_exprRefused || g_exprFailed) return -1;
    return Label_Find(name, static_cast<size_t>(nameLength));
}

void ResolveLabels(ScriptBody& body)
{
    Expr_InstallOpcodes(0);
    for (uint32_t j = 0; j < body.count; ++j) {
        const uint8_t code = Script_Code(&body, j);
        if (code != CMD_JUMP && code != CMD_CALL) continue;
        const int count = Script_ArgCount(&body, j);
        // The records lie in the body's own copy of the image, which the resolution patches.
        uint8_t* records = const_cast<uint8_t*>(Script_Args(&body, j));
        if (code == CMD_JUMP && count > 0) {
            int32_t label = ConstantLabel(body, records);
            if (label >= 0) {
                uint32_t field = static_cast<uint32_t>(label) + LABEL_RESOLVED;
                std::memcpy(records + 4, &field, 4);
            }
        } else if (code == CMD_CALL) {
            // The call takes the last label record, as binding keeps the last record of a
            // parameter.
            int32_t last = -1;
            for (int i = 0; i < count; ++i) {
                uint8_t* record = records + static_cast<size_t>(i) * ARG_RECORD_BYTES;
                if (record[0] != 0) continue;
                record[2] = 0;
                record[3] = 0;
                last = ConstantLabel(body, record);
                // The two bytes hold what fits them, never a label cut to a wrong one; the
                // call itself takes every resolved label from the body's own list, label 0
                // and those past 16 bits among them, so that none is looked up by name.
                if (last > 0 && last <= 0xFFFF) {
                    record[2] = static_cast<uint8_t>(last);
                    record[3] = static_cast<uint8_t>(last >> 8);
                }
            }
            if (last >= 0) body.callLabels.push_back({j, last});
        }
    }
    Expr_InstallOpcodes(1);
}

// Finds every instruction's records; false when an instruction's code or records leave what
// the file holds.
bool FindRecords(ScriptBody& body, uint32_t argBytes)
{
    const uint32_t n = body.count;
    body.offsets.reset(new uint32_t[n]);
    uint64_t running = 0;
    for (uint32_t j = 0; j < n; ++j) {
        const uint8_t code = Script_Code(&body, j);
        const uint8_t count = Script_ArgCount(&body, j);
        if (code >= CMD_SLOTS) return false;
        // The records of every instruction must lie inside the argument region: handlers
        // read them without further checks.
        if (running + ARG_RECORD_BYTES * count > argBytes) return false;
        body.offsets[j] = static_cast<uint32_t>(running);
        running += ARG_RECORD_BYTES * count;
    }
    body.argOffsets = body.offsets.get();
    return true;
}

std::unique_ptr<ScriptBody> Damaged(const char* name)
{
    compiled::Damaged(name);
    return nullptr;
}

} // namespace

std::unique_ptr<ScriptBody> Script_AdoptBody(int32_t k, uint8_t* image, size_t size, const char* name)
{
    std::unique_ptr<uint8_t, ScriptBody::Free> owned(image);
    ImageReader in(image, size, 8);
    const uint32_t n = in.U32();
    const uint32_t instructionBytes = in.U32();
    const uint32_t argBytes = in.U32();
    const uint32_t exprBytes = in.U32();
    const uint32_t lineBytes = in.U32();
    const uint64_t total = uint64_t{BODY_HEADER_BYTES} + instructionBytes + argBytes + exprBytes + lineBytes;
    if (!in.ok() || size < BODY_HEADER_BYTES || instructionBytes != uint64_t{4} * n ||
        lineBytes < uint64_t{4} * n || total > size)
        return Damaged(name);

    auto body = std::unique_ptr<ScriptBody>(new (std::nothrow) ScriptBody);
    if (!body) {
        Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    body->image = std::move(owned);
    uint8_t* region = body->image.get() + BODY_HEADER_BYTES;
    for (uint32_t bytes : {instructionBytes, argBytes, exprBytes, lineBytes}) {
        Unscramble(region, bytes);
        region += bytes;
    }
    body->count = n;
    body->instructions = body->image.get() + BODY_HEADER_BYTES;
    body->argRegion = body->instructions + instructionBytes;
    body->expr = body->argRegion + argBytes;
    body->exprSize = exprBytes;
    body->lines = body->expr + exprBytes;
    try {
        if (!FindRecords(*body, argBytes)) return Damaged(name);
        ResolveLabels(*body);
    } catch (const std::bad_alloc&) {
        Expr_InstallOpcodes(1);
        Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    if (Var_InitFromDefinitions(k) != 0) return nullptr;
    return body;
}

int32_t Script_CallLabel(const ScriptBody* body, uint32_t pc)
{
    if (!body) return -1;
    const auto& calls = body->callLabels;
    auto it = std::lower_bound(calls.begin(), calls.end(), pc,
                               [](const ScriptBody::CallLabel& c, uint32_t at) { return c.pc < at; });
    return it != calls.end() && it->pc == pc ? it->label : -1;
}

const DecodedInstr* Script_DecodedInstrs(const ScriptBody* body)
{
    const uint32_t chunks = (body->count + DECODE_CHUNK - 1) / DECODE_CHUNK;
    if (body->decoded && body->decodedGeneration == g_vmDataGeneration) return body->decoded.get();
    body->decodedGeneration = g_vmDataGeneration;
    if (!body->decoded) {
        body->decoded.reset(new (std::nothrow) DecodedInstr[body->count]);
        body->chunks.reset(new (std::nothrow) std::unique_ptr<DecodedChunk>[chunks]);
        if (!body->decoded || !body->chunks) {
            body->decoded.reset();
            body->chunks.reset();
            return nullptr;
        }
        return body->decoded.get();
    }
    std::fill(body->decoded.get(), body->decoded.get() + body->count, DecodedInstr{});
    for (uint32_t c = 0; c < chunks; ++c) body->chunks[c].reset();
    return body->decoded.get();
}

bool Script_DecodeChunk(const ScriptBody* body, uint32_t pc)
{
    const uint32_t first = pc / DECODE_CHUNK * DECODE_CHUNK;
    std::unique_ptr<DecodedChunk>& chunk = body->chunks[pc / DECODE_CHUNK];
    if (!chunk) chunk = Script_DecodeChunkOf(*body, first, std::min(body->count - first, DECODE_CHUNK),
                                             body->decoded.get() + first);
    return chunk != nullptr;
}

void Script_DecodeAll(const ScriptBody& body)
{
    if (!Script_DecodedInstrs(&body)) return;
    for (uint32_t pc = 0; pc < body.count; pc += DECODE_CHUNK) Script_DecodeChunk(&body, pc);
}

std::unique_ptr<ScriptBody> Script_ParseBody(int32_t k, const uint8_t* image, size_t size, const char* name)
{
    auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!copy) {
        Err_Report(ERR_NO_MEMORY, 1);
        return nullptr;
    }
    if (size) std::memcpy(copy, image, size);
    return Script_AdoptBody(k, copy, size, name);
}

int Script_LoadBody(int32_t k)
{
    if (k < 0 || k >= g_scriptCount || !g_scriptBodies) {
        Err_Report(ERR_SCRIPT_NUMBER, 1);
        return 0;
    }
    if (g_scriptBodies[k]) return 1;
    char name[32];
    Str_Formatf(name, sizeof name, "kvbin\\kvt%05d.kbn", k);
    FileLocator loc;
    if (File_LoadWhole(&loc, name, compiled::SourceOrder(compiled::Order::Common), 0, 1) != 0) return 0;
    std::unique_ptr<ScriptBody> body = Script_AdoptBody(k, loc.data, static_cast<size_t>(loc.size), name);
    if (!body) return 0;
    g_scriptBodies[k] = body.get();
    g_loaded.push_back(std::move(body));
    return 1;
}

void Script_FreeBodies()
{
    g_loaded.clear();
}
