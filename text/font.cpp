// The font list and the eight text style slots, and the two style commands: 27 sets a
// slot's face and style (slot 0's also in the message, whose new characters take it), 28
// reads the message style, the list or a measured character into a script variable.
#include "text/glyph.h"

#include "foundation/err.h"
#include "foundation/memory.h"
#include "include/layer_text.h"
#include "layers/layer.h"
#include "layers/layer_args.h"
#include "text/text.h"
#include "vm/arg.h"
#include "vm/command_table.h"
#include "vm/var.h"

#include <cstring>
#include <string>

using layer_args::CommandName;
using layer_args::Has;
using layer_args::Num;
using layer_args::Op;
using layer_args::ParamName;
using layer_args::Str;

int32_t g_fontCount = 0;
char** g_fontNames = nullptr;
uint8_t* g_fontScript = nullptr;
uint8_t* g_fontPitch = nullptr;

int32_t g_textSlot = 0;
int32_t g_slotFace[TEXT_SLOT_COUNT];
int32_t g_slotSize[TEXT_SLOT_COUNT];
int32_t g_slotHeight[TEXT_SLOT_COUNT];
int32_t g_slotBold[TEXT_SLOT_COUNT];
int32_t g_slotColour[TEXT_SLOT_COUNT];
int32_t g_slotColour2[TEXT_SLOT_COUNT];
uint8_t g_slotGradient[TEXT_SLOT_COUNT];
uint8_t g_slotRotation[TEXT_SLOT_COUNT];
uint8_t g_slotSmooth[TEXT_SLOT_COUNT];
uint8_t g_slotBlend[TEXT_SLOT_COUNT];

namespace {

// Set by Font_BuildList: the list (and every slot's face, which depends on it) is filled
// when something first asks for either, so that no game waits for the system's font
// configuration before its first instruction. The style slots never change without a
// call here, and each of those fills a pending list first.
bool s_listPending = false;

void FreeList()
{
    for (int32_t k = 0; k < g_fontCount && g_fontNames; ++k) Px_Free(g_fontNames[k]);
    Px_Free(g_fontNames);
    Px_Free(g_fontScript);
    Px_Free(g_fontPitch);
    g_fontNames = nullptr;
    g_fontScript = g_fontPitch = nullptr;
    g_fontCount = 0;
}

int32_t FaceIndex(const char* name)
{
    for (int32_t k = 0; k < g_fontCount; ++k)
        if (std::strcmp(g_fontNames[k], name) == 0) return k;
    return -1;
}

// Stores into the target variable of parameter p (an element out of range is ignored).
int StoreTarget(int p, int64_t number, const char* text)
{
    const int slot = g_paramSlot[p];
    const VarRecord* rec = Var_Record(g_argVarId[slot]);
    const int64_t e = g_argVarElem[slot];
    if (!rec || e < 0 || e >= rec->count) return 0;
    const int result = text ? Var_SetString(g_argVarId[slot], e, text) : Var_SetInt(g_argVarId[slot], e, number);
    return result == 0 ? 0 : -1;
}

// 0 when face number n (from 1) is in the list, else -1 after 101010 or 101240 naming the
// command and parameter p.
int CheckFaceNumber(int code, int p, int64_t n)
{
    if (n < 1) {
        Err_ReportScriptf(101010, 1, CommandName(code), ParamName(code, p), n, 1);
        return -1;
    }
    if (n > g_fontCount) {
        Err_ReportScriptf(ERR_FONT_NUMBER, 1, CommandName(code), ParamName(code, p), n, g_fontCount);
        return -1;
    }
    return 0;
}

} // namespace

