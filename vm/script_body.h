// Script bodies kvbin\kvt%05d.kbn: one per script file, loaded the first time a thread
// enters the file and kept for the run. The loader unscrambles the body, checks every size
// and record against the image, finds each instruction's argument records, resolves constant
// label names of jumps and calls once, and creates the file's local variables. Each
// instruction's handler is its command's in the command table; the interpreter's decoded form
// of the instructions is made as they first run.
#pragma once
#include "include/command_slots.h"
#include "vm/command_table.h"
#include "vm/decoded_body.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

inline constexpr size_t BODY_HEADER_BYTES = 32;
inline constexpr size_t BODY_INSTRUCTION_BYTES = 4;
// A jump record's length field holding a resolved label index has this added.
inline constexpr uint32_t LABEL_RESOLVED = 0x10000000u;
inline constexpr uint32_t LABEL_RESOLVED_MASK = 0xF0000000u;

// Instructions are decoded for the interpreter (vm/decoded_body.h) a chunk at a time, the
// first time one of them runs: a big script holds little more than its file until it runs.
inline constexpr uint32_t DECODE_CHUNK = 64;

struct ScriptBody {
    uint32_t count = 0; // instructions
    // The instruction records: command code, argument count, operand byte (the values a call
    // or return passes), a byte not read.
    const uint8_t* instructions = nullptr;
    const uint8_t* argRegion = nullptr;
    const uint32_t* argOffsets = nullptr; // each instruction's first record in the argument region
    const uint8_t* expr = nullptr;        // the expression region
    uint32_t exprSize = 0;
    const uint8_t* lines = nullptr; // 32-bit little-endian source lines, one per instruction

    // The label each call instruction's label record named when the loader could resolve it,
    // by instruction in rising order; a call absent here names its label by a variable's text.
    struct CallLabel {
        uint32_t pc;
        int32_t label;
    };
    std::vector<CallLabel> callLabels;

    // Made when the body first runs, against the tables of generation `decodedGeneration`
    // (mutable: running a body decodes it): one decoded instruction per instruction, and what
    // the instructions of each chunk decoded so far point to (pc in chunk pc / DECODE_CHUNK).
    mutable std::unique_ptr<DecodedInstr[]> decoded;
    mutable std::unique_ptr<std::unique_ptr<DecodedChunk>[]> chunks;
    mutable uint32_t decodedGeneration = 0;

    // The storage behind the views: the file image as it was read, unscrambled in place, and
    // the offsets.
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> image;
    std::unique_ptr<uint32_t[]> offsets;
};

inline uint8_t Script_Code(const ScriptBody* body, uint32_t pc)
{
    return body->instructions[BODY_INSTRUCTION_BYTES * static_cast<size_t>(pc)];
}
inline uint8_t Script_ArgCount(const ScriptBody* body, uint32_t pc)
{
    return body->instructions[BODY_INSTRUCTION_BYTES * static_cast<size_t>(pc) + 1];
}
inline uint8_t Script_Operand(const ScriptBody* body, uint32_t pc)
{
    return body->instructions[BODY_INSTRUCTION_BYTES * static_cast<size_t>(pc) + 2];
}
// The first argument record of instruction `pc` (where its records would start when it has
// none).
inline const uint8_t* Script_Args(const ScriptBody* body, uint32_t pc)
{
    return body->argRegion + body->argOffsets[pc];
}
// The handler of instruction `pc`: its command's, from the command table.
inline CmdHandler Script_Handler(const ScriptBody* body, uint32_t pc)
{
    return g_cmdTable[Script_Code(body, pc)];
}

// The source line of instruction `pc`, 0 when it has none.
inline uint32_t Script_LineAt(const ScriptBody* body, uint32_t pc)
{
    if (!body || pc >= body->count) return 0;
    const uint8_t* p = body->lines + 4 * static_cast<size_t>(pc);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The label call instruction `pc` was resolved to at load, or -1 when it is looked up by name
// when it runs.
int32_t Script_CallLabel(const ScriptBody* body, uint32_t pc);

// Loads script `k` unless it is loaded: 1 when g_scriptBodies[k] holds it, 0 after a report
// (901030 for a number outside the script list; 104060, 104010 or 901040 naming the file;
// 104010 for a damaged body). A failed load caches nothing, so it is reported each time.
int Script_LoadBody(int32_t k);

// Makes a body of script `k` from a file image as read (a block of malloc's that the body
// keeps and unscrambles with g_scriptKey in place, freed here when the body is refused),
// `name` naming it in reports: the body, or null after a report. Resolves labels and creates
// the locals like a load, without storing the body.
std::unique_ptr<ScriptBody> Script_AdoptBody(int32_t k, uint8_t* image, size_t size, const char* name);
// The same from an image the caller keeps (copied).
std::unique_ptr<ScriptBody> Script_ParseBody(int32_t k, const uint8_t* image, size_t size, const char* name);

// The body's decoded instructions, INSTR_UNDECODED where the chunk is not decoded yet: made at
// the first call, and all undecoded again when the tables they point into were replaced since
// (nothing that runs holds them from one turn to the next, when that can happen). Null when
// memory ran out: the body then runs from its handlers.
const DecodedInstr* Script_DecodedInstrs(const ScriptBody* body);
// Decodes the chunk that holds instruction `pc` (of a body whose decoded instructions are
// made); false when memory ran out.
bool Script_DecodeChunk(const ScriptBody* body, uint32_t pc);
// Decodes every chunk not yet decoded (what running every instruction would decode).
void Script_DecodeAll(const ScriptBody& body);

// Frees every body loaded so far; the caller then gives g_scriptBodies a fresh table (a new
// script list replaces the bodies of the old one).
void Script_FreeBodies();
