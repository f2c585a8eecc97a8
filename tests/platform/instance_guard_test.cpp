// Guards and the activation request: one holder per name, freed on release and never
// passed on to started programs; requests reach the listener, and stopping it cannot hang
// on a request that waits for the main thread.
#include "platform/instance_guard.h"
#include "platform/process.h"
#include "platform_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Names of this process only, so parallel test runs never meet.
std::string Unique(const std::string& stem)
{
    return "test:" + std::to_string(::getpid()) + ":" + stem;
}

template <class F> bool WaitFor(F done, int ms = 3000)
{
    for (int waited = 0; waited < ms; waited += 5) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(Guard, OneHolderAtATimeAndFreeAgainOnRelease)
{
    std::string name = Unique("one");
    PlatGuard first, second;
    ASSERT_TRUE(first.Take(name.c_str()));
    EXPECT_TRUE(first.Held());
    EXPECT_FALSE(second.Take(name.c_str()));
    EXPECT_FALSE(second.Held());

    PlatGuard other;
    EXPECT_TRUE(other.Take(Unique("another").c_str()));

    first.Release();
    EXPECT_TRUE(second.Take(name.c_str()));
    // Moving keeps the hold; the moved-from object holds nothing.
    PlatGuard moved = std::move(second);
    EXPECT_TRUE(moved.Held());
    EXPECT_FALSE(second.Held());
    EXPECT_FALSE(first.Take(name.c_str()));
}

TEST(Guard, LongNamesAreKeptApart)
{
    // Longer than a socket address: names differing only at their end stay distinct.
    std::string stem = Unique(std::string(300, 'x'));
    PlatGuard a, b;
    EXPECT_TRUE(a.Take((stem + "a").c_str()));
    EXPECT_TRUE(b.Take((stem + "b").c_str()));
}

TEST(Guard, StartedProgramsDoNotInheritIt)
{
    std::string name = Unique("child");
    PlatGuard guard;
    ASSERT_TRUE(guard.Take(name.c_str()));
    // A program started while the guard is held (the settings tool, a restart) would keep the
    // game locked after the engine ended if it inherited the guard.
    ASSERT_TRUE(Plat_StartProgram({"sleep", "0.5"}));
    guard.Release();
    PlatGuard again;
    EXPECT_TRUE(again.Take(name.c_str()));
}

TEST(Activation, RequestsReachTheListenerUntilItStops)
{
    std::string name = Unique("listen");
    std::atomic<int> requests{0};
    ASSERT_EQ(Plat_ActivationListen(name.c_str(), [&] { ++requests; }), 0);
    EXPECT_TRUE(Plat_ActivationSend(name.c_str()));
    EXPECT_TRUE(WaitFor([&] { return requests.load() == 1; }));
    EXPECT_TRUE(Plat_ActivationSend(name.c_str()));
    EXPECT_TRUE(WaitFor([&] { return requests.load() == 2; }));
    EXPECT_FALSE(Plat_ActivationSend(Unique("nobody").c_str()));

    Plat_ActivationStop();
    EXPECT_FALSE(Plat_ActivationSend(name.c_str()));
    EXPECT_EQ(requests.load(), 2);
    Plat_ActivationStop(); // stopping twice is harmless
}

// A name taken without serving is taken at once; its requests wait until serving begins and
// are answered then. Stopping a listener that never served ends it as well.
TEST(Activation, RequestsBeforeServingWaitForIt)
{
    std::string name = Unique("claim");
    std::atomic<int> requests{0};
    ASSERT_EQ(Plat_ActivationClaim(name.c_str(), [&] { ++requests; }), 0);
    EXPECT_TRUE(Plat_ActivationSend(name.c_str()));
    EXPECT_TRUE(Plat_ActivationSend(name.c_str()));
    EXPECT_EQ(requests.load(), 0);
    Plat_ActivationServe();
    Plat_ActivationServe(); // serving twice starts nothing more
    EXPECT_TRUE(WaitFor([&] { return requests.load() == 2; }));
    Plat_ActivationStop();

    ASSERT_EQ(Plat_ActivationClaim(name.c_str(), [&] { ++requests; }), 0);
    EXPECT_TRUE(Plat_ActivationSend(name.c_str()));
    Plat_ActivationStop();
    EXPECT_FALSE(Plat_ActivationSend(name.c_str()));
    EXPECT_EQ(requests.load(), 2);
}

TEST(Activation, ListeningAgainReplacesTheEarlierName)
{
    std::string first = Unique("first"), second = Unique("second");
    ASSERT_EQ(Plat_ActivationListen(first.c_str(), [] {}), 0);
    ASSERT_EQ(Plat_ActivationListen(second.c_str(), [] {}), 0);
    EXPECT_FALSE(Plat_ActivationSend(first.c_str()));
    EXPECT_TRUE(Plat_ActivationSend(second.c_str()));
    Plat_ActivationStop();
}

using ActivationOnMain = PlatformTest;

TEST_F(ActivationOnMain, StoppingRunsARequestThatWaitsForTheMainThread)
{
    std::string name = Unique("main");
    std::atomic<bool> entered{false}, ran{false};
    ASSERT_EQ(Plat_ActivationListen(name.c_str(),
                                    [&] {
                                        entered = true;
                                        Plat_RunOnMain([&] { ran = true; });
                                    }),
              0);
    ASSERT_TRUE(Plat_ActivationSend(name.c_str()));
    // The main thread does not pump: the request now waits for it inside the listener.
    ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
    Plat_ActivationStop();
    EXPECT_TRUE(ran.load());
}

} // namespace
