// Thread state strings: a thread's place and its block, call and loop stacks written as
// letters ('a' + each 4-bit nibble, most significant first) behind eight magic bytes, so
// that scripts can keep it in a string variable (and so in save data) and later put the
// thread back where it stood. Arguments, return values and slots are not part of it.
//
// Parsing trusts nothing: the length of every field, the letters, every depth against the
// stacks and every script number against the script list are checked before the thread
// changes, and a string that fails any check changes nothing.
#include "foundation/err.h"
#include "foundation/str.h"
#include "include/command_codes.h"
#include "vm/compiled_data.h"
#include "vm/script_body.h"
#include "vm/thread.h"
#include "vm/vm_errors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr char MAGIC[8] = {1, 2, 3, 4, 5, 6, 7, 8};

void Put(std::string& out, uint32_t value, int letters)
{
    for (int k = letters - 1; k >= 0; --k) out += static_cast<char>('a' + ((value >> (4 * k)) & 15));
}

class Letters {
public:
    Letters(const char* text, size_t length) : text_(text), length_(length) {}

    // The value of the next `count` letters; false once the text is short or holds anything
    // but 'a' to 'p'.
    bool Take(int count, uint32_t* value)
    {
        *value = 0;
        if (length_ - pos_ < static_cast<size_t>(count)) return false;
        for (int k = 0; k < count; ++k) {
            const unsigned nibble = static_cast<unsigned char>(text_[pos_ + k]) - 'a';
            if (nibble > 15) return false;
            *value = *value << 4 | nibble;
        }
        pos_ += static_cast<size_t>(count);
        return true;
    }
    // The next `count` bytes as they stand.
    const char* Bytes(size_t count)
    {
        if (length_ - pos_ < count) return nullptr;
        pos_ += count;
        return text_ + pos_ - count;
    }
    size_t pos() const { return pos_; }

private:
    const char* text_;
    size_t length_;
    size_t pos_ = 0;
};

// What a string holds, read in full before the thread is touched.
struct State {
    uint32_t blockDepth, callDepth, loopDepth;
    BlockFrame blocks[NEST_LIMIT];
    struct {
        uint32_t blockDepth, loopDepth, returnPc, script;
    } calls[NEST_LIMIT];
    LoopFrame loops[NEST_LIMIT];
    uint32_t messageValue, pc;
    int32_t script;
};

bool ReadDepth(Letters& in, uint32_t* depth)
{
    return in.Take(2, depth) && *depth < NEST_LIMIT;
}

bool ReadFrames(Letters& in, State& s)
{
    uint32_t a, b, c, d, e;
    if (!ReadDepth(in, &s.blockDepth)) return false;
    for (uint32_t i = 0; i < s.blockDepth; ++i) {
        if (!ReadDepth(in, &a) || !in.Take(8, &b) || !in.Take(8, &c)) return false;
        s.blocks[i] = {static_cast<uint8_t>(a), b, c};
    }
    if (!ReadDepth(in, &s.callDepth)) return false;
    for (uint32_t i = 0; i < s.callDepth; ++i) {
        if (!ReadDepth(in, &a) || !ReadDepth(in, &b) || !in.Take(8, &c) || !in.Take(8, &d)) return false;
        // The 16-bit script number must name a file of the list: a return loads it.
        d &= 0xFFFF;
        if (static_cast<int32_t>(d) >= g_scriptCount) return false;
        s.calls[i] = {a, b, c, d};
    }
    if (!ReadDepth(in, &s.loopDepth)) return false;
    for (uint32_t i = 0; i < s.loopDepth; ++i) {
        if (!ReadDepth(in, &a) || !in.Take(8, &b) || !in.Take(8, &c) || !in.Take(8, &d) || !in.Take(8, &e))
            return false;
        // Counter and limit keep their low 32 bits, sign-extended.
        s.loops[i] = {static_cast<uint8_t>(a), b, c, static_cast<int32_t>(d), static_cast<int32_t>(e)};
    }
    return in.Take(8, &s.messageValue) && in.Take(8, &s.pc);
}

