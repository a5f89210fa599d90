// Limits the viewer counts in characters, never cutting inside one: an option's text and value
// (255), a FONT face (50), the default faces (32) and an input's MAXLENGTH.

#include <gtest/gtest.h>

#include <string>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "html/document/font_obj.h"
#include "html/sections/list_controls.h"
#include "html/sections/section.h"
#include "platform/text.h"
#include "support/type_text.h"
#include "viewer_fixture.h"

using namespace html;
using viewtest::Viewer;

namespace {

// Concatenates count copies of one character, so the byte length is count times its UTF-8 length:
// 60 emoji make 240 bytes.
std::string repeated(const std::string& character, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += character;
    return text;
}

// A named test letter; the name appears in the trace of any failure.
struct Letters {
    const char* name;
    std::string letter; // one character, UTF-8
};

// Two-, three- and four-byte characters, plain ASCII, and hostile bytes that are no UTF-8 (each
// counts as one character).
const Letters kLetters[] = {
    {"Cyrillic", "\xd0\x96"}, {"Chinese", "\xe4\xb8\xad"}, {"Emoji", "\xf0\x9f\x98\x80"},
    {"Ascii", "x"},           {"NotUtf8", "\xe9"},
};

} // namespace

// Each count is tried per letter: 200 and 255 are kept whole, and 300 is cut to 255 characters, so
// 300 emoji (1200 bytes) keep 255 emoji (1020 bytes) and never a partial one.
TEST(HtmlViewLimits, AnOptionShowsUpTo255CharactersWhole)
{
    for (const Letters& l : kLetters) {
        for (const int count : {200, 255, 300}) {
            SCOPED_TRACE(std::string(l.name) + " " + std::to_string(count));
            const std::string text = repeated(l.letter, count);
            const std::string kept = repeated(l.letter, std::min(count, 255));
            // A fresh viewer per case, so no earlier document's controls are counted.
            Viewer t(300, 200, true);
            t.View->LoadFromString("<form><select name=s><option value=\"" + text + "\">" + text + "</select></form>");
            t.Grab();
            ASSERT_EQ(t.View->SectionList().FormControls.size(), 1u);
            auto* combo = dynamic_cast<TComboFormControlObj*>(t.View->SectionList().FormControls[0]);
            ASSERT_NE(combo, nullptr);
            ASSERT_EQ(combo->TheOptions.size(), 1u);
            // Both the option's shown text and its value are cut to the same kept characters.
            EXPECT_EQ(combo->TheOptions[0].first, kept);
            EXPECT_EQ(combo->TheOptions[0].second.Value, kept);
            auto* box = qobject_cast<QComboBox*>(combo->TheControl());
            ASSERT_NE(box, nullptr);
            // The combo box shows the kept text as platform::FromUtf8 converts it, the non-UTF-8
            // byte included.
            EXPECT_EQ(box->itemText(0), platform::FromUtf8(kept));
        }
    }
}

TEST(HtmlViewLimits, FacesAreCutAtTheirCharacterCounts)
{
    for (const Letters& l : kLetters) {
        SCOPED_TRACE(l.name);
        Viewer t(300, 200, true);
        // The face attribute holds 60 characters, ten more than a FONT face keeps.
        t.View->LoadFromString("<p><font face=\"" + repeated(l.letter, 60) + "\">own face</font></p>");
        const TSection* paragraph = nullptr;
        for (const auto& s : t.View->SectionList())
            if (const auto* p = dynamic_cast<const TSection*>(s.get()))
                paragraph = p;
        ASSERT_NE(paragraph, nullptr);
        int overhang = 0;
        const TFontObj* run = paragraph->Fonts.GetFontAt(0, overhang);
        ASSERT_NE(run, nullptr);
        // The run at index 0 is the FONT's own run, and its face name is expected cut to 50
        // characters.
        EXPECT_EQ(run->TheFont().Name(), repeated(l.letter, 50));

        // The default faces are cut to 32 characters, whether they start 8 over (40) or just 1
        // over (33).
        t.View->SetDefFontName(repeated(l.letter, 40));
        t.View->SetDefPreFontName(repeated(l.letter, 33));
        EXPECT_EQ(t.View->SectionList().DefaultFace, repeated(l.letter, 32));
        EXPECT_EQ(t.View->SectionList().PreformattedFace, repeated(l.letter, 32));
    }
}

// Typed or pasted, an input holds MAXLENGTH characters: an emoji is one character.
TEST(HtmlViewLimits, AnInputsMaxLengthCountsCharacters)
{
    Viewer t(300, 200, true);
    t.View->LoadFromString("<form><input type=text name=n maxlength=3></form>");
    t.Grab();
    auto* edit = qobject_cast<QLineEdit*>(t.View->SectionList().FormControls.at(0)->TheControl());
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // With MAXLENGTH 3, emoji, Cyrillic letter and emoji fill the field even though each emoji
    // takes two UTF-16 units; the trailing x is refused.
    testsupport::typeText(edit, QString::fromUtf8("\xf0\x9f\x98\x80\xd0\x96\xf0\x9f\x98\x80x"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("\xf0\x9f\x98\x80\xd0\x96\xf0\x9f\x98\x80"));
    edit->clear();
    testsupport::typeText(edit, QStringLiteral("abcd"));
    // Plain ASCII follows the same count: four typed, three kept.
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
}
