// Joystick slots on SDL's virtual joysticks: positions and buttons as the Windows reads give
// them, stable slots across plugging and unplugging, and reads racing the hot-plug.
#include "platform/inject.h"
#include "platform/joystick.h"
#include "platform_fixture.h"

#include <atomic>
#include <thread>

using Joystick = PlatformTest;

TEST_F(Joystick, PositionsAndButtonsReadAsTheWindowsReadsDo)
{
    ASSERT_EQ(Plat_JoystickSlots(), 16);
    PlatJoyState st;
    EXPECT_EQ(Plat_JoystickRead(0, &st), -1);
    EXPECT_EQ(st.x, 32767u); // an empty slot reads centred and released
    EXPECT_EQ(st.buttons, 0u);
    EXPECT_EQ(Plat_JoystickRead(16, &st), -1);

    ASSERT_EQ(Plat_AttachVirtualJoystick(2, 32), 0);
    Drain();
    ASSERT_EQ(Plat_JoystickRead(0, &st), 0);
    EXPECT_EQ(st.x, 32767u);
    EXPECT_EQ(st.y, 32767u);
    EXPECT_EQ(st.buttons, 0u);

    struct {
        int ax, ay;
        uint32_t buttons;
        uint32_t x, y;
    } cases[] = {
        {-32768, 32767, 0x5u, 0, 65534},
        {-1, 1, 0x80000001u, 32766, 32768},
        {0, 0, 0xFFFFFFFFu, 32767, 32767},
    };
    for (auto& c : cases) {
        ASSERT_EQ(Plat_SetVirtualJoystick(0, c.ax, c.ay, c.buttons), 0);
        Drain();
        ASSERT_EQ(Plat_JoystickRead(0, &st), 0);
        EXPECT_EQ(st.x, c.x) << c.ax;
        EXPECT_EQ(st.y, c.y) << c.ay;
        EXPECT_EQ(st.buttons, c.buttons);
    }
}

TEST_F(Joystick, SlotsStayPutAcrossHotPlug)
{
    ASSERT_EQ(Plat_AttachVirtualJoystick(2, 4), 0);
    ASSERT_EQ(Plat_AttachVirtualJoystick(2, 4), 0);
    Drain();
    ASSERT_EQ(Plat_SetVirtualJoystick(1, 0, 0, 0x2), 0);
    Drain();
    ASSERT_EQ(Plat_DetachVirtualJoystick(0), 0);
    Drain();
    PlatJoyState st;
    EXPECT_EQ(Plat_JoystickRead(0, &st), -1);
    ASSERT_EQ(Plat_JoystickRead(1, &st), 0); // the other pad keeps its number
    EXPECT_EQ(st.buttons, 0x2u);
    ASSERT_EQ(Plat_AttachVirtualJoystick(1, 1), 0); // one axis: Y reads centred
    Drain();
    ASSERT_EQ(Plat_SetVirtualJoystick(0, 32767, -32768, 1), 0);
    Drain();
    ASSERT_EQ(Plat_JoystickRead(0, &st), 0); // the new one takes the free slot
    EXPECT_EQ(st.x, 65534u);
    EXPECT_EQ(st.y, 32767u);
    EXPECT_EQ(st.buttons, 1u);
    EXPECT_EQ(Plat_DetachVirtualJoystick(5), -1);
}

TEST_F(Joystick, SixteenSlotsAndReadsDuringHotPlug)
{
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<long> passes{0};
    std::thread engine([&] {
        PlatJoyState st;
        while (!stop.load()) {
            for (int j = 0; j < PLAT_MAX_JOYSTICKS; ++j) reads += Plat_JoystickRead(j, &st) == 0;
            ++passes;
        }
    });
    while (passes.load() == 0) std::this_thread::yield();
    for (int i = 0; i < 17; ++i) ASSERT_EQ(Plat_AttachVirtualJoystick(2, 2), 0);
    Drain();
    PlatJoyState st;
    for (int j = 0; j < PLAT_MAX_JOYSTICKS; ++j) EXPECT_EQ(Plat_JoystickRead(j, &st), 0) << j;
    for (int round = 0; round < 20; ++round) {
        int j = round % PLAT_MAX_JOYSTICKS;
        ASSERT_EQ(Plat_DetachVirtualJoystick(j), 0);
        Drain();
        EXPECT_EQ(Plat_JoystickRead(j, &st), -1);
        ASSERT_EQ(Plat_AttachVirtualJoystick(2, 2), 0);
        Drain();
        EXPECT_EQ(Plat_JoystickRead(j, &st), 0);
    }
    // Let the reader see the plugged-in pads at least once more.
    for (long seen = passes.load(); passes.load() < seen + 2;) std::this_thread::yield();
    stop = true;
    engine.join();
    EXPECT_GT(reads.load(), 0);
}
