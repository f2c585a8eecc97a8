// Command slots 12 and 13: a motion layer's player controlled (timelines, trigger, flags,
// ratios, effect, variables) and queried. Both do nothing while the motion wrapper is not
// loaded, and nothing for a layer that does not exist. Without a layer only the persistent
// flag and the ratios act, on every player.
#include "foundation/err.h"
#include "include/command_codes.h"
#include "layers/layer_args.h"
#include "media/media_place.h"
#include "media/motion.h"
#include "vm/arg.h"
#include "vm/var.h"

#include <algorithm>
#include <vector>

using namespace layer_args;

namespace {

enum : int {
    P_PATH = 0,
    P_NUMBER = 1,
    P_PERSISTENT = 2,
    P_FLAG = 4,
    P_RATIO_FIRST = 5,
    P_RATIO_SECOND = 6,
    P_RATIO_THIRD = 7,
    P_EFFECT = 8,
    P_EFFECT_VALUES = 9, // 9 to 13
    P_TRIGGER = 14,
    P_TIMELINE = 15,
    P_PLAY = 16,
    P_STOP = 17,
    P_MS = 18,
    P_SECOND_RATIO = 19,
    P_NAMES = 20,
    P_VALUES = 21,
    P_COUNT = 22,
    P_TEXT = 23,
};

enum : int {
    Q_NAME = 2,
    Q_TARGET = 3,
    Q_STATE = 4,
    Q_PLAYING = 5,
    Q_LABEL = 6,
    Q_VARIABLES = 7,
};

// The layer parameters 0 and 1 name: 0 with the layer (null when neither is given), 1 for a
// layer that does not exist, -1 after a path that does not normalise.
int NamedLayer(LayerRecord** out)
{
    *out = nullptr;
    if (!Has(P_PATH) && !Has(P_NUMBER)) return 0;
    char path[TREE_PATH_BYTES];
    const int group = ResolvePath(path, P_PATH, P_NUMBER);
    if (group < 0) return -1;
    *out = Layer_Record(FindLayer(path, group == 1));
    return *out ? 0 : 1;
}

float Ms()
{
    return Has(P_MS) ? static_cast<float>(Num(P_MS)) : 0.0f;
}

// Parameters 16 and 17 with the timeline name of 15.
void Timelines(LayerRecord* layer)
{
    if (!Has(P_TIMELINE)) return;
    const char* name = Str(P_TIMELINE);
    if (Has(P_PLAY)) {
        if (Num(P_PLAY) == 1) Emote_PlayMainTimeline(layer, name);
        if (Num(P_PLAY) == 2) {
            const int64_t percent = Has(P_SECOND_RATIO) ? Num(P_SECOND_RATIO) : 100;
            Emote_PlaySecondTimeline(layer, name, Ms(), static_cast<float>(static_cast<double>(percent) / 100.0));
        }
    }
    if (Has(P_STOP)) {
        if (Num(P_STOP) == 1) Emote_StopMainTimeline(layer, name);
        if (Num(P_STOP) == 2) Emote_FadeOutSecondTimeline(layer, name, Ms());
    }
}

// A numeric array element as a float, whatever the variable's number type.
float ElementValue(const VarRecord* rec, int32_t v, int64_t i)
{
    return static_cast<float>(rec->type == VAR_INT ? static_cast<double>(Var_GetInt(v, i)) : Var_GetReal(v, i));
}

// Parameters 20 to 22: names from a string array, values from a number array, as many as
// the count says and both arrays hold, at most a table's worth, each moving over the time of
// parameter 18. Without a count there are none: the arrays alone set nothing.
void VariableTable(LayerRecord* layer)
{
    const EmoteHandle player = layer->motionPlayer;
    if (!player || !Has(P_NAMES) || !Has(P_VALUES) || !Has(P_COUNT)) return;
    const int32_t names = g_argVarId[g_paramSlot[P_NAMES]], values = g_argVarId[g_paramSlot[P_VALUES]];
    const VarRecord* nameRec = Var_Record(names);
    const VarRecord* valueRec = Var_Record(values);
    if (!nameRec || !valueRec || nameRec->type != VAR_STRING ||
        (valueRec->type != VAR_REAL && valueRec->type != VAR_INT))
        return;
    const int64_t count =
        std::clamp<int64_t>(std::min({Num(P_COUNT), nameRec->count, valueRec->count}), 0, EMOTE_VARIABLE_TABLE);
    struct Entry {
        std::string name;
        float value;
    };
    std::vector<Entry> table;
    for (int64_t i = 0; i < count; ++i) {
        const char* name = Var_GetString(names, i);
        table.push_back({name ? name : "", ElementValue(valueRec, values, i)});
    }
    const float frames = Ms() * EMOTE_FRAMES_PER_MS;
    for (const Entry& e : table) g_emote.setVariable(player, e.name.c_str(), e.value, frames, 0.0f);
}

} // namespace

