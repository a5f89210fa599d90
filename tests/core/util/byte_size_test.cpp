/*
 * Checks core::FormatByteSize, which writes a byte count with two decimals in bytes, KB, MB or GB.
 * It uses the default QLocale's digits and separators and returns UTF-8 text. The fixture sets US
 * English before each test and puts the C locale back afterwards, so tests that change the default
 * do not leak into others.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "core/util/byte_size.h"
#include "platform/text.h"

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
    // Traced cases: 1023 stays in bytes but 1024 already gives 1.00 KB. 1048576 stays 1,024.00 KB
    // and only 1048577 gives 1.00 MB; the same holds at the GB step. GB is the largest unit, so
    // 2048 GiB stays in GB. Counts beyond 32 bits format correctly.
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
    // French groups with a (narrow) no-break space: the locale's own character, whole, in UTF-8.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(FormatByteSize(1048577), "1,00 MB");
    const QString group = QLocale().groupSeparator();
    // Which no-break space French uses depends on Qt's locale data, so both are accepted and the
    // expectation is built from the actual character.
    ASSERT_TRUE(group == QChar(0x202F) || group == QChar(0x00A0)) << group.toStdString();
    EXPECT_EQ(FormatByteSize(1023), "1" + group.toStdString() + "023,00 bytes");
    EXPECT_TRUE(platform::IsValidUtf8(FormatByteSize(1023)));
    // Arabic digits are characters of their own script.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const std::string arabic = FormatByteSize(1536);
    // No '?' means no character was lost on the way to UTF-8; the text must equal QLocale's own
    // formatting of 1.5 followed by " KB".
    EXPECT_EQ(arabic.find('?'), std::string::npos) << arabic;
    EXPECT_EQ(platform::FromUtf8(arabic), QLocale().toString(1.5, 'f', 2) + QStringLiteral(" KB"));
}
