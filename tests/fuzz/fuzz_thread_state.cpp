// Fuzz target: thread state strings. The parser must refuse every string that is short,
// malformed or deeper than the stacks, and change nothing then; what it accepts must format
// back into a string it accepts again. Seeds are states of threads at several depths.
#include "include/tree_node.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/vm_fuzz.h"
#include "vm/thread.h"

#include <cstring>

namespace {

ThreadRecord* Record()
{
    static TreeNode node{};
    static ThreadRecord* rec = Tree_AttachThreadRecord(&node);
    return rec;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmfuzz::SetUp();
    ThreadRecord* rec = Record();
    const char* text = reinterpret_cast<const char*>(data);
    if (Script_ParseThreadState(text, size, rec) <= 0) return 0;
    std::string again;
    Script_FormatThreadState(again, rec);
    if (Script_ParseThreadState(again.data(), again.size(), rec) != static_cast<int32_t>(again.size()))
        __builtin_trap();
    return 0;
}

void QvFuzzSeeds(std::vector<std::string>& seeds)
{
    vmfuzz::SetUp();
    ThreadRecord* rec = Record();
    std::string top;
    Script_FormatThreadState(top, rec);
    seeds.push_back(top);
    // Blocks, calls and loops three deep, in the second script file.
    for (int d = 0; d < 3; ++d) {
        *Vm_BlockFrame(rec, d) = {static_cast<uint8_t>(d), static_cast<uint32_t>(10 + d),
                                  static_cast<uint32_t>(20 + d)};
        CallFrame* call = Vm_CallFrame(rec, d);
        call->blockDepth = static_cast<uint8_t>(d);
        call->returnPc = static_cast<uint32_t>(5 * d);
        call->script = 1;
        *Vm_LoopFrame(rec, d) = {static_cast<uint8_t>(d), 3, 9, d - 1, -1};
    }
    rec->blockDepth = rec->callDepth = rec->loopDepth = 3;
    rec->script = 1;
    rec->pc = 77;
    std::string deep;
    Script_FormatThreadState(deep, rec);
    seeds.push_back(deep);
    rec->blockDepth = rec->callDepth = rec->loopDepth = 0;
    rec->script = 0;
}
