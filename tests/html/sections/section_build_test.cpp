// Building a paragraph: text runs with the blank rules, images, controls, fonts and links,
// and the map between document and source positions.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>

#include "html/document/html_form.h"
#include "html/document/input_controls.h"
#include "html/document/section_list.h"
#include "paragraph_fixture.h"
#include "html/sections/list_controls.h"
#include "html/sections/preformatted.h"
#include "html/buff_text.h"

using namespace html;
using doctest::Attrs;
using doctest::Document;
using paratest::Font;
using paratest::Token;
using A = AttrSymb;

namespace {

// Each token pairs its text with the no-break flag passed to AddTextRun.
struct TextRunCase {
    const char* name;
    std::vector<std::pair<std::string, bool>> tokens; // text, no-break
    std::string expected;
};

class TextRuns : public ::testing::TestWithParam<TextRunCase> {};

// Source positions continue from one token to the next, so the run has no gaps. After Finish, XP
// is expected to be empty.
TEST_P(TextRuns, FollowTheBlankRules)
{
    Document doc;
    TSection s(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    int pos = 0;
    for (const auto& [text, noBreak] : GetParam().tokens) {
        s.AddTextRun(Token(text, pos), noBreak);
        pos += int(text.size());
    }
    EXPECT_EQ(html::BuffText(s), GetParam().expected);
    s.Finish();
    EXPECT_TRUE(s.XP.empty());
}

// Per the case names, "\x05" is a no-break blank. Alone it is dropped. Between text it becomes a
// hard space, stored as UTF-8 C2 A0. Next to an ordinary blank it goes, and a pair yields one.
// Ordinary blanks collapse and are dropped at the paragraph start, but a no-break token keeps its
// leading blank after text.
INSTANTIATE_TEST_SUITE_P(
    Section, TextRuns,
    ::testing::Values(
        TextRunCase{"LeadingBlankOfParagraph", {{" a", false}}, "a"},
        TextRunCase{"BlankAfterBlank", {{"a ", false}, {" b", false}}, "a b"},
        TextRunCase{"OnlyABlank", {{" ", false}}, ""},
        TextRunCase{"EmptyToken", {{"", false}, {"", true}}, ""},
        TextRunCase{"NoBreakBlankAlone", {{"\x05", true}}, ""},
        TextRunCase{"NoBreakBlankBecomesHardSpace", {{"a\x05", true}, {"\x05" "b", true}}, "a\xC2\xA0" "b"},
        TextRunCase{"NoBreakBlankAfterBlankGoes", {{"a \x05" "b", true}}, "a b"},
        TextRunCase{"NoBreakPairGivesOne", {{"a\x05\x05" "b", true}}, "a\xC2\xA0" "b"},
        TextRunCase{"NoBreakBlankBeforeBlankGoes", {{"a\x05 b", true}}, "a b"},
        TextRunCase{"NoBreakKeepsLeadingBlank", {{"a", false}, {" b", true}}, "a b"}),
    [](const auto& info) { return std::string(info.param.name); });

// The blank after a left-floating image is dropped, while the blank after an inline image stays.
// The third case expects the same drop for a non-breaking space after a right-floating image added
// with the no-break flag, which is stored as a different character from the others.
TEST(Section, ABlankRightAfterLeadingFloatsIsDropped)
{
    Document doc;
    TSection floating(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    floating.AddImage(Attrs({{A::Align, "left"}, {A::Width, "20"}, {A::Height, "20"}}), 0, false);
    floating.AddTextRun(Token(" x", 1), false);
    EXPECT_EQ(html::BuffText(floating), "\x04x");

    TSection inlineImage(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    inlineImage.AddImage(Attrs({{A::Width, "20"}, {A::Height, "20"}}), 0, false);
    inlineImage.AddTextRun(Token(" x", 1), false);
    EXPECT_EQ(html::BuffText(inlineImage), "\x04 x");

    TSection nbsp(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    nbsp.AddImage(Attrs({{A::Align, "right"}}), 0, true);
    nbsp.AddTextRun(Token("\xA0y", 1), false);
    EXPECT_EQ(html::BuffText(nbsp), "\x07y");
}

// Only the first call adds a blank. The second finds the section non-empty and changes nothing, so
// the blank keeps source position 7.
TEST(Section, AnEmptySectionGetsOneBlankOnRequest)
{
    Document doc;
    TSection s(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    s.AddBlankIfEmpty(7);
    EXPECT_EQ(html::BuffText(s), " ");
    s.AddBlankIfEmpty(8);
    EXPECT_EQ(html::BuffText(s), " ");
    s.Finish();
    EXPECT_EQ(s.DocToSourcePos(0), 7);
}

// The hidden input returns a control and creates the form, but adds no character and no section
// control. The six visible controls take offsets 0 to 5, so FindControl(2) finds the combo.
// GetControlCountAt gives 0 at the list's offset 3 and 9999 past the end.
TEST(Section, ControlsByTagAndType)
{
    Document doc;
    TSection s(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    ThtmlForm* form = nullptr;
    EXPECT_NE(s.AddFormControl(InputSy, form, Attrs({{A::Type, "hidden"}, {A::Name, "h"}}), 0, false), nullptr);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(html::BuffText(s), "");
    EXPECT_EQ(s.FormControls.Count(), 0);

    TFormControlObj* edit = s.AddFormControl(InputSy, form, Attrs({{A::Type, "TEXT"}}), 1, true);
    EXPECT_NE(dynamic_cast<TEditFormControlObj*>(edit), nullptr);
    TFormControlObj* image = s.AddFormControl(InputSy, form, Attrs({{A::Type, "image"}, {A::Name, "pos"}}), 2, false);
    TFormControlObj* combo = s.AddFormControl(SelectSy, form, Attrs({{A::Size, "1"}}), 3, false);
    TFormControlObj* list = s.AddFormControl(SelectSy, form, Attrs({{A::Size, "2"}}), 4, false);
    TFormControlObj* multi = s.AddFormControl(SelectSy, form, Attrs({{A::Multiple, ""}}), 5, false);
    TFormControlObj* area = s.AddFormControl(TextAreaSy, form, Attrs({}), 6, false);
    EXPECT_EQ(html::BuffText(s), "\x06\x04\x02\x02\x02\x02");
    EXPECT_NE(dynamic_cast<TComboFormControlObj*>(combo), nullptr);
    EXPECT_NE(dynamic_cast<TListBoxFormControlObj*>(list), nullptr);
    EXPECT_NE(dynamic_cast<TListBoxFormControlObj*>(multi), nullptr);
    EXPECT_NE(dynamic_cast<TTextAreaFormControlObj*>(area), nullptr);
    // The image input is an image of the paragraph that carries the control.
    ASSERT_EQ(s.Images.Count(), 1);
    EXPECT_EQ(s.Images.Items(0)->MyFormControl, image);
    EXPECT_EQ(dynamic_cast<TImageFormControlObj*>(image)->MyImage, s.Images.Items(0));
    EXPECT_EQ(s.Images.Items(0)->Position, 1);
    EXPECT_EQ(s.FormControls.Count(), 5);
    EXPECT_EQ(s.FormControls.FindControl(2), combo);
    EXPECT_EQ(s.FormControls.GetControlCountAt(3), 0);
    EXPECT_EQ(s.FormControls.GetControlCountAt(6), 9999);
    // Every control but the hidden one and the image is one of the document's placed controls.
    EXPECT_EQ(form->ControlList.Count(), 7);
}

// The constructor makes one run that carries the link and the bold style, and registers the link
// in LinkList. The superscript run, script 2, is expected at size 9 from the size 12 font. A
// second HRef adds a run with the new URL and a second LinkList entry.
TEST(Section, FontRunsLinksAndScripts)
{
    Document doc;
    TUrlTarget link;
    link.Assign("http://a/", "top");
    TSection s(doc.List.get(), 0, Font("Arial", 12), link, 1, fsBold);
    ASSERT_EQ(s.Fonts.Count(), 1);
    EXPECT_EQ(s.Fonts.Items(0)->UrlTarget.Url, "http://a/");
    EXPECT_EQ(s.Fonts.Items(0)->TheFont().Style(), fsBold);
    ASSERT_EQ(doc.List->LinkList.size(), 1u);

    // A change where the last run starts replaces that run's font.
    s.ChangeFont(Font("Arial", 14));
    EXPECT_EQ(s.Fonts.Count(), 1);
    EXPECT_EQ(s.Fonts.Items(0)->TheFont().Size(), 14);

    s.AddTextRun(Token("link"), false);
    s.HRef(false, Font("Arial", 12), TUrlTarget());
    s.AddTextRun(Token(" sup", 4), false);
    s.ChangeFont(Font("Arial", 12), 0, 2);
    ASSERT_EQ(s.Fonts.Count(), 3);
    EXPECT_FALSE(s.Fonts.Items(1)->IsLink());
    EXPECT_EQ(s.Fonts.Items(2)->SScript, 2);
    EXPECT_EQ(s.Fonts.Items(2)->TheFont().Size(), 9);
    EXPECT_EQ(doc.List->LinkList.size(), 1u);

    s.AddTextRun(Token("x", 8), false);
    TUrlTarget second;
    second.Assign("http://b/", "");
    s.HRef(true, Font("Arial", 12), second);
    EXPECT_EQ(s.Fonts.Items(3)->UrlTarget.Url, "http://b/");
    EXPECT_EQ(doc.List->LinkList.size(), 2u);

    // The runs keep their smaller script size when the document's fonts change.
    s.UpdateFonts();
    EXPECT_EQ(s.Fonts.Items(2)->TheFont().Size(), 9);
    EXPECT_EQ(s.Fonts.Items(1)->TheFont().Size(), 12);
}

// CLEAR is read without regard to case. "all", "both" and an empty value all give 3, and a break
// with no CLEAR attribute leaves 0.
TEST(Section, BreakClearKinds)
{
    Document doc;
    const struct {
        const char* value;
        int kind;
    } cases[] = {{"left", 1}, {"RIGHT", 2}, {"all", 3}, {"both", 3}, {"", 3}};
    for (const auto& c : cases) {
        TSection s(doc.List.get(), 0, Font(), TUrlTarget(), 1);
        s.ApplyBreakAttributes(Attrs({{A::Clear, c.value}}));
        EXPECT_EQ(s.ClearAttr, c.kind) << c.value;
    }
    TSection none(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    none.ApplyBreakAttributes(Attrs({{A::Align, "left"}}));
    EXPECT_EQ(none.ClearAttr, 0);
}

// "abc" from source 10, "def" from source 20: two runs of the source map.
class SourceMap : public ::testing::Test {
protected:
    // FirstPosition is set after Finish, giving document positions 100 to 105 for source positions
    // 10 to 12 and 20 to 22.
    SourceMap() : s(doc.List.get(), 0, Font(), TUrlTarget(), 1)
    {
        s.AddTextRun(Token("abc", 10), false);
        s.AddTextRun(Token("def", 20), false);
        s.Finish();
        s.FirstPosition = 100;
    }
    Document doc;
    TSection s;
};

// Each entry pairs a buffer offset (Pos) with its source position (Index). A second entry starts
// at offset 3 because the source jumps from 12 to 20 there.
TEST_F(SourceMap, RunsStartWhereSourcePositionsJump)
{
    ASSERT_EQ(s.SIndexList.size(), 2u);
    EXPECT_EQ(s.SIndexList[0].Pos, 0);
    EXPECT_EQ(s.SIndexList[0].Index, 10);
    EXPECT_EQ(s.SIndexList[1].Pos, 3);
    EXPECT_EQ(s.SIndexList[1].Index, 20);
}

// Subtracting FirstPosition gives the offset, for example 103 gives offset 3, which maps to 20.
// Positions 99 and 106 lie outside the section and give -1.
TEST_F(SourceMap, DocumentToSource)
{
    const int cases[][2] = {{100, 10}, {102, 12}, {103, 20}, {105, 22}, {99, -1}, {106, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(s.DocToSourcePos(c[0]), c[1]) << c[0];
}

// Source 21 maps to 104. Source 15 falls in the gap: prev picks the last character before it
// (102), otherwise the next one (103). Before the first run only the forward choice (100) exists,
// and after the last only the backward one (105).
TEST_F(SourceMap, SourceToDocument)
{
    const struct {
        int source;
        bool prev;
        int doc;
    } cases[] = {
        {11, false, 101}, {11, true, 101}, {21, true, 104},
        {15, true, 102},  {15, false, 103},  // between the runs
        {5, true, -1},    {5, false, 100},   // before the first
        {30, true, 105},  {30, false, -1},   // after the last
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.SourceToDocPos(c.source, c.prev), c.doc) << c.source << " " << c.prev;
}

// Offsets: "Hello" starts at 0, the middle word at 6 and "HELLO" at 12, so the document positions
// are 50, 56 and 62. A search from 51 skips the first word. "LO" with matching case lands at 62 +
// 3 = 65. A start before the section still finds 50.
TEST(Section, FindStringAndCharacters)
{
    Document doc;
    auto s = paratest::Paragraph(doc.List.get(), "Hello h\xC9llo HELLO");
    s->Finish();
    s->FirstPosition = 50;
    const struct {
        int from;
        const char* text;
        bool matchCase;
        int found;
    } cases[] = {
        {0, "hello", false, 50},  {51, "hello", false, 62}, {0, "HELLO", true, 62},
        {0, "h\xE9llo", false, 56}, {0, "h\xE9llo", true, -1}, {0, "xyz", false, -1},
        {40, "Hello", true, 50},  {70, "Hello", false, -1}, {60, "LO", true, 65},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s->FindString(c.from, c.text, c.matchCase), c.found) << c.from << " " << c.text;
    char32_t ch = 0;
    TSectionBase* obj = nullptr;
    // Position 54 is offset 4, the 'o' of "Hello". The positions just before and just past the
    // section both fail.
    ASSERT_TRUE(s->CharAtPosition(54, ch, obj));
    EXPECT_EQ(ch, 'o');
    EXPECT_EQ(obj, s.get());
    EXPECT_FALSE(s->CharAtPosition(49, ch, obj));
    EXPECT_FALSE(s->CharAtPosition(50 + s->Len(), ch, obj));
}

// The leading and trailing blanks are kept as written. 150 pieces of 201 characters would give
// 30150, so the length must end between 20001 and 20201.
TEST(Section, PreformattedKeepsBlanksAndStopsAfterTheLimit)
{
    Document doc;
    TPreFormated pre(doc.List.get(), 0, Font(), TUrlTarget());
    pre.AddTextRun(Token("  a  "), false);
    EXPECT_EQ(html::BuffText(pre), "  a  ");
    // Pieces of at most 201 characters: the piece that takes the line past 20000 is kept
    // whole, everything after it dropped.
    const std::string piece(201, 'x');
    for (int i = 0; i < 150; ++i)
        pre.AddTextRun(Token(piece), false);
    EXPECT_GE(pre.Len(), 20001);
    EXPECT_LE(pre.Len(), 20201);
}

} // namespace
