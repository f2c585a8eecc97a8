// Named shared memory: made afresh over a leftover of the same name, seen by another opener,
// its name gone after release, and a shortened object noticed before it is read.
#include "platform/shared_memory.h"
#include "tests/support/compiler_stub.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A name of this test process alone.
std::string Name(const char* what)
{
    return "/qvtest-" + std::string(what) + "-" + std::to_string(getpid());
}

TEST(SharedMemory, MadeAfreshSharedWithOthersAndRemovedOnRelease)
{
    const std::string name = Name("page");
    // A leftover with content, as a dead run leaves it.
    int fd = shm_open(name.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "stale", 5), 5);
    close(fd);

    PlatSharedMemory page;
    ASSERT_TRUE(page.Create(name.c_str(), 512));
    ASSERT_EQ(page.Size(), 512u);
    EXPECT_EQ(page.Data()[0], 0);
    EXPECT_TRUE(page.Whole());
    // Another opener sees the same bytes.
    fd = shm_open(name.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    auto* other = static_cast<uint8_t*>(mmap(nullptr, 512, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ASSERT_NE(other, MAP_FAILED);
    other[511] = 7;
    EXPECT_EQ(page.Data()[511], 7);
    munmap(other, 512);
    // Shortened by the other side: no longer whole.
    ASSERT_EQ(ftruncate(fd, 100), 0);
    EXPECT_FALSE(page.Whole());
    close(fd);

    page.Release();
    EXPECT_EQ(page.Data(), nullptr);
    EXPECT_FALSE(qvtest::SharedObjectExists(name.c_str()));
    {
        PlatSharedMemory scoped;
        ASSERT_TRUE(scoped.Create(name.c_str(), 16));
        EXPECT_TRUE(qvtest::SharedObjectExists(name.c_str()));
    }
    EXPECT_FALSE(qvtest::SharedObjectExists(name.c_str()));
}

TEST(SharedMemory, RefusedNamesAndSizesLeaveNothing)
{
    PlatSharedMemory page;
    for (const char* name : {"", "/", "no-slash", "/a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(page.Create(name, 16));
        EXPECT_EQ(page.Data(), nullptr);
    }
    const std::string name = Name("empty");
    EXPECT_FALSE(page.Create(name.c_str(), 0));
    EXPECT_FALSE(qvtest::SharedObjectExists(name.c_str()));
    // A leftover goes even when nothing is made in its place.
    PlatSharedMemory left;
    ASSERT_TRUE(left.Create(name.c_str(), 16));
    PlatSharedMemory::Remove(name.c_str());
    EXPECT_FALSE(qvtest::SharedObjectExists(name.c_str()));
}

} // namespace
