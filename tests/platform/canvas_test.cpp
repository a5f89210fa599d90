/*
 * Tests MulDiv, which computes a*b/c with a 64-bit intermediate, rounds half away from zero, and
 * gives -1 for a zero divisor or a result beyond 32 bits. It also tests the colour conversions,
 * which keep red in the low byte.
 */
#include <gtest/gtest.h>

#include "platform/canvas.h"

using platform::MulDiv;

struct MulDivCase {
    std::int32_t a, b, c, expected;
};

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsHalfAwayFromZeroInSixtyFourBits)
{
    const auto& p = GetParam();
    EXPECT_EQ(MulDiv(p.a, p.b, p.c), p.expected) << p.a << "*" << p.b << "/" << p.c;
}

// Some of the cases, traced: 10*10/6 is 16.67 and gives 17. 7*-3/2 is -10.5 and gives -11.
// 65536*65536 needs 33 bits, yet /65536 fits. INT32_MIN fits, so it is returned rather than -1.
INSTANTIATE_TEST_SUITE_P(Table, MulDivTest,
    ::testing::Values(
        MulDivCase{10, 10, 3, 33},               // 33.33
        MulDivCase{10, 10, 6, 17},               // 16.67
        MulDivCase{1, 1, 2, 1},                  // 0.5 rounds up
        MulDivCase{-1, 1, 2, -1},                // -0.5 rounds away from zero
        MulDivCase{-10, 10, -3, 33},             // signs cancel
        MulDivCase{7, -3, 2, -11},               // -10.5
        MulDivCase{65536, 65536, 65536, 65536},  // product beyond 32 bits
        MulDivCase{1, 2, 0, -1},                 // zero divisor
        MulDivCase{0x7FFFFFFF, 2, 1, -1},        // result overflows
        MulDivCase{-0x7FFFFFFF - 1, 1, 1, -0x7FFFFFFF - 1}));

TEST(Color, ColorToQColorReadsRedFromTheLowByte)
{
    // In 0x00336699, red is the low byte 0x99 and blue is the third byte 0x33; the reverse
    // conversion must rebuild the same value.
    const QColor c = platform::ColorToQColor(0x00336699);
    EXPECT_EQ(c.red(), 0x99);
    EXPECT_EQ(c.green(), 0x66);
    EXPECT_EQ(c.blue(), 0x33);
    EXPECT_EQ(platform::QColorToColor(c), 0x00336699u);
}