// Script names compare ignoring ASCII letter case; double-byte characters compare as they
// are.
bool SameName(const char* a, size_t length, const char* b)
{
    if (std::strlen(b) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (g_leadByteTable[x] && i + 1 < length) {
            if (x != y || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

int Malformed()
{
    Err_ReportScript(ERR_STATE_STRING, 1);
    return 0;
}

// Makes every frame a restored depth can reach, so that later breaks, returns and loop ends
// find their frames. False after a report.
bool AllocateFrames(ThreadRecord* t, const State& s)
{
    uint32_t blocks = s.blockDepth, loops = s.loopDepth;
    for (uint32_t i = 0; i < s.blockDepth; ++i) loops = std::max<uint32_t>(loops, s.blocks[i].loopDepth);
    for (uint32_t i = 0; i < s.callDepth; ++i) {
        blocks = std::max(blocks, s.calls[i].blockDepth);
        loops = std::max(loops, s.calls[i].loopDepth);
    }
    for (uint32_t i = 0; i < s.loopDepth; ++i) blocks = std::max<uint32_t>(blocks, s.loops[i].blockDepth);
    for (uint32_t d = 0; d <= blocks; ++d)
        if (!Vm_BlockFrame(t, static_cast<int>(d))) return false;
    for (uint32_t d = 0; d <= loops; ++d)
        if (!Vm_LoopFrame(t, static_cast<int>(d))) return false;
    for (uint32_t d = 0; d <= s.callDepth; ++d)
        if (!Vm_CallFrame(t, static_cast<int>(d))) return false;
    return true;
}

} // namespace

int32_t Script_FormatThreadState(std::string& out, const ThreadRecord* t)
{
    if (!t) return -1;
    const size_t start = out.size();
    out.append(MAGIC, sizeof MAGIC);
    Put(out, static_cast<uint32_t>(t->blockDepth), 2);
    for (int i = 0; i < t->blockDepth; ++i) {
        const BlockFrame* f = t->blocks[i];
        Put(out, f->loopDepth, 2);
        Put(out, f->begin, 8);
        Put(out, f->end, 8);
    }
    Put(out, static_cast<uint32_t>(t->callDepth), 2);
    for (int i = 0; i < t->callDepth; ++i) {
        const CallFrame* f = t->calls[i];
        Put(out, f->blockDepth, 2);
        Put(out, f->loopDepth, 2);
        Put(out, f->returnPc, 8);
        Put(out, f->script, 8);
    }
    Put(out, static_cast<uint32_t>(t->loopDepth), 2);
    for (int i = 0; i < t->loopDepth; ++i) {
        const LoopFrame* f = t->loops[i];
        Put(out, f->blockDepth, 2);
        Put(out, f->begin, 8);
        Put(out, f->end, 8);
        Put(out, static_cast<uint32_t>(f->counter), 8);
        Put(out, static_cast<uint32_t>(f->limit), 8);
    }
    Put(out, static_cast<uint32_t>(t->messageValue1), 8);
    Put(out, t->pc, 8);
    const char* name = g_scriptNames && t->script < g_scriptCount ? g_scriptNames[t->script] : "";
    const size_t length = std::strlen(name);
    Put(out, static_cast<uint32_t>(length), 8);
    out.append(name, length);
    return static_cast<int32_t>(out.size() - start);
}

int32_t Script_ParseThreadState(const char* text, size_t length, ThreadRecord* t)
{
    if (!text || !t) return -1;
    if (length < sizeof MAGIC || std::memcmp(text, MAGIC, sizeof MAGIC) != 0) return Malformed();
    Letters in(text + sizeof MAGIC, length - sizeof MAGIC);
    auto s = std::make_unique<State>();
    uint32_t nameLength;
    const char* name;
    if (!ReadFrames(in, *s) || !in.Take(8, &nameLength) || !(name = in.Bytes(nameLength))) return Malformed();

    const size_t compared = std::min<size_t>(nameLength, STATE_NAME_LIMIT);
    s->script = -1;
    for (int32_t k = 0; k < g_scriptCount && s->script < 0; ++k)
        if (SameName(name, compared, g_scriptNames[k])) s->script = k;
    if (s->script < 0) {
        const std::string shown(name, compared);
        Err_ReportScriptf(ERR_STATE_SCRIPT, 1, g_cmdNames[CMD_THREAD_START], shown.c_str());
        return 0;
    }
    if (!AllocateFrames(t, *s)) return 0;

    for (uint32_t i = 0; i < s->blockDepth; ++i) *t->blocks[i] = s->blocks[i];
    for (uint32_t i = 0; i < s->callDepth; ++i) {
        CallFrame* f = t->calls[i];
        f->blockDepth = static_cast<uint8_t>(s->calls[i].blockDepth);
        f->loopDepth = static_cast<uint8_t>(s->calls[i].loopDepth);
        f->returnPc = s->calls[i].returnPc;
        f->script = static_cast<uint16_t>(s->calls[i].script);
        // The string does not keep the call's line; the call instruction is the one before
        // the return index, when its body is at hand.
        const ScriptBody* body = g_scriptBodies ? g_scriptBodies[f->script] : nullptr;
        f->line = f->returnPc > 0 ? Script_LineAt(body, f->returnPc - 1) : 0;
    }
    for (uint32_t i = 0; i < s->loopDepth; ++i) *t->loops[i] = s->loops[i];
    t->blockDepth = static_cast<int8_t>(s->blockDepth);
    t->callDepth = static_cast<int8_t>(s->callDepth);
    t->loopDepth = static_cast<int8_t>(s->loopDepth);
    t->messageValue1 = static_cast<int32_t>(s->messageValue);
    t->pc = s->pc;
    t->script = static_cast<uint16_t>(s->script);
    // Null until the caller loads the body (not loaded yet).
    t->body = g_scriptBodies ? g_scriptBodies[s->script] : nullptr;
    return static_cast<int32_t>(sizeof MAGIC + in.pos());
}
