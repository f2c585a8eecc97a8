// The foundation starts without arguments.
#include "foundation/foundation.h"

#include <gtest/gtest.h>

TEST(Foundation, InitSucceeds)
{
    char name[] = "quorva";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(Foundation_Init(1, argv), 0);
}
