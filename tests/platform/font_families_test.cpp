// Font families as a user knows them: by their plain names, each once, and the family drawn for
// a face that is not installed.
#include <gtest/gtest.h>

#include <string>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include "platform/font_families.h"

TEST(FontFamilies, AFoundryTagIsLeftOutAndAnythingElseKept)
{
    struct Case {
        std::string family;
        std::string plain;
    };
    // Worked cases: "A [b] [c]" loses only its last tag, and "Name  [x]" loses both blanks with
    // the tag. "[x]" and " [x]" stay whole because nothing would be left before the tag.
    const Case cases[] = {
        {"C059 [UKWN]", "C059"},
        {"C059 [urw]", "C059"},
        {"D050000L [URW ]", "D050000L"},
        {"Noto Sans", "Noto Sans"},
        {"Liberation Serif", "Liberation Serif"},
        {"", ""},
        // Only a tag at the end, after a blank, is a foundry.
        {"Name[x]", "Name[x]"},
        {"Name [x] Bold", "Name [x] Bold"},
        {"A [b] [c]", "A [b]"},
        {"Name  [x]", "Name"},
        {"[x]", "[x]"},
        {" [x]", " [x]"},
        {"Name [", "Name ["},
        {"Name ]", "Name ]"},
        {"\xE6\x80\x9D\xE6\xBA\x90\xE9\xBB\x91\xE4\xBD\x93 [Adobe]", "\xE6\x80\x9D\xE6\xBA\x90\xE9\xBB\x91\xE4\xBD\x93"},
        // Hostile: a long name, a long tag, nothing but brackets.
        {std::string(100000, 'n') + " [" + std::string(100000, 'f') + "]", std::string(100000, 'n')},
        {std::string(100000, '['), std::string(100000, '[')},
        {std::string(50000, ']'), std::string(50000, ']')},
    };
    for (const Case& c : cases) {
        // The std::string and QString overloads must agree on every case. The failure message is
        // cut to 40 characters because some names are 100000 long.
        EXPECT_EQ(platform::PlainFontFamily(c.family), c.plain) << c.family.substr(0, 40);
        EXPECT_EQ(platform::PlainFontFamily(QString::fromStdString(c.family)).toStdString(), c.plain);
    }
}

TEST(FontFamilies, EachFamilyIsListedOnceByItsPlainName)
{
    // The two tagged spellings and the lower-case c059 share one plain name when case is ignored,
    // so they collapse into the single entry C059.
    const QStringList families = {QStringLiteral("Aerial"), QStringLiteral("C059 [UKWN]"), QStringLiteral("C059 [urw]"),
                                  QStringLiteral("c059"), QStringLiteral("D050000L [URW ]"), QStringLiteral("Zed")};
    EXPECT_EQ(platform::PlainFontFamilies(families),
              (QStringList{QStringLiteral("Aerial"), QStringLiteral("C059"), QStringLiteral("D050000L"), QStringLiteral("Zed")}));
    const QStringList installed = platform::InstalledFontFamilies();
    // Needs at least one font installed on the machine running the test. Every installed family
    // must be listed already stripped of its tag.
    ASSERT_FALSE(installed.isEmpty());
    for (const QString& family : installed)
        EXPECT_FALSE(family.endsWith(QLatin1Char(']'))) << family.toStdString();
}

TEST(FontFamilies, AFaceNotInstalledIsDrawnInTheFamilyPutInItsPlace)
{
    // Lookup ignores case and a trailing foundry tag, and returns the family in its installed
    // spelling.
    EXPECT_EQ(platform::InstalledFontFamily(QStringLiteral("liberation serif")), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(platform::InstalledFontFamily(QStringLiteral("Liberation Serif [foundry]")), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(platform::DrawnFontFamily(QStringLiteral("Liberation Serif")), QStringLiteral("Liberation Serif"));
    // A family name taken to be absent from any machine, so the font engine has to substitute
    // another.
    const QString missing = QStringLiteral("Quorvale Missing Face");
    EXPECT_TRUE(platform::InstalledFontFamily(missing).isEmpty());
    QFont font;
    font.setFamily(missing);
    const QString drawn = platform::DrawnFontFamily(missing);
    // DrawnFontFamily must report the family Qt actually resolves for the font through QFontInfo,
    // in plain form, and that family must be one of the installed ones.
    EXPECT_EQ(drawn, platform::PlainFontFamily(QFontInfo(font).family()));
    EXPECT_TRUE(platform::InstalledFontFamilies().contains(drawn)) << drawn.toStdString();
}
