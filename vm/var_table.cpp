// The variable table header kvbin\kvt.kbn, the variable definitions kvbin\kvv.kbn and the
// application of the definitions to the variable records.
#include "foundation/err.h"
#include "vm/compiled_data.h"
#include "vm/compiled_file.h"
#include "vm/expr.h"
#include "vm/image_reader.h"
#include "vm/var.h"
#include "vm/vm_errors.h"

#include <cstring>
#include <memory>

uint32_t g_varTableTag = 0;
const uint8_t* g_varDefinitions = nullptr;
size_t g_varDefinitionsSize = 0;
int32_t g_varDefinitionCount = 0;

namespace {

constexpr const char* KVT_NAME = "kvbin\\kvt.kbn";
constexpr const char* KVV_NAME = "kvbin\\kvv.kbn";
constexpr size_t DEFINITIONS_START = 10;
// Variable numbers are 16-bit wherever scripts and definitions name them.
constexpr uint32_t VAR_HIGHEST_NUMBER = 0xFFFF;

std::unique_ptr<uint8_t[]> g_definitionImage;

struct Definition {
    uint8_t scope; // 1 or 3 global, 2 local to one script file
    uint8_t group;
    uint16_t script;
    uint16_t number;
    uint8_t type;
    uint8_t dimCount;
    const uint8_t* dims;    // dimCount little-endian 32-bit sizes
    const uint8_t* initial; // 8 bytes (integer, real) or the string expression
    uint16_t initialLength;
};

// Reads the definition at the reader's position; false when it runs past the image or
// declares more dimensions than a record holds.
bool ReadDefinition(ImageReader& in, Definition* d)
{
    d->scope = in.U8();
    d->group = in.U8();
    d->script = in.U16();
    d->number = in.U16();
    d->type = in.U8();
    d->dimCount = in.U8();
    if (!in.ok() || d->dimCount > VAR_MAX_DIMS) return false;
    d->dims = in.Bytes(4u * d->dimCount);
    d->initial = nullptr;
    d->initialLength = 0;
    if (d->type == VAR_INT || d->type == VAR_REAL) {
        d->initialLength = 8;
        d->initial = in.Bytes(8);
    } else if (d->type == VAR_STRING) {
        d->initialLength = in.U16();
        d->initial = in.Bytes(d->initialLength);
    }
    return in.ok();
}

bool Selected(const Definition& d, int32_t k)
{
    if (k < 0) return d.scope == 1 || d.scope == 3;
    return d.scope == 2 && d.script == k;
}

int Apply(const Definition& d)
{
    VarRecord* rec = g_varTable[d.number];
    rec->group = d.group;
    rec->dimCount = static_cast<int8_t>(d.dimCount);
    std::memset(rec->dims, 0, sizeof rec->dims);
    for (int k = 0; k < d.dimCount; ++k) {
        uint32_t size;
        std::memcpy(&size, d.dims + 4 * k, 4);
        rec->dims[k] = static_cast<int32_t>(size);
    }
    switch (d.type) {
    case VAR_INT: {
        int64_t initial;
        std::memcpy(&initial, d.initial, 8);
        return Var_CreateInt(d.number, initial);
    }
    case VAR_REAL: {
        double initial;
        std::memcpy(&initial, d.initial, 8);
        return Var_CreateReal(d.number, initial);
    }
    case VAR_STRING: {
        static char text[EXPR_STRING_BYTES];
        int32_t length = g_exprEvaluators[18].asString(text, d.initial, d.initialLength);
        return Var_CreateString(d.number, text, static_cast<size_t>(length));
    }
    default:
        // No value of a known type: the variable stays not created.
        rec->type = VAR_NONE;
        return 0;
    }
}

// Applies every definition `select` picks, in file order; each one's variable number must
// be in the table, picked or not.
template <class Select> int ApplyDefinitions(Select select)
{
    ImageReader in(g_varDefinitions, g_varDefinitionsSize, DEFINITIONS_START);
    Definition d;
    for (int32_t n = 0; n < g_varDefinitionCount; ++n) {
        if (!ReadDefinition(in, &d)) return -1; // checked when the file loaded
        if (d.number >= g_varCount) {
            Err_ReportScript(ERR_DEF_VARIABLE, 1);
            return -1;
        }
        if (select(d) && Apply(d) != 0) return -1;
    }
    return 0;
}

} // namespace

int Var_ParseVariableTable(const uint8_t* image, size_t size)
{
    ImageReader in(image, size, 4);
    uint32_t version = in.U32();
    uint32_t highest = in.U32();
    uint32_t tag = in.U32();
    if (!in.ok()) return compiled::Damaged(KVT_NAME);
    if (version != static_cast<uint32_t>(ENGINE_VERSION)) {
        Err_Report(ERR_ENGINE_VERSION, 1);
        return -1;
    }
    if (highest > VAR_HIGHEST_NUMBER) return compiled::Damaged(KVT_NAME);
    g_varTableTag = tag;
    return Var_AllocTable(static_cast<int32_t>(highest) + 1);
}

int Var_LoadVariableTable()
{
    return compiled::Load(KVT_NAME, compiled::Order::Common, Var_ParseVariableTable);
}

int Var_ParseDefinitions(const uint8_t* image, size_t size)
{
    ImageReader in(image, size, 8);
    uint16_t count = in.U16();
    Definition d;
    bool whole = in.ok();
    for (uint16_t n = 0; n < count && whole; ++n) whole = ReadDefinition(in, &d);
    if (!whole) return compiled::Damaged(KVV_NAME);

    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    std::memcpy(copy.get(), image, size);
    g_definitionImage = std::move(copy);
    g_varDefinitions = g_definitionImage.get();
    g_varDefinitionsSize = size;
    g_varDefinitionCount = count;
    return 0;
}

int Var_LoadDefinitions()
{
    return compiled::Load(KVV_NAME, compiled::Order::Common, Var_ParseDefinitions);
}

int Var_InitFromDefinitions(int32_t k)
{
    return ApplyDefinitions([k](const Definition& d) { return Selected(d, k); });
}

int Var_ReinitGroups(int32_t k, uint32_t intGroups, uint32_t realGroups, uint32_t stringGroups)
{
    const uint32_t masks[4] = {0, intGroups, realGroups, stringGroups};
    return ApplyDefinitions([k, &masks](const Definition& d) {
        // Scope 3 globals are set once at start-up and never re-initialised.
        if (!Selected(d, k) || d.scope == 3) return false;
        const bool grouped = d.type >= VAR_INT && d.type <= VAR_STRING && d.group >= 1 && d.group <= 4;
        return !grouped || ((masks[d.type] >> (d.group - 1)) & 1) != 0;
    });
}
