/*
 * Checks CapabilitiesToNumber against a table of six-flag inputs and the decimal text each should
 * give. The table fits a base of 128 in which the first flag adds 64, the second 32 and the last
 * 2, with all six together adding 126.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/protocol/capabilities.h"
#include "../util/printable.h"

using core::CapabilitiesToNumber;
using core::TCapabilityNumber;

struct CapabilityCase {
    TCapabilityNumber flags;
    const char* number;
};

void PrintTo(const CapabilityCase& c, std::ostream* os)
{
    *os << c.number;
}

class CapabilityTest : public ::testing::TestWithParam<CapabilityCase> {};

TEST_P(CapabilityTest, WritesTheWeightedSum)
{
    EXPECT_EQ(CapabilitiesToNumber(GetParam().flags), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Table, CapabilityTest,
    ::testing::Values(
        CapabilityCase{{0, 0, 0, 0, 0, 0}, "128"},
        CapabilityCase{{0, 1, 0, 0, 0, 0}, "160"},
        CapabilityCase{{1, 0, 0, 0, 0, 0}, "192"},
        CapabilityCase{{1, 1, 0, 0, 0, 0}, "224"},
        CapabilityCase{{1, 1, 1, 1, 1, 1}, "254"},
        CapabilityCase{{0, 0, 0, 0, 0, 1}, "130"},
        // Only a byte of exactly 1 counts as set.
        CapabilityCase{{2, 0, 0, 0, 0, 0}, "128"},
        CapabilityCase{{1, 255, 2, 0, 0, 0}, "192"}));
