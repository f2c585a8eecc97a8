// Effects of the software device: one technique of passes over the device's pixel programs,
// parameters set by name, samplers binding texture parameters to a program's inputs. A pass
// puts its program with the committed parameters on the device until it ends; parameter
// changes inside a pass reach the program at CommitChanges, as with the effect framework
// the renderer was written for.
#include "render/sdev_internal.h"

#include <cstring>
#include <string>
#include <vector>

// Keeps an effect's parameter values apart from the snapshot that draws use. The create call
// checks a description and copies its arrays, and the setters write only to values and textures.
// Bind turns those into the binding when a pass opens and again at each commit. The device holds a
// pointer to that binding inside the effect, so the effect owns what is being drawn with. Calls go
// in the order set technique, begin, begin pass, end pass, end; selected, begun and pass let calls
// out of turn be refused.
struct SdevEffect {
    SdevDevice* device = nullptr;
    std::string technique;
    std::vector<SdevEffectPass> passes;
    std::vector<SdevEffectParam> params;
    std::vector<SdevEffectSampler> samplers;
    // Parameter values: two floats, or a texture.
    std::vector<float> values;      // 2 per parameter
    std::vector<SdevTexture*> textures; // 1 per parameter
    uint32_t selected = 0;
    bool begun = false;
    int32_t pass = -1;
    sdev::ProgramBinding binding{};
};

