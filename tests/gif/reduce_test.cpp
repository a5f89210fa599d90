#include <gtest/gtest.h>

#include "gif/reduce/color_lookup.h"

TEST(ColorLookup, Placeholder)
{
    gif::TNetscapeColorLookup lookup;
    std::uint8_t r, g, b;
    EXPECT_EQ(lookup.Lookup(255, 0, 0, r, g, b), 180);
}
