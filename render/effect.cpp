// The engine's embedded effect: technique "KV_ShaderTest1" with its four passes (cross-fade
// and rule for the scene draw, the sharp and the cubic output filters), the parameters the
// engine sets by name and the samplers that read the textures. The passes' pixel work is the
// device's own programs (render/sdev_programs.cpp).
#include "render/device.h"

#include "foundation/err.h"

SdevEffect* g_lpEffect = nullptr;
uint32_t g_technique = 0;

namespace {

constexpr SdevEffectParam kParams[] = {
    {"KV_Texture1", SDEV_PARAM_TEXTURE, SDEV_IN_NONE, {0, 0}},
    {"KV_Texture2", SDEV_PARAM_TEXTURE, SDEV_IN_NONE, {0, 0}},
    {"KV_Texture3", SDEV_PARAM_TEXTURE, SDEV_IN_NONE, {0, 0}},
    {"KV_AlphaVal", SDEV_PARAM_FLOAT, SDEV_IN_ALPHA, {0, 0}},
    {"KV_FadeVal", SDEV_PARAM_FLOAT, SDEV_IN_FADE, {0, 0}},
    {"KV_FadeVal2", SDEV_PARAM_FLOAT, SDEV_IN_FADE2, {0, 0}},
    {"KV_TexSize", SDEV_PARAM_FLOAT2, SDEV_IN_TEXSIZE, {0, 0}},
    {"KV_TexDiffU", SDEV_PARAM_FLOAT2, SDEV_IN_TEXDIFFU, {0, 0}},
    {"SharpN", SDEV_PARAM_FLOAT2, SDEV_IN_SHARPN, {1.25f, 1.25f}},
};

constexpr SdevEffectSampler kSamplers[] = {
    {"Samp1", "KV_Texture1", SDEV_IN_SAMPLER1, SDEV_TEXF_LINEAR, SDEV_TEXF_LINEAR, SDEV_TADDRESS_CLAMP},
    {"Samp2", "KV_Texture2", SDEV_IN_SAMPLER2, SDEV_TEXF_LINEAR, SDEV_TEXF_LINEAR, SDEV_TADDRESS_CLAMP},
    {"Samp3", "KV_Texture3", SDEV_IN_SAMPLER1, SDEV_TEXF_POINT, SDEV_TEXF_POINT, SDEV_TADDRESS_CLAMP},
};

constexpr SdevEffectPass kPasses[] = {
    {"Pass0", SDEV_PROGRAM_CROSS_FADE, {"Samp1", "Samp2"}},
    {"Pass1", SDEV_PROGRAM_RULE, {"Samp1", "Samp2"}},
    {"Pass2", SDEV_PROGRAM_SHARP_BILINEAR, {"Samp3", nullptr}},
    {"Pass3", SDEV_PROGRAM_CUBIC16, {"Samp3", nullptr}},
};

constexpr SdevEffectDesc kEffect = {
    "KV_ShaderTest1", kPasses, 4, kParams, sizeof kParams / sizeof kParams[0], kSamplers, 3,
};

} // namespace

int D3d_CreateEffect()
{
    if (Sdev_CreateEffect(g_d3d.device, &kEffect, &g_lpEffect) != SDEV_OK) {
        g_lpEffect = nullptr;
        Msg_Box("", "[エラー] Shader Init Error.");
        return -1;
    }
    g_technique = Sdev_EffectTechniqueByName(g_lpEffect, "KV_ShaderTest1");
    if (!g_technique) {
        Msg_Box("", "指定されたテクニック名が見つかりませんでした。");
        return -1;
    }
    if (Sdev_EffectSetTechnique(g_lpEffect, g_technique) != SDEV_OK) {
        Msg_Box("", "指定されたテクニックが設定できませんでした。");
        return -1;
    }
    return 0;
}