namespace {

// The list from `faces` and every slot's face from it; -1 without memory (the list is then
// empty and the faces as they were).
int FillList(const std::vector<PlatFontFace>& faces)
{
    FreeList();
    const auto count = static_cast<int32_t>(faces.size());
    g_fontNames = static_cast<char**>(Px_AllocZeroed(sizeof(char*) * (faces.empty() ? 1 : faces.size())));
    g_fontScript = static_cast<uint8_t*>(Px_AllocZeroed(faces.size() + 1));
    g_fontPitch = static_cast<uint8_t*>(Px_AllocZeroed(faces.size() + 1));
    if (!g_fontNames || !g_fontScript || !g_fontPitch) {
        FreeList();
        return -1;
    }
    for (int32_t k = 0; k < count; ++k) {
        const std::string& name = faces[k].name;
        g_fontNames[k] = static_cast<char*>(Px_AllocZeroed(name.size() + 1));
        if (!g_fontNames[k]) {
            g_fontCount = k;
            FreeList();
            return -1;
        }
        std::memcpy(g_fontNames[k], name.data(), name.size());
        g_fontScript[k] = faces[k].japanese ? 0 : 1;
        g_fontPitch[k] = faces[k].pitch;
    }
    g_fontCount = count;
    int32_t face = 0;
    for (const char* name : {"ＭＳ ゴシック", "標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝"}) {
        const int32_t k = FaceIndex(name);
        if (k >= 0) {
            face = k;
            break;
        }
    }
    for (int32_t& f : g_slotFace) f = face;
    return 0;
}

void EnsureList()
{
    if (!s_listPending) return;
    s_listPending = false;
    // Without memory for the list every face stays 0 of an empty list: nothing draws, and
    // the first character reports that its face cannot be opened.
    FillList(Plat_FontFaces());
    const std::string failure = Plat_FontLibrariesFailure();
    if (!failure.empty()) Log_Debug("%s", failure.c_str());
}

} // namespace

int Font_BuildListFrom(const std::vector<PlatFontFace>& faces)
{
    s_listPending = false;
    if (FillList(faces) != 0) return -1;
    g_textSlot = 0;
    Glyph_InitSlots();
    return 0;
}

int Font_BuildList()
{
    s_listPending = true;
    for (int32_t& f : g_slotFace) f = 0; // until the list says which face is the default
    g_textSlot = 0;
    Glyph_InitSlots();
    return 0;
}

void Font_SelectSlot(int64_t slot)
{
    if (slot >= 0 && slot < TEXT_SLOT_COUNT) g_textSlot = static_cast<int32_t>(slot);
}

int Font_SetSlotFace(int32_t index)
{
    EnsureList();
    if (index < 0 || index >= g_fontCount) return 0;
    g_slotFace[g_textSlot] = index;
    return 1;
}

int Font_SelectFaceByName(const char* name)
{
    EnsureList();
    const int32_t k = name ? FaceIndex(name) : -1;
    return k >= 0 ? Font_SetSlotFace(k) : 0;
}

int32_t Font_SlotFace()
{
    EnsureList();
    return g_slotFace[g_textSlot];
}

const char* Font_SlotFaceName()
{
    const char* name = Font_FaceName(Font_SlotFace());
    return name ? name : "";
}

uint8_t Font_SlotPitch()
{
    EnsureList();
    const int32_t k = Font_SlotFace();
    return k >= 0 && k < g_fontCount ? g_fontPitch[k] : PLAT_PITCH_FIXED;
}

const char* Font_FaceName(int32_t index)
{
    EnsureList();
    return index >= 0 && index < g_fontCount ? g_fontNames[index] : nullptr;
}

uint8_t Font_FaceScript(int32_t index)
{
    EnsureList();
    return index >= 0 && index < g_fontCount ? g_fontScript[index] : 1;
}

int32_t Font_Count()
{
    EnsureList();
    return g_fontCount;
}

