// The script file list kvbin\kvt_list.kbn: script names by number, per-file values by entry
// position, and the table the script bodies are loaded into.
#include "foundation/err.h"
#include "vm/compiled_data.h"
#include "vm/compiled_file.h"
#include "vm/image_reader.h"
#include "vm/script_body.h"
#include "vm/vm_errors.h"

#include <cstring>
#include <memory>
#include <vector>

// Turns the list image into lookup tables and publishes them through four globals that are views
// into g_tables. Script_LoadScriptList has compiled::Load run the parser, which fills a private
// ScriptTables, swaps it in, repoints the globals and ends in Script_AllocBodyTable for an empty
// body table. Pointers taken from these globals go stale when another list is parsed.
int32_t g_scriptCount = 0;
ScriptBody** g_scriptBodies = nullptr;
char** g_scriptNames = nullptr;
uint32_t* g_scriptValues = nullptr;

namespace {

constexpr const char* LIST_NAME = "kvbin\\kvt_list.kbn";
constexpr size_t ENTRY_FIXED_BYTES = 28; // number, name length, 16 bytes, value

struct ScriptTables {
    std::vector<std::unique_ptr<char[]>> names;
    std::vector<char*> namePointers;
    std::vector<uint32_t> values;
    std::unique_ptr<ScriptBody*[]> bodies;
};
std::unique_ptr<ScriptTables> g_tables;
// Shared by all numbers without an entry; not const because the name table holds plain char
// pointers.
char g_noName[1] = "";

} // namespace

int Script_ParseScriptList(const uint8_t* image, size_t size)
{
    ImageReader in(image, size, 8);
    uint32_t count = in.U32();
    // Dividing bounds the count before anything is sized by it: with 280 bytes left, at most 10
    // entries of 28 bytes pass.
    if (!in.ok() || count > in.left() / ENTRY_FIXED_BYTES) return compiled::Damaged(LIST_NAME);

    auto t = std::make_unique<ScriptTables>();
    t->names.resize(count);
    t->values.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t number = in.U32();
        uint32_t length = in.U32();
        const uint8_t* name = in.Bytes(length);
        in.Bytes(16);
        uint32_t value = in.U32();
        if (!in.ok()) return compiled::Damaged(LIST_NAME);
        if (number >= count) {
            Err_Report(ERR_SCRIPT_NUMBER, 1);
            return -1;
        }
        // A number listed twice keeps the later name.
        t->names[number].reset(new char[length + 1]);
        std::memcpy(t->names[number].get(), name, length);
        t->names[number][length] = '\0';
        // Indexed by position, unlike the name: if entry 0 has number 5, its name goes to names[5]
        // and its value to values[0].
        t->values[i] = value;
    }
    // A number the list skips still has a name, the empty one, for reports and state strings.
    for (auto& name : t->names) t->namePointers.push_back(name ? name.get() : g_noName);

    g_tables = std::move(t);
    g_scriptCount = static_cast<int32_t>(count);
    g_scriptNames = g_tables->namePointers.data();
    g_scriptValues = g_tables->values.data();
    return Script_AllocBodyTable();
}

int Script_LoadScriptList()
{
    return compiled::Load(LIST_NAME, compiled::Order::ScriptList, Script_ParseScriptList);
}

int Script_AllocBodyTable()
{
    Script_FreeBodies();
    if (!g_tables) g_tables = std::make_unique<ScriptTables>();
    // The extra slot keeps the array non-empty for a count of 0, and the trailing () makes all
    // slots null.
    g_tables->bodies.reset(new (std::nothrow) ScriptBody*[static_cast<size_t>(g_scriptCount) + 1]());
    if (!g_tables->bodies) {
        Err_Report(ERR_NO_MEMORY, 1);
        return -1;
    }
    g_scriptBodies = g_tables->bodies.get();
    return 0;
}
