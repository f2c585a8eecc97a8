// Script bodies kvbin\kvt%05d.kbn: one per script file, loaded the first time a thread
// enters the file and kept for the run. The loader unscrambles the body, checks every size
// and record against the image, builds the per-instruction tables the interpreter runs
// from, resolves constant label names of jumps and calls once, and creates the file's local
// variables.
#pragma once
#include "include/command_slots.h"
#include "vm/decoded_body.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr size_t BODY_HEADER_BYTES = 32;
inline constexpr size_t BODY_INSTRUCTION_BYTES = 4;
// A jump record's length field holding a resolved label index has this added.
inline constexpr uint32_t LABEL_RESOLVED = 0x10000000u;
inline constexpr uint32_t LABEL_RESOLVED_MASK = 0xF0000000u;

struct ScriptBody {
    uint32_t count = 0; // instructions
    // [0]: every entry Vm_PumpWhilePaused (a run paused in the background); [1]: the
    // handler of each instruction's command.
    CmdHandler* tables[2] = {nullptr, nullptr};
    const uint8_t* operands = nullptr;    // values a call or return passes
    const uint8_t* argCounts = nullptr;   // argument records per instruction
    const uint8_t* const* args = nullptr; // each instruction's first record in the argument region
    const uint8_t* expr = nullptr;        // the expression region
    uint32_t exprSize = 0;
    const uint8_t* lines = nullptr; // 32-bit little-endian source lines, one per instruction

    // What the interpreter runs when the tables it points into are still those of the load.
    std::unique_ptr<DecodedBody> decoded;

    // The label each call instruction's label record named when the loader could resolve it,
    // by instruction in rising order; a call absent here names its label by a variable's text.
    struct CallLabel {
        uint32_t pc;
        int32_t label;
    };
    std::vector<CallLabel> callLabels;

    // The storage behind the views: the unscrambled file image and the tables.
    std::unique_ptr<uint8_t[]> image;
    std::vector<CmdHandler> tableA, tableB;
    std::vector<uint8_t> operandBytes, argCountBytes;
    std::vector<const uint8_t*> argPointers;
};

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

// Makes a body of script `k` from a file image (copied, unscrambled with g_scriptKey),
// `name` naming it in reports: the body, or null after a report. Resolves labels and
// creates the locals like a load, without storing the body.
std::unique_ptr<ScriptBody> Script_ParseBody(int32_t k, const uint8_t* image, size_t size, const char* name);

// Frees every body loaded so far; the caller then gives g_scriptBodies a fresh table (a new
// script list replaces the bodies of the old one).
void Script_FreeBodies();
