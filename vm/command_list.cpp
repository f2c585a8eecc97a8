// The command list kvbin\kvc.kbn: command and parameter names for the error messages, and
// each parameter's kind and range check for the argument binder. Records are walked strictly
// in sequence: a name ends at its NUL, the parameter count byte follows it, and each
// parameter's kind and check bytes follow its name's NUL; the C runtime's error texts and the
// key-code map come after the last record.
#include "vm/command_table.h"
#include "vm/compiled_data.h"
#include "vm/compiled_file.h"
#include "vm/decoded_body.h"
#include "vm/image_reader.h"

#include <cstring>
#include <memory>
#include <vector>

const char* g_cmdNames[CMD_SLOTS];
const char* const* g_paramNames[CMD_SLOTS];
const uint8_t* g_paramKinds[CMD_SLOTS];
const uint8_t* g_paramChecks[CMD_SLOTS];
uint8_t g_paramCounts[CMD_SLOTS];
const char* g_crtErrorTexts[CRT_ERROR_TEXTS];
uint8_t g_keyCodeMap[256];

namespace {

constexpr const char* KVC_NAME = "kvbin\\kvc.kbn";

struct CommandTables {
    std::unique_ptr<uint8_t[]> image; // the file, kept: the names point into it
    const char* names[CMD_SLOTS];
    std::vector<const char*> paramNames[CMD_SLOTS];
    std::vector<uint8_t> kinds[CMD_SLOTS];
    std::vector<uint8_t> checks[CMD_SLOTS];
    const char* crtTexts[CRT_ERROR_TEXTS];
    uint8_t keyMap[256];
};
std::unique_ptr<CommandTables> g_tables;

// Until a list is loaded every command is nameless and has no parameters.
const char* const g_noNames[1] = {""};
const uint8_t g_noBytes[1] = {0};
const bool g_namesCleared = [] {
    for (int code = 0; code < CMD_SLOTS; ++code) {
        g_cmdNames[code] = "";
        g_paramNames[code] = g_noNames;
        g_paramKinds[code] = g_noBytes;
        g_paramChecks[code] = g_noBytes;
    }
    for (auto& text : g_crtErrorTexts) text = "";
    return true;
}();

bool ParseInto(CommandTables& t, const uint8_t* bytes, size_t size)
{
    ImageReader in(bytes, size, 8);
    uint32_t count = in.U32();
    in.U32();
    // Commands are numbered 0..CMD_SLOTS - 1; a longer list names codes no instruction has.
    if (!in.ok() || count > CMD_SLOTS) return false;
    for (uint32_t code = 0; code < count; ++code) {
        t.names[code] = in.Text();
        uint8_t params = in.U8();
        for (uint8_t p = 0; p < params && in.ok(); ++p) {
            t.paramNames[code].push_back(in.Text());
            t.kinds[code].push_back(in.U8());
            t.checks[code].push_back(in.U8());
        }
        if (!in.ok()) return false;
    }
    for (auto& text : t.crtTexts) text = in.Text();
    const uint8_t* keyMap = in.Bytes(sizeof t.keyMap);
    if (!in.ok()) return false;
    std::memcpy(t.keyMap, keyMap, sizeof t.keyMap);
    return true;
}

} // namespace

int Script_ParseCommandList(const uint8_t* image, size_t size)
{
    // Binding plans hold the kinds and checks of the list they were made from.
    ++g_vmDataGeneration;
    auto t = std::make_unique<CommandTables>();
    t->image.reset(new uint8_t[size > 0 ? size : 1]);
    if (size > 0) std::memcpy(t->image.get(), image, size);
    for (auto& name : t->names) name = "";
    if (!ParseInto(*t, t->image.get(), size)) return compiled::Damaged(KVC_NAME);

    for (int code = 0; code < CMD_SLOTS; ++code) {
        g_cmdNames[code] = t->names[code];
        bool any = !t->paramNames[code].empty();
        g_paramNames[code] = any ? t->paramNames[code].data() : g_noNames;
        g_paramKinds[code] = any ? t->kinds[code].data() : g_noBytes;
        g_paramChecks[code] = any ? t->checks[code].data() : g_noBytes;
        g_paramCounts[code] = static_cast<uint8_t>(t->paramNames[code].size());
    }
    std::memcpy(g_crtErrorTexts, t->crtTexts, sizeof g_crtErrorTexts);
    std::memcpy(g_keyCodeMap, t->keyMap, sizeof g_keyCodeMap);
    g_tables = std::move(t);
    Script_FillCommandTable();
    return 0;
}

int Script_LoadCommandList()
{
    return compiled::Load(KVC_NAME, compiled::Order::Common, Script_ParseCommandList);
}
