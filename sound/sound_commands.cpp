// The sound commands: slot 87 creates a sound node and loads, configures, plays, stops or
// pauses it; slot 88 releases a node, or a group with everything below it; slot 89 reads a
// node's state into a variable. They run on the thread that runs the frame steps and never
// touch the mixer themselves (the level queries aside): they post entries into the sound
// thread's ring and wait where the script must see the effect before it goes on. Nodes are
// made and unlinked under g_lock, as the sound thread walks the tree.
#include "foundation/err.h"
#include "foundation/file_source.h"
#include "foundation/tree.h"
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "include/engine_state.h"
#include "include/project_settings.h"
#include "sound/sound.h"
#include "sound/sound_record.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/var.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : int {
    P_PATH = 0,
    P_ENABLED = 1,
    P_FILE = 2,
    P_PLAY = 3,
    P_PAUSE = 4,
    P_FADE = 5,
    P_START = 6,
    P_LOOP_START = 7,
    P_END = 8,
    P_LOOPS = 9,
    P_VOLUME = 10,
    P_PAN = 11,
    P_SPEED = 12,
};

enum : int {
    Q_FILE_NAME = 8,
    Q_KIND = 9,
    Q_POSITION = 15,
    Q_LEVEL_LEFT = 20,
    Q_LEVEL_RIGHT = 21,
    Q_LAST = 22,
    Q_TARGET = 23,
};

bool Has(int p)
{
    return g_paramSlot[p] != 0;
}
int32_t Num32(int p)
{
    return static_cast<int32_t>(g_argValue[g_paramSlot[p]]);
}
int64_t Num(int p)
{
    return g_argValue[g_paramSlot[p]];
}
const char* Str(int p)
{
    const char* s = Has(p) ? g_argString[g_paramSlot[p]] : nullptr;
    return s ? s : "";
}
const char* CommandName(int code)
{
    return g_cmdNames[code] ? g_cmdNames[code] : "";
}

// The node parameter 0 names: 1 found or absent (`*node`, `*group` set), -1 after a report.
int Lookup(TreeNode** node, bool* group, char* path)
{
    const int normalised = Tree_NormalizePath(path, Str(P_PATH), g_soundPath, 0);
    if (normalised < 0) return -1;
    *group = normalised == 1;
    // With sound off command 87 makes no nodes, so a game's groups are never there: every
    // path is a missing node then, never a missing group that would stop the game.
    *node = g_soundRoot && g_soundMode != 0 ? Tree_FindPath(g_soundRoot, path, *group ? 1 : 0) : nullptr;
    return 1;
}

// A new node at the path under its group (which must exist), with a fresh record.
TreeNode* Create(const char* path, bool group)
{
    if (!Tree_FindParent(path, g_soundRoot)) return nullptr;
    std::lock_guard<std::mutex> g(g_lock);
    TreeNode* node = Tree_CreateNode(g_soundRoot, path, group ? 1 : 0, 1);
    if (!node) return nullptr;
    if (Tree_AttachSoundRecord(node) != 0) {
        Tree_UnlinkNode(node);
        Tree_FreeNode(node);
        return nullptr;
    }
    return node;
}

void PostAndWait(TreeNode* node, uint8_t cmd, int32_t value, const char* name = nullptr)
{
    Snd_WaitDone(Snd_Post(node, cmd, value, name));
}

// Parameter 2: the file. 0 goes on with the other parameters, 1 ends the command quietly
// (file not found), -1 after a report.
int LoadFile(TreeNode* node, SoundRecord* r)
{
    if (r->state.load() != SND_STATE_EMPTY) {
        Snd_Post(node, SND_CMD_UNLOAD, 0);
        Snd_WaitEmpty(r);
    }
    std::string name = Str(P_FILE);
    FileLocator loc;
    char found[FILE_FOUND_NAME_BYTES] = {};
    const int located = File_LocateMedia(&loc, found, name.data(), MEDIA_SOUND);
    if (located < 0) return -1;
    // A name the ring cannot carry is no file the sound thread could load.
    if (located == 1 || std::strlen(found) >= SND_RING_NAME_BYTES) return 1;
    uint8_t kind = SND_KIND_NONE;
    if (loc.type == FTYPE_WAV) kind = SND_KIND_WAV;
    if (loc.type == FTYPE_OGG) kind = SND_KIND_OGG;
    if (kind == SND_KIND_NONE) {
        Err_ReportScriptf(ERR_SOUND_FILE_KIND, 1, CommandName(CMD_SOUND), found);
        return -1;
    }
    {
        std::lock_guard<std::mutex> g(g_lock);
        r->kind = kind;
    }
    PostAndWait(node, SND_CMD_LOAD, 0, found);
    return 0;
}

