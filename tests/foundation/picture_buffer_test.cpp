// The one picture-buffer allocator: what a cleared buffer holds, with and without an old
// buffer to grow from. (The size box and the caller-filled form are tested through the
// layers' and the pictures' entries.)
#include "foundation/memory.h"
#include "foundation/picture_buffer.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <malloc.h>

namespace {

TEST(PictureBuffer, AClearedBufferIsZeroBeyondWhatItKept)
{
    qvtest::ReportCapture capture;
    uint8_t* p = Px_AllocPicture(nullptr, 5, 3, "", PX_PICTURE_CLEAR);
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < Px_PictureBytes(5, 3); ++i) ASSERT_EQ(p[i], 0) << i;
    for (size_t i = 0; i < Px_PictureBytes(5, 3); ++i) p[i] = 0xAB;

    // Grown: the old block's bytes stay (all of them: it may be larger than asked for), the
    // picture bytes after them are clear.
    const size_t kept = malloc_usable_size(p);
    ASSERT_GE(kept, Px_PictureBytes(5, 3));
    p = Px_AllocPicture(p, 40, 40, "", PX_PICTURE_CLEAR);
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < Px_PictureBytes(5, 3); ++i) ASSERT_EQ(p[i], 0xAB) << i;
    for (size_t i = kept; i < Px_PictureBytes(40, 40); ++i) ASSERT_EQ(p[i], 0) << i;
    Px_Free(p);
    EXPECT_TRUE(capture.codes().empty());
    EXPECT_TRUE(capture.boxes().empty());
}

} // namespace
