// A started video (the dummy driver the test environment chooses) for each platform test,
// stopped again afterwards, and a helper that pumps out every waiting record.
#pragma once
#include "platform/events.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "platform/video.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <vector>

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Plat_VideoStart(), 0); }
    void TearDown() override { Plat_VideoStop(); }

    static std::vector<PlatEvent> Drain()
    {
        std::vector<PlatEvent> out;
        PlatEvent ev;
        while (Plat_NextEvent(&ev)) out.push_back(ev);
        return out;
    }

    // The records of one kind among those waiting (the rest are dropped).
    static std::vector<PlatEvent> DrainKind(int kind)
    {
        std::vector<PlatEvent> out;
        for (PlatEvent& ev : Drain())
            if (ev.kind == kind) out.push_back(ev);
        return out;
    }

    static int MakeWindow(int slot, int width, int height, const char* title = "")
    {
        PlatWindowSpec spec;
        spec.clientWidth = width;
        spec.clientHeight = height;
        spec.title = title;
        return Plat_WindowCreate(slot, spec);
    }
};
