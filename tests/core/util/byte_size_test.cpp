#include <gtest/gtest.h>

#include <QLocale>

#include "core/util/byte_size.h"

using core::FormatByteSize;

namespace {

class ByteSizeTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST_F(ByteSizeTest, StepsThroughTheUnits)
{
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 bytes"},
        {1, "1.00 bytes"},
        {1023, "1,023.00 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048576, "1,024.00 KB"},
        {1048577, "1.00 MB"},
        {1073741824, "1,024.00 MB"},
        {1073741825, "1.00 GB"},
        // Beyond 32 bits.
        {2147483648LL, "2.00 GB"},
        {5LL * 1024 * 1024 * 1024 + 512LL * 1024 * 1024, "5.50 GB"},
        {2048LL * 1024 * 1024 * 1024, "2,048.00 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST_F(ByteSizeTest, UsesTheLocaleSeparators)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatByteSize(1023), "1.023,00 bytes");
    // A no-break space grouping stays a cp1252 byte (0xA0), never a question mark.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(FormatByteSize(1048577), "1,00 MB");
    EXPECT_EQ(FormatByteSize(1023), "1\xA0" "023,00 bytes");
}
