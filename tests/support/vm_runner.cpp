// The headless game runner.
#include "tests/support/vm_runner.h"

#include "shell/menu.h"

#include "foundation/err.h"
#include "foundation/pack.h"
#include "foundation/scramble.h"
#include "foundation/tree.h"
#include "include/app_paths.h"
#include "include/engine_state.h"
#include "include/project_settings.h"
#include "layers/layer.h"
#include "platform/platform.h"
#include "shell/menu.h"
#include "sound/sound.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/thread.h"
#include "vm/var.h"

#include <cstring>

namespace qvtest {

namespace {

// Sets up the engine's global state for one compiled game, plays it frame by frame on a fake clock
// and clears up afterwards. The GameRunner constructor must finish its resets and write the game
// before Load reads it from the current folder; Frame and Run then step it. FreshThreadTree serves
// both ends of that life. It empties the thread tree through FreeSubtree, which frees children
// before their parent and ends because each call unlinks its node.
void FreeSubtree(TreeNode* node)
{
    while (TreeNode* child = node->firstChild) FreeSubtree(child);
    Tree_UnlinkNode(node);
    Tree_FreeThreadRecord(static_cast<ThreadRecord*>(node->payload));
    Tree_FreeNode(node);
}

void AddFirstThread(const char* name, uint8_t group)
{
    TreeNode* node = Tree_CreateNode(g_threadRoot, name, group, 100);
    if (node) Vm_AttachFirstThread(node);
}

} // namespace

void FreshThreadTree()
{
    Vm_FreeEndedThreads();
    // The nodes these may point to are freed below, so they must not stay set.
    g_curThread = nullptr;
    g_curThreadNode = nullptr;
    if (!g_threadRoot) {
        // The layer tree gets its records as at start-up, so that frames can walk it; "W0"
        // takes the logical size, which a test that loaded no settings yet does not have.
        Layer_RegisterTreeOwner();
        Snd_RegisterTreeOwner();
        Menu_RegisterTreeOwner();
        const int32_t width = g_logicalWidth, height = g_logicalHeight;
        // The 1 by 1 size lasts only while the roots are created; the saved values return right
        // after.
        if (width <= 0 || height <= 0) g_logicalWidth = g_logicalHeight = 1;
        Tree_CreateRoots();
        g_logicalWidth = width;
        g_logicalHeight = height;
        return;
    }
    while (TreeNode* child = g_threadRoot->firstChild) FreeSubtree(child);
    std::strcpy(g_threadPath, "");
    AddFirstThread("", 1);
    AddFirstThread("SYSTEM", 0);
}

GameRunner::GameRunner(const gamedata::CompiledGame& game, uint32_t startMs)
{
    // Frame refuses to run while this is set, so a stop left by an earlier game must be cleared.
    g_stopFlag = 0;
    g_errDialogShown = 1; // reports are recorded, no dialog stands in the way
    File_InitScrambleTables();
    Vm_InitOnce();
    g_appendedMode = 0;
    Pack_ResetIndex();
    game.WriteLoose(dir_.path().string());
    // The folder becomes current only after the game is written. Members are destroyed in reverse
    // order, so the old current folder returns before dir_ deletes this one.
    here_ = std::make_unique<CurrentFolder>(dir_.path());
    Plat_FakeClockStart(startMs);
    FreshThreadTree();
    g_vmPassCounter = 0;
    g_vmPaused = 0;
    g_runInBackground = 1;
    g_debugCorners = 0;
    g_debugInstrCount = 0;
}

GameRunner::~GameRunner()
{
    FreshThreadTree();
    Var_FreeTable();
    Plat_FakeClockStop();
    g_curInstr = {};
    g_debugMode = 0;
    g_stopFlag = 0;
    g_errDialogShown = 0;
}

int GameRunner::Load()
{
    // Settings load first; their failure gives -1 and the script data is not touched.
    if (Script_LoadProjectSettings() != 0) return -1;
    return Vm_LoadScriptData();
}

bool GameRunner::Frame()
{
    if (g_stopFlag) return false;
    return Vm_RunFramePasses() == 0;
}

int GameRunner::Run(int frames, uint32_t msPerFrame)
{
    int run = 0;
    // A frame that stops the game is neither counted nor followed by a clock step: if the third
    // frame stops, Run(10, 16) returns 2 and has advanced the clock by 32 ms.
    while (run < frames && Frame()) {
        ++run;
        Advance(msPerFrame);
    }
    return run;
}

void GameRunner::Advance(uint32_t ms)
{
    Plat_FakeClockAdvance(ms);
}

std::string GameRunner::FirstText() const
{
    return capture_.reports().empty() ? std::string() : capture_.reports().front().text;
}

int64_t GameRunner::Int(int32_t v, int64_t e)
{
    return Var_GetInt(v, e);
}

double GameRunner::Real(int32_t v, int64_t e)
{
    return Var_GetReal(v, e);
}

std::string GameRunner::Str(int32_t v, int64_t e)
{
    const char* text = Var_GetString(v, e);
    // A std::string must not be built from null, and the marker keeps null apart from empty text.
    return text ? text : "<null>";
}

} // namespace qvtest