// Unlinks and frees a leaf (or an emptied group) once the sound thread has let go of it.
void ReleaseNode(TreeNode* node)
{
    const bool done = Snd_WaitDone(Snd_Post(node, SND_CMD_UNLOAD, 0));
    {
        std::lock_guard<std::mutex> g(g_lock);
        Tree_UnlinkNode(node);
    }
    // An entry the thread never handled may still name the node: it is then left as it is.
    if (!done) return;
    Snd_FreeRecord(Snd_Record(node));
    Tree_FreeNode(node);
}

void ReleaseChildren(TreeNode* node)
{
    for (TreeNode* child = node->firstChild; child;) {
        TreeNode* next = child->nextSibling;
        if (child->group) ReleaseChildren(child);
        ReleaseNode(child);
        child = next;
    }
}

struct Target {
    bool given;
    int32_t var;
    int32_t element;
};

Target TargetOf()
{
    if (!Has(Q_TARGET)) return {false, 0, 0};
    const int slot = g_paramSlot[Q_TARGET];
    return {true, g_argVarId[slot], g_argVarElem[slot]};
}

void ClearTarget(const Target& t)
{
    if (t.given) Var_SetEmpty(t.var, t.element);
}

// The magnitude of one sample at the play cursor: `channel` 0 the first, 1 the second (the
// only one of a mono sound); -1 without a readable buffer.
int Level(SoundRecord* r, int channel)
{
    const SndWaveFormat& f = r->format;
    if (!r->buffer || (f.channels != 1 && f.channels != 2) || (f.bitsPerSample != 8 && f.bitsPerSample != 16))
        return -1;
    uint32_t cursor = 0;
    if (Plat_VoiceGetPosition(r->buffer, &cursor, nullptr) != 0) return -1;
    const uint32_t frame = f.channels * f.bitsPerSample / 8u;
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (Plat_VoiceLock(r->buffer, cursor, frame, &p1, &n1, &p2, &n2) != 0) return -1;
    int level = -1;
    if (n1 >= frame) {
        const auto* b = static_cast<const uint8_t*>(p1);
        const int index = f.channels == 2 ? channel : 0;
        level = f.bitsPerSample == 16 ? std::abs(static_cast<int16_t>(b[2 * index] | b[2 * index + 1] << 8))
                                      : std::abs(b[index] - 128);
    }
    Plat_VoiceUnlock(r->buffer);
    return level;
}

} // namespace

int Snd_LevelLeft(SoundRecord* r)
{
    return Level(r, 0);
}

int Snd_LevelRight(SoundRecord* r)
{
    return Level(r, 1);
}

int Cmd_Sound()
{
    if (Arg_Bind(CMD_SOUND) != 0) return -1;
    if (g_soundMode == 0) return 0;
    char path[TREE_PATH_BYTES];
    TreeNode* node = nullptr;
    bool group = false;
    if (Lookup(&node, &group, path) < 0) return -1;
    // A group only scales and pauses what is below it: it never plays a file itself.
    if (group && Has(P_FILE)) {
        Err_ReportScriptf(ERR_SOUND_GROUP_FILE, 1, CommandName(CMD_SOUND));
        return -1;
    }
    if (!node) {
        if (!group && !Has(P_FILE)) return 0;
        node = Create(path, group);
        if (!node) return -1;
    }
    SoundRecord* r = Snd_Record(node);
    if (Has(P_FILE)) {
        const int loaded = LoadFile(node, r);
        if (loaded != 0) return loaded < 0 ? -1 : 0;
    }
    if (Has(P_ENABLED)) {
        int32_t volume;
        {
            std::lock_guard<std::mutex> g(g_lock);
            r->enabled = static_cast<uint8_t>(Num(P_ENABLED));
            volume = r->volume;
        }
        Snd_Post(node, SND_CMD_VOLUME, volume);
    }
    if (Has(P_START)) Snd_Post(node, SND_CMD_START_MS, Num32(P_START));
    if (Has(P_LOOP_START)) Snd_Post(node, SND_CMD_LOOP_START_MS, Num32(P_LOOP_START));
    if (Has(P_END)) Snd_Post(node, SND_CMD_END_MS, Num32(P_END));
    if (Has(P_LOOPS)) {
        {
            std::lock_guard<std::mutex> g(g_lock);
            r->loopCount = Num32(P_LOOPS);
        }
        Snd_Post(node, SND_CMD_LOOP_COUNT, Num32(P_LOOPS));
    }
    if (Has(P_PAN)) Snd_Post(node, SND_CMD_PAN, Num32(P_PAN));
    if (Has(P_SPEED)) Snd_Post(node, SND_CMD_SPEED, Num32(P_SPEED));
    if (Has(P_VOLUME)) Snd_Post(node, Has(P_PLAY) ? SND_CMD_FADE_TARGET : SND_CMD_VOLUME, Num32(P_VOLUME));
    if (Has(P_PLAY)) {
        const int32_t fade = Has(P_FADE) ? Num32(P_FADE) : 0;
        if (Num(P_PLAY) == 1)
            PostAndWait(node, SND_CMD_PLAY, fade);
        else
            Snd_Post(node, SND_CMD_STOP_FADE, fade);
    }
    if (Has(P_PAUSE)) PostAndWait(node, SND_CMD_PAUSE, Num(P_PAUSE) == 1 ? 1 : 0);
    return 0;
}

