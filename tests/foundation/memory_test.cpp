// Zeroing: a large clear hands whole pages back to the kernel and writes only the partial
// pages at its ends, so the cases are ranges that start and end on either side of page
// edges in a block full of other bytes.
#include "foundation/memory.h"
#include "foundation/picture_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(Memory, AClearZeroesExactlyItsRangeWhereverItsEndsFall)
{
    constexpr size_t BLOCK = 3 << 20;
    constexpr size_t PAGE = 4096;
    const struct {
        size_t from, bytes;
    } cases[] = {
        {0, BLOCK},                       // whole block
        {1, BLOCK - 2},                   // both ends inside pages
        {PAGE * 3, PAGE * 100},           // page-aligned both ends
        {PAGE * 3 - 1, PAGE * 100 + 2},   // one byte past each edge
        {PAGE + 7, 300 * 1024},           // just over the size that goes to the kernel
        {PAGE + 7, 256 * 1024 - 1},       // just under it: written
        {100, PAGE},                      // small: written
        {BLOCK - PAGE * 70 - 5, PAGE * 70 + 5}, // to the end
    };
    auto* block = static_cast<uint8_t*>(Px_Alloc(BLOCK));
    ASSERT_NE(block, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " + " << c.bytes);
        std::memset(block, 0x5A, BLOCK);
        Px_Clear(block + c.from, c.bytes);
        size_t wrong = 0;
        for (size_t i = 0; i < BLOCK; ++i) {
            const bool inside = i >= c.from && i < c.from + c.bytes;
            wrong += block[i] != (inside ? 0 : 0x5A);
        }
        EXPECT_EQ(wrong, 0u);
    }
    Px_Free(block);
}

TEST(Memory, LargeZeroedBlocksAreZeroAfterTheirMemoryWasUsed)
{
    // The same sizes again and again: the heap hands back blocks that held other bytes.
    for (int round = 0; round < 4; ++round) {
        const size_t bytes = (size_t{1} << 20) * (round % 2 ? 3 : 5) + 13;
        auto* p = static_cast<uint8_t*>(Px_AllocZeroed(bytes));
        ASSERT_NE(p, nullptr);
        size_t nonZero = 0;
        for (size_t i = 0; i < bytes; ++i) nonZero += p[i] != 0;
        EXPECT_EQ(nonZero, 0u) << round;
        std::memset(p, 0xC3, bytes);
        Px_Free(p);

        uint8_t* picture = Px_AllocPicture(nullptr, 1280, 720, "", PX_PICTURE_CLEAR);
        ASSERT_NE(picture, nullptr);
        nonZero = 0;
        for (size_t i = 0; i < Px_PictureBytes(1280, 720); ++i) nonZero += picture[i] != 0;
        EXPECT_EQ(nonZero, 0u) << round;
        std::memset(picture, 0x3C, Px_PictureBytes(1280, 720));
        Px_Free(picture);
    }
}

} // namespace
