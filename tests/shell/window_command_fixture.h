// Shared by the window command tests: the script machine with the writer's command list and
// error texts (vmtest::VmTest), a started video with the four window records, the main
// window made as the start-up makes it, three variables to answer into, and helpers that
// run one instruction through a handler, turn the loop, and make leaf layers with painted
// pictures.
#pragma once
#include "foundation/err.h"
#include "foundation/memory.h"
#include "foundation/picture_buffer.h"
#include "foundation/tree.h"
#include "include/display_sizes.h"
#include "include/layer_record.h"
#include "include/player_settings.h"
#include "include/project_settings.h"
#include "include/system_info.h"
#include "layers/layer.h"
#include "platform/events.h"
#include "platform/inject.h"
#include "platform/video.h"
#include "platform/window.h"
#include "shell/display.h"
#include "shell/input.h"
#include "shell/window.h"
#include "shell/window_commands.h"
#include "shell_fixture.h"
#include "tests/support/vm_runner.h"
#include "tests/vm/vm_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace wndtest {

using vmtest::Arg;
using vmtest::E;

inline constexpr int32_t V_I = 1000, V_R = 1001, V_S = 1002;

inline Arg N(uint8_t p, int64_t v)
{
    return {p, 1, E().Int(v)};
}
inline Arg S(uint8_t p, const std::string& text)
{
    return {p, 3, E().Str(text)};
}
inline Arg Target(uint16_t variable)
{
    return {1, 1, E().Ref(variable)};
}

inline std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

class WindowCommandTest : public vmtest::VmTest {
protected:
    // The main window's logical size; a test may choose another before SetUp.
    int32_t mainWidth_ = 320, mainHeight_ = 240;

    void SetUp() override
    {
        ASSERT_EQ(Plat_VideoStart(), 0);
        ASSERT_EQ(Wnd_AllocRecords(), 0);
        qvtest::FreshThreadTree();
        Input_ResetTables();
        std::strcpy(g_layerPath, "W0"); // the current layer path a run starts with
        g_screenWidth = 1024;
        g_screenHeight = 768;
        g_mainWindowFramed = 1;
        g_resizable = 0;
        g_fullScreen = g_maximized = 0;
        g_aspectMode = ASPECT_FIT;
        g_changeResolution = 0;
        g_fullScreenBits = 32;
        g_logicalWidth = mainWidth_;
        g_logicalHeight = mainHeight_;
        g_clientWidth = g_outputWidth = mainWidth_;
        g_clientHeight = g_outputHeight = mainHeight_;
        Disp_AllocScreenBuffer(mainWidth_, mainHeight_);
        WindowRecord* main = g_windows[0];
        main->logicalWidth = mainWidth_;
        main->logicalHeight = mainHeight_;
        Wnd_InitRecord(main, "Main");
        ASSERT_EQ(Wnd_Create(main, "Main"), 1);
        main->layerNode = g_layerRoot ? g_layerRoot->firstChild : nullptr;
        Frame();
        MakeInt(V_I);
        MakeReal(V_R);
        MakeString(V_S);
    }
    void TearDown() override
    {
        g_hitTestEnabled = 0;
        g_hitTestLayer = nullptr;
        g_hitTestNode = nullptr;
        // Back to the one empty "W0" a run starts with.
        while (g_layerRoot && g_layerRoot->firstChild && g_layerRoot->firstChild->nextSibling)
            Layer_DeleteTree(g_layerRoot->firstChild->nextSibling);
        while (g_layerRoot && g_layerRoot->firstChild && g_layerRoot->firstChild->firstChild)
            Layer_DeleteTree(g_layerRoot->firstChild->firstChild);
        Wnd_DestroyAll();
        Plat_VideoStop();
        g_fullScreen = g_maximized = 0;
        g_stopFlag = 0;
    }

    int Run(int (*handler)(), const std::vector<Arg>& args)
    {
        SetInstruction(args);
        return handler();
    }
    int Set(const std::vector<Arg>& args) { return Run(Cmd_WindowSet, args); }
    int Info(int64_t window, uint16_t variable, uint8_t question)
    {
        return Run(Cmd_WindowInfo, {N(0, window), Target(variable), N(question, 1)});
    }

    static void Frame() { ShellFrame(); }
    template <class Pred> static bool TurnUntil(Pred done, unsigned ms = 2000) { return ShellTurnUntil(done, ms); }

    // Expects one fatal report of `code` with `text`, and clears it with the stop flag.
    void ExpectReport(int code, const std::string& text)
    {
        ASSERT_EQ(Codes(), std::vector<int>{code});
        EXPECT_EQ(LastReport().text, text);
        EXPECT_EQ(LastReport().fatal, 1);
        capture_.clear();
        g_stopFlag = 0;
    }

    // A leaf layer below "W0" with a picture painted by `paint` (x, y -> 0xRRGGBB).
    template <class Paint> static LayerRecord* Leaf(const char* path, int32_t w, int32_t h, Paint paint)
    {
        TreeNode* node = Layer_CreateNode(g_layerRoot, path, 0, 5);
        LayerRecord* r = Tree_NewLayerRecord(node);
        if (!r) return nullptr;
        r->width = w;
        r->height = h;
        r->pixels = Px_AllocPicture(nullptr, w, h, "", PX_PICTURE_CLEAR);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t rgb = paint(x, y);
                uint8_t* p = r->pixels + (size_t(y) * w + x) * 4;
                p[0] = uint8_t(rgb);
                p[1] = uint8_t(rgb >> 8);
                p[2] = uint8_t(rgb >> 16);
                p[3] = 0; // alpha does not count
            }
        return r;
    }
};

} // namespace wndtest