int Cmd_SoundRelease()
{
    if (Arg_Bind(CMD_SOUND_RELEASE) != 0) return -1;
    char path[TREE_PATH_BYTES];
    TreeNode* node = nullptr;
    bool group = false;
    if (Lookup(&node, &group, path) < 0) return -1;
    if (!node) return 0;
    if (node->group) ReleaseChildren(node);
    ReleaseNode(node);
    return 0;
}

int Cmd_SoundQuery()
{
    if (Arg_Bind(CMD_SOUND_QUERY) != 0) return -1;
    char path[TREE_PATH_BYTES];
    TreeNode* node = nullptr;
    bool group = false;
    if (Lookup(&node, &group, path) < 0) return -1;
    const Target target = TargetOf();
    SoundRecord* r = Snd_Record(node);
    if (!r) {
        ClearTarget(target);
        return 0;
    }
    // Read under the lock, stored after it (a store may report).
    struct Answer {
        int param;
        int64_t value;
        std::string text;
    };
    std::vector<Answer> answers;
    {
        std::lock_guard<std::mutex> g(g_lock);
        const uint8_t state = r->state.load();
        const int64_t decided[] = {0, r->kind != 0, r->enabled, state >= SND_STATE_FADING && state <= SND_STATE_STOPPING,
                                   r->paused, r->volume, r->pan, r->speed};
        for (int p = 1; p <= 7 && answers.empty(); ++p)
            if (Has(p)) answers.push_back({p, decided[p], {}});
        if (answers.empty()) {
            const int order[] = {Q_KIND, Q_FILE_NAME, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, Q_LAST};
            for (int p : order) {
                if (!Has(p)) continue;
                int64_t value = 0;
                switch (p) {
                case Q_KIND: value = r->kind; break;
                case Q_FILE_NAME: answers.push_back({p, 0, r->fileName}); continue;
                case 10: value = r->startMs; break;
                case 11: value = r->loopStartMs; break;
                case 12: value = r->endMs; break;
                case 13: value = r->loopCount; break;
                case 14: value = r->loopsPlayed; break;
                case Q_POSITION: value = r->bytesPerSec > 0 ? r->playedBytes * 1000 / r->bytesPerSec : 0; break;
                case 16: value = r->lengthMs; break;
                case 17: value = r->format.channels; break;
                case 18: value = r->format.bitsPerSample; break;
                case 19: value = r->format.samplesPerSec; break;
                case Q_LEVEL_LEFT: value = Snd_LevelLeft(r); break;
                case Q_LEVEL_RIGHT: value = Snd_LevelRight(r); break;
                case Q_LAST: value = r->form; break;
                default: break;
                }
                answers.push_back({p, value, {}});
            }
        }
    }
    if (!target.given) return 0;
    for (const Answer& a : answers) {
        const int stored = a.param == Q_FILE_NAME ? Var_SetString(target.var, target.element, a.text.c_str())
                                                  : Var_SetInt(target.var, target.element, a.value);
        if (stored != 0 && g_stopFlag) return -1;
    }
    return 0;
}
