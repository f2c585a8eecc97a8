// Programs the engine starts and watches: their folder, their end by exit or by a signal,
// noticed by polling, and a stop that does not wait on a program ignoring the request.
#include "platform/process.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Polls until the child has ended; false after `ms`.
bool EndsWithin(PlatChildProcess& child, int ms)
{
    for (int waited = 0; waited < ms; waited += 5) {
        if (child.Ended()) return true;
        usleep(5000);
    }
    return false;
}

fs::path Script(const qvtest::TempDir& dir, const std::string& name, const std::string& body)
{
    fs::path path = dir.write(name, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

TEST(ChildProcess, RunsInItsFolderWithItsArgumentsAndNoOtherFiles)
{
    qvtest::TempDir dir;
    fs::create_directory(dir.path() / "work");
    // Descriptor 3 and up are closed in the child, even one without close-on-exec.
    int open = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(open, 3);
    fs::path script = Script(dir, "prog", "pwd > out; echo \"$@\" >> out; ls /proc/self/fd >> out\n");
    PlatChildProcess child;
    ASSERT_TRUE(child.Start({script.string(), "kv", "two words"}, (dir.path() / "work").string()));
    ASSERT_TRUE(EndsWithin(child, 5000));
    EXPECT_FALSE(child.EndedBySignal());
    ::close(open);
    std::string out;
    std::ifstream in(dir.path() / "work" / "out");
    std::getline(in, out);
    EXPECT_EQ(out, (dir.path() / "work").string());
    std::getline(in, out);
    EXPECT_EQ(out, "kv two words");
    std::string fds, fd;
    while (std::getline(in, fd)) fds += fd + " ";
    // 0, 1, 2 and the one ls opens to list them.
    EXPECT_EQ(fds, "0 1 2 3 ");
}

TEST(ChildProcess, AnEndBySignalIsToldFromAnExit)
{
    qvtest::TempDir dir;
    PlatChildProcess exits;
    ASSERT_TRUE(exits.Start({Script(dir, "exits", "exit 7\n").string()}, dir.path().string()));
    ASSERT_TRUE(EndsWithin(exits, 5000));
    EXPECT_FALSE(exits.EndedBySignal());

    PlatChildProcess killed;
    ASSERT_TRUE(killed.Start({Script(dir, "killed", "kill -9 $$\n").string()}, dir.path().string()));
    ASSERT_TRUE(EndsWithin(killed, 5000));
    EXPECT_TRUE(killed.EndedBySignal());
}

TEST(ChildProcess, StopEndsEvenAProgramThatIgnoresTheRequest)
{
    qvtest::TempDir dir;
    PlatChildProcess stubborn;
    ASSERT_TRUE(stubborn.Start({Script(dir, "stubborn", "trap '' TERM\n: > ready\nexec sleep 30\n").string()},
                               dir.path().string()));
    for (int waited = 0; waited < 5000 && !fs::exists(dir.path() / "ready"); waited += 5) usleep(5000);
    usleep(20000); // past the exec
    EXPECT_FALSE(stubborn.Ended());
    stubborn.Stop(100);
    EXPECT_TRUE(stubborn.Ended());
    EXPECT_TRUE(stubborn.EndedBySignal());
}

TEST(ChildProcess, WhatCannotBeStarted)
{
    qvtest::TempDir dir;
    fs::path notAProgram = dir.write("VIZur.exe", "MZ");
    chmod(notAProgram.c_str(), 0755);
    PlatChildProcess child;
    EXPECT_FALSE(child.Start({notAProgram.string(), "kv"}, dir.path().string()));
    EXPECT_FALSE(child.Start({(dir.path() / "missing").string()}, dir.path().string()));
    EXPECT_FALSE(child.Start({"/bin/true"}, (dir.path() / "no-folder").string()));
    EXPECT_FALSE(child.Start({}, dir.path().string()));
    EXPECT_TRUE(child.Ended());
}

} // namespace
