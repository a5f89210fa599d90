/*
 * Checks StringToColor, which reads colour names in any case and decimal or $-prefixed hexadecimal
 * numbers, and refuses anything else with EConvertError. It also checks that ColorToRGB turns
 * system colours into fixed RGB values, and that names round-trip through ColorToIdent and
 * IdentToColor.
 */
#include <gtest/gtest.h>

#include "platform/colors.h"
#include "platform/exception.h"

using namespace platform;

// One table row: the text to read and the TColor expected from it.
struct ColorCase {
    const char* text;
    TColor color;
};

class StringToColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(StringToColorTest, ReadsNamesWithoutCaseAndNumbers)
{
    EXPECT_EQ(StringToColor(GetParam().text), GetParam().color) << GetParam().text;
}

// Leading spaces are accepted, and -1 and $FFFFFFFF both read as the same all-ones value.
INSTANTIATE_TEST_SUITE_P(Table, StringToColorTest,
    ::testing::Values(
        ColorCase{"clBlack", 0x000000},
        ColorCase{"CLNAVY", 0x800000},
        ColorCase{"clbtnface", 0xFF00000F},
        ColorCase{"clWindow", 0xFF000005},
        ColorCase{"clMenuBar", 0xFF00001E},
        ColorCase{"clSkyBlue", 0xF0CAA6},
        ColorCase{"255", 0x0000FF},           // red in the low byte
        ColorCase{"$00FF00", 0x00FF00},
        ColorCase{"$ff0000", 0xFF0000},
        ColorCase{"-1", 0xFFFFFFFF},
        ColorCase{"$FFFFFFFF", 0xFFFFFFFF},
        ColorCase{"  16", 16}));

TEST(StringToColor, RefusesWhatIsNeitherNameNorNumber)
{
    // Trailing spaces, 0x or # prefixes, stray letters, a lone $ and 2147483648, one past the
    // largest 32-bit signed int, are all refused with the same message form.
    for (const char* bad : {"", "clNothing", "12a", "$", "0x10", "#FF0000", "2147483648", "16 "}) {
        try {
            StringToColor(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), std::string("'") + bad + "' is not a valid integer value");
        }
    }
}

TEST(ColorToRGB, SystemColoursTakeTheirWindowsDefaults)
{
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0u);
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFFu);
    EXPECT_EQ(ColorToRGB(clWindowText), 0x000000u);
    EXPECT_EQ(ColorToRGB(clHighlight), 0xD77800u); // RGB(0, 120, 215)
    EXPECT_EQ(ColorToRGB(clInfoBk), 0xE1FFFFu);
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
    EXPECT_EQ(ToQColor(clHighlight), QColor(0, 120, 215));
}

TEST(ColorToIdent, EveryNamedColourRoundTrips)
{
    for (TColor c : {clBlack, clMaroon, clAqua, clWhite, clCream, clMedGray, clNone, clDefault, clScrollBar,
                     clBtnFace, cl3DLight, clHotLight, clMenuBar}) {
        const auto name = ColorToIdent(c);
        ASSERT_TRUE(name.has_value()) << std::hex << c;
        EXPECT_EQ(IdentToColor(*name), c) << *name;
    }
    // A value with no name gives nullopt rather than a numeric string.
    EXPECT_EQ(ColorToIdent(0x123456), std::nullopt);
    // ColorToIdent returns clSilver for clLtGray's value.
    EXPECT_EQ(ColorToIdent(clLtGray), "clSilver");
}