int Cmd_Motion()
{
    if (Arg_Bind(CMD_MOTION) != 0) return -1;
    if (!g_emoteReady) return 0;
    LayerRecord* layer = nullptr;
    if (const int named = NamedLayer(&layer); named != 0) return named < 0 ? -1 : 0;

    if (layer) {
        Timelines(layer);
        if (Has(P_TRIGGER) && Num(P_TRIGGER) == 1) Emote_Trigger(layer);
    }
    if (Has(P_PERSISTENT)) {
        const uint8_t on = Num(P_PERSISTENT) != 0 ? 1 : 0;
        if (layer)
            Emote_LayerSetPersistentFlag(layer, on);
        else
            Emote_AllSetPersistentFlag(on);
    }
    if (layer && Has(P_FLAG) && layer->motionPlayer) g_emote.setPlayerFlag(layer->motionPlayer, Num(P_FLAG) != 0);

    using LayerSetter = void (*)(LayerRecord*, float);
    using AllSetter = void (*)(float);
    const struct {
        int param;
        LayerSetter one;
        AllSetter all;
    } ratios[] = {{P_RATIO_FIRST, Emote_LayerSetRatioFirst, Emote_AllSetRatioFirst},
                  {P_RATIO_SECOND, Emote_LayerSetRatioSecond, Emote_AllSetRatioSecond},
                  {P_RATIO_THIRD, Emote_LayerSetRatioThird, Emote_AllSetRatioThird}};
    for (const auto& r : ratios) {
        if (!Has(r.param)) continue;
        const float value = static_cast<float>(static_cast<double>(Num(r.param)) / 256.0);
        if (layer)
            r.one(layer, value);
        else
            r.all(value);
    }
    if (!layer) return 0;

    if (Has(P_EFFECT)) {
        if (Num(P_EFFECT) != 0) {
            float values[5] = {0, 1, 1, 1, 1};
            for (int k = 0; k < 5; ++k)
                if (Has(P_EFFECT_VALUES + k)) values[k] = static_cast<float>(Num(P_EFFECT_VALUES + k));
            Emote_StartEffect(layer, values);
        } else {
            Emote_StopEffect(layer);
        }
    }
    VariableTable(layer);
    if (Has(P_TEXT)) Emote_SetVariablesFromText(layer, Str(P_TEXT));
    return 0;
}

int Cmd_MotionQuery()
{
    if (Arg_Bind(CMD_MOTION_QUERY) != 0) return -1;
    if (!g_emoteReady) return 0;
    LayerRecord* layer = nullptr;
    if (const int named = NamedLayer(&layer); named != 0) return named < 0 ? -1 : 0;
    if (!Has(Q_TARGET)) return 0;
    const int target = g_paramSlot[Q_TARGET];
    const char* name = Has(Q_NAME) ? Str(Q_NAME) : nullptr;

    if (Has(Q_STATE)) {
        const EmoteHandle player = layer ? layer->motionPlayer : 0;
        return Media_StoreAnswer(target, player && g_emote.isStateSet(player) == 1 ? 1 : 0);
    }
    if (Has(Q_PLAYING)) return Media_StoreAnswer(target, Emote_IsTimelinePlaying(layer, name));
    if (Has(Q_LABEL)) return Media_StoreAnswer(target, name ? Emote_TestLabel(layer, name) : 0);
    if (Has(Q_VARIABLES)) {
        std::vector<char> text(EMOTE_VARIABLE_TEXT_BYTES);
        Emote_ListVariables(layer, text.data(), text.size());
        const int32_t v = g_argVarId[target];
        const int64_t e = g_argVarElem[target];
        if (Var_SetString(v, e, text.data()) == 0) return 0;
        const VarRecord* rec = Var_Record(v);
        return !rec || e < 0 || e >= rec->count ? 0 : -1;
    }
    return 0;
}