namespace {

int ParamIndex(const SdevEffect* e, const char* name)
{
    if (!e || !name) return -1;
    for (size_t i = 0; i < e->params.size(); ++i)
        if (std::strcmp(e->params[i].name, name) == 0) return static_cast<int>(i);
    return -1;
}

const SdevEffectSampler* FindSampler(const SdevEffect* e, const char* name)
{
    if (!name) return nullptr;
    for (const SdevEffectSampler& s : e->samplers)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

// The open pass's binding from the current parameter values.
void Bind(SdevEffect* e)
{
    const SdevEffectPass& p = e->passes[e->pass];
    sdev::ProgramBinding& b = e->binding;
    // Cleared first so that nothing from an earlier pass stays: a slot this pass does not fill has
    // a null texture, and an input no parameter feeds is 0.
    b = {};
    b.program = p.program;
    for (size_t i = 0; i < e->params.size(); ++i) {
        const SdevEffectParam& q = e->params[i];
        // Parameter 3, for example, keeps its floats at values[6] and values[7]. The create call
        // refused inputs of SDEV_IN_COUNT and above, which keeps this index inside the array.
        if (q.type != SDEV_PARAM_TEXTURE && q.input != SDEV_IN_NONE) {
            b.input[q.input][0] = e->values[2 * i];
            b.input[q.input][1] = e->values[2 * i + 1];
        }
    }
    for (const char* name : p.samplers) {
        const SdevEffectSampler* s = FindSampler(e, name);
        // Sampler names in a pass are not checked at creation; a null or unknown one is passed
        // over here.
        if (!s) continue;
        const int slot = s->input == SDEV_IN_SAMPLER2 ? 1 : 0;
        // ParamIndex cannot give -1 here, as the create call accepts a sampler only if its texture
        // names a texture parameter.
        b.texture[slot] = e->textures[ParamIndex(e, s->texture)];
        b.minFilter[slot] = s->minFilter;
        b.magFilter[slot] = s->magFilter;
        b.address[slot] = s->address;
    }
}

bool Unique(const char* name, const std::vector<const char*>& seen)
{
    for (const char* s : seen)
        if (std::strcmp(s, name) == 0) return false;
    return true;
}

} // namespace

int Sdev_CreateEffect(SdevDevice* device, const SdevEffectDesc* desc, SdevEffect** out)
{
    if (!out) return SDEV_ERR_INVALIDCALL;
    *out = nullptr;
    if (!device || !desc || !desc->technique || !desc->passes || desc->passCount == 0) return SDEV_ERR_INVALIDCALL;
    std::vector<const char*> names;
    for (uint32_t i = 0; i < desc->paramCount; ++i) {
        const SdevEffectParam& p = desc->params[i];
        if (!p.name || !Unique(p.name, names) || p.input >= SDEV_IN_COUNT) return SDEV_ERR_INVALIDCALL;
        names.push_back(p.name);
    }
    auto isTexture = [&](const char* name) {
        for (uint32_t i = 0; i < desc->paramCount; ++i)
            if (name && std::strcmp(desc->params[i].name, name) == 0) return desc->params[i].type == SDEV_PARAM_TEXTURE;
        return false;
    };
    for (uint32_t i = 0; i < desc->samplerCount; ++i) {
        const SdevEffectSampler& s = desc->samplers[i];
        // Samplers go into the same name list as parameters, so a sampler cannot take the name of
        // either kind.
        if (!s.name || !Unique(s.name, names) || !isTexture(s.texture) ||
            (s.input != SDEV_IN_SAMPLER1 && s.input != SDEV_IN_SAMPLER2))
            return SDEV_ERR_INVALIDCALL;
        names.push_back(s.name);
    }
    for (uint32_t i = 0; i < desc->passCount; ++i) {
        const SdevEffectPass& p = desc->passes[i];
        if (!p.name || p.program < SDEV_PROGRAM_CROSS_FADE || p.program > SDEV_PROGRAM_CUBIC16)
            return SDEV_ERR_INVALIDCALL;
    }
    if (sdev::Failing(SDEV_CALL_CREATE_EFFECT)) return SDEV_ERR_OUTOFMEMORY;
    auto* e = new SdevEffect;
    e->device = device;
    e->technique = desc->technique;
    // The structs are copied, not the strings they point to: names have to stay alive as long as
    // the effect. The technique's name gets its own copy.
    e->passes.assign(desc->passes, desc->passes + desc->passCount);
    e->params.assign(desc->params, desc->params + desc->paramCount);
    e->samplers.assign(desc->samplers, desc->samplers + desc->samplerCount);
    e->values.resize(2 * e->params.size());
    e->textures.resize(e->params.size(), nullptr);
    for (size_t i = 0; i < e->params.size(); ++i) {
        e->values[2 * i] = e->params[i].initial[0];
        e->values[2 * i + 1] = e->params[i].initial[1];
    }
    *out = e;
    return SDEV_OK;
}

void Sdev_ReleaseEffect(SdevEffect* effect)
{
    if (!effect) return;
    // Releasing inside an open pass would leave the device pointing into freed memory. The device
    // is read here, so it has to outlive its effects.
    if (effect->device && effect->device->program == &effect->binding) effect->device->program = nullptr;
    delete effect;
}

uint32_t Sdev_EffectTechniqueByName(SdevEffect* effect, const char* name)
{
    // The one technique has handle 1; 0 means not found, and is also what selected holds until a
    // technique is set.
    return effect && name && effect->technique == name ? 1 : 0;
}

int Sdev_EffectSetTechnique(SdevEffect* effect, uint32_t technique)
{
    if (!effect || technique != 1 || effect->begun) return SDEV_ERR_INVALIDCALL;
    effect->selected = technique;
    return SDEV_OK;
}

int Sdev_EffectBegin(SdevEffect* effect, uint32_t* passes, uint32_t)
{
    if (!effect || effect->begun || effect->selected == 0) return SDEV_ERR_INVALIDCALL;
    effect->begun = true;
    if (passes) *passes = static_cast<uint32_t>(effect->passes.size());
    return SDEV_OK;
}

int Sdev_EffectBeginPass(SdevEffect* effect, uint32_t pass)
{
    if (!effect || !effect->begun || effect->pass >= 0 || pass >= effect->passes.size()) return SDEV_ERR_INVALIDCALL;
    effect->pass = static_cast<int32_t>(pass);
    Bind(effect);
    effect->device->program = &effect->binding;
    return SDEV_OK;
}

int Sdev_EffectCommitChanges(SdevEffect* effect)
{
    if (!effect || effect->pass < 0) return SDEV_ERR_INVALIDCALL;
    Bind(effect);
    return SDEV_OK;
}

int Sdev_EffectEndPass(SdevEffect* effect)
{
    if (!effect || effect->pass < 0) return SDEV_ERR_INVALIDCALL;
    effect->pass = -1;
    // Cleared only if it is still this effect's: another effect's pass may have taken its place.
    if (effect->device->program == &effect->binding) effect->device->program = nullptr;
    return SDEV_OK;
}

int Sdev_EffectEnd(SdevEffect* effect)
{
    if (!effect || !effect->begun) return SDEV_ERR_INVALIDCALL;
    // An open pass is closed first; otherwise the device would keep the program after the effect
    // has ended.
    if (effect->pass >= 0) Sdev_EffectEndPass(effect);
    effect->begun = false;
    return SDEV_OK;
}

int Sdev_EffectSetTexture(SdevEffect* effect, const char* name, SdevTexture* texture)
{
    const int i = ParamIndex(effect, name);
    if (i < 0 || effect->params[i].type != SDEV_PARAM_TEXTURE) return SDEV_ERR_INVALIDCALL;
    // Kept as a plain pointer with no ownership; null is accepted and leaves the slot empty at the
    // next Bind.
    effect->textures[i] = texture;
    return SDEV_OK;
}

int Sdev_EffectSetFloat(SdevEffect* effect, const char* name, float value)
{
    const int i = ParamIndex(effect, name);
    if (i < 0 || effect->params[i].type != SDEV_PARAM_FLOAT) return SDEV_ERR_INVALIDCALL;
    effect->values[2 * i] = value;
    return SDEV_OK;
}

int Sdev_EffectSetValue(SdevEffect* effect, const char* name, const void* data, uint32_t bytes)
{
    const int i = ParamIndex(effect, name);
    if (i < 0 || !data || effect->params[i].type == SDEV_PARAM_TEXTURE) return SDEV_ERR_INVALIDCALL;
    // A two-float parameter takes 4 or 8 bytes, and 4 replaces only the first float. Six bytes are
    // refused as not whole floats.
    const uint32_t room = effect->params[i].type == SDEV_PARAM_FLOAT2 ? 8 : 4;
    if (bytes == 0 || bytes > room || bytes % 4 != 0) return SDEV_ERR_INVALIDCALL;
    std::memcpy(&effect->values[2 * i], data, bytes);
    return SDEV_OK;
}