int Cmd_TextStyle()
{
    EnsureList();
    if (Arg_Bind(CMD_TEXT_STYLE) != 0) return -1;
    if (Has(0)) Font_SelectSlot(Num(0));
    const int slot = g_textSlot;
    MessageRecord* m = slot == 0 ? g_message : nullptr;
    if (Has(1)) {
        if (CheckFaceNumber(CMD_TEXT_STYLE, 1, Num(1)) != 0) {
            Font_SelectSlot(0);
            return -1;
        }
        g_slotFace[slot] = static_cast<int32_t>(Num(1) - 1);
    }
    if (Has(2)) Font_SelectFaceByName(Str(2));
    if (Has(3)) {
        g_slotSmooth[slot] = static_cast<uint8_t>(Num(3));
        if (m) m->smooth = static_cast<int8_t>(Num(3));
    }
    // Parameter p with its assignment operator on the field's current value (slot 0's
    // taken from the message), clamped to 0..max as the operator says.
    const auto value = [](int p, int64_t base, int64_t max) {
        return Layer_AssignOpClamp(Op(p), base, Num(p), 0, max);
    };
    if (Has(4)) {
        const auto v = static_cast<int32_t>(value(4, m ? m->colour : g_slotColour[slot], 0xFFFFFF));
        g_slotColour[slot] = v;
        if (m) m->colour = v;
    }
    if (Has(5)) {
        const auto v = static_cast<int32_t>(value(5, m ? m->colour2 : g_slotColour2[slot], 0xFFFFFF));
        g_slotColour2[slot] = v;
        if (m) m->colour2 = v;
    }
    const auto byteField = [&](int p, uint8_t* field, int8_t* mirror, int64_t max) {
        if (!Has(p)) return;
        const auto v = static_cast<uint8_t>(value(p, mirror ? *mirror : *field, max));
        *field = v;
        if (mirror) *mirror = static_cast<int8_t>(v);
    };
    byteField(6, &g_slotGradient[slot], m ? &m->gradient : nullptr, 8);
    byteField(7, &g_slotRotation[slot], m ? &m->rotation : nullptr, 8);
    byteField(8, &g_slotBlend[slot], m ? &m->blend : nullptr, 1);
    const auto intField = [&](int p, int32_t* field, int32_t* mirror, int64_t max) {
        if (!Has(p)) return;
        const auto v = static_cast<int32_t>(value(p, mirror ? *mirror : *field, max));
        *field = v;
        if (mirror) *mirror = v;
    };
    intField(9, &g_slotSize[slot], m ? &m->size : nullptr, GLYPH_SIZE_MAX);
    intField(10, &g_slotHeight[slot], m ? &m->height : nullptr, GLYPH_SIZE_MAX);
    if (Has(11)) {
        const int64_t v = value(11, m ? m->bold : g_slotBold[slot], 1);
        g_slotBold[slot] = static_cast<int32_t>(v);
        if (m) m->bold = static_cast<int8_t>(v);
    }
    Font_SelectSlot(0);
    return 0;
}

int Cmd_TextStyleQuery()
{
    EnsureList();
    if (Arg_Bind(CMD_TEXT_STYLE_QUERY) != 0) return -1;
    const int64_t n = Has(0) ? Num(0) : Font_SlotFace() + 1;
    if (CheckFaceNumber(CMD_TEXT_STYLE_QUERY, 0, n) != 0) return -1;
    if (!Has(18)) return 0;
    const MessageRecord& m = *g_message;
    const int64_t style[11] = {0,          0,          m.smooth, m.colour, m.colour2, m.gradient,
                               m.rotation, m.blend,    m.size,   m.height, m.bold};
    for (int p = 2; p <= 10; ++p)
        if (Has(p)) return StoreTarget(18, style[p], nullptr);
    if (Has(11) && Num(11) == 1) return StoreTarget(18, g_fontCount, nullptr);
    if (Has(12)) return StoreTarget(18, 0, nullptr);
    if (Has(14) || Has(15)) {
        int32_t advance = 0, height = 0;
        Glyph_Rasterise(Str(17), m.size, m.height, m.bold, m.smooth, &advance, &height);
        return StoreTarget(18, Has(14) ? advance : height, nullptr);
    }
    const auto face = static_cast<int32_t>(n - 1);
    if (Has(1) && Num(1) == 1) {
        const char* name = Font_FaceName(face);
        return name ? StoreTarget(18, 0, name) : StoreTarget(18, 0, nullptr);
    }
    if (Has(13) && Num(13) == 1) return StoreTarget(18, Font_FaceScript(face), nullptr);
    return StoreTarget(18, 0, nullptr);
}
