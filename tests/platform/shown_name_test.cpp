// Names from the network as they are shown in titles, labels and boxes.
#include <gtest/gtest.h>

#include <string>

#include "platform/shown_name.h"

// Names from the network as they are shown: the bidirectional controls dropped, long names cut
// in characters with an ellipsis, every other character kept.
TEST(ShownName, DropsBidiControlsAndCutsLongNames)
{
    const std::string rlo = "\xE2\x80\xAE";
    struct Case {
        std::string name;
        std::string shown;
        std::string withoutControls;
    };
    const Case cases[] = {
        {"bob", "bob", "bob"},
        {"", "", ""},
        {"invoice" + rlo + "fdp.exe", "invoicefdp.exe", "invoicefdp.exe"},
        // Every control of the three ranges, and their neighbours that stay.
        {"a\xE2\x80\x8E" "b\xE2\x80\x8F" "c\xE2\x80\xAA" "d\xE2\x80\xAE" "e\xE2\x81\xA6" "f\xE2\x81\xA9" "g", "abcdefg", "abcdefg"},
        {"\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        // Hostile: a million characters, controls only, a cut that would fall inside a character.
        {std::string(1000000, 'n'), std::string(platform::MaxShownNameChars, 'n') + "\xE2\x80\xA6", std::string(1000000, 'n')},
        {[&] { std::string s; for (int i = 0; i < 1000; ++i) s += rlo; return s; }(), "", ""},
        {[] { std::string s; for (std::size_t i = 0; i <= platform::MaxShownNameChars; ++i) s += "\xD0\x96"; return s; }(),
         [] { std::string s; for (std::size_t i = 0; i < platform::MaxShownNameChars; ++i) s += "\xD0\x96"; return s + "\xE2\x80\xA6"; }(),
         [] { std::string s; for (std::size_t i = 0; i <= platform::MaxShownNameChars; ++i) s += "\xD0\x96"; return s; }()},
        {std::string(platform::MaxShownNameChars, 'x') + rlo, std::string(platform::MaxShownNameChars, 'x'),
         std::string(platform::MaxShownNameChars, 'x')},
        {"bad\xFF" "byte", "bad\xFF" "byte", "bad\xFF" "byte"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ShownName(c.name), c.shown) << c.name.substr(0, 40);
        EXPECT_EQ(platform::WithoutBidiControls(c.name), c.withoutControls) << c.name.substr(0, 40);
    }
}
