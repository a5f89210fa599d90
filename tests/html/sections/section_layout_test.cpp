// Paragraph layout: line breaks for a width, heights with images and controls, alignment,
// floats and CLEAR, and the questions about points and positions that follow from it.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "html/document/input_controls.h"
#include "html/document/section_list.h"
#include "paragraph_fixture.h"
#include "html/sections/preformatted.h"
#include "html/utils/sel_text.h"
#include "platform/colors.h"
#include "html/buff_text.h"

using namespace html;
using doctest::Attrs;
using doctest::Document;
using paratest::CharWidth;
using paratest::Font;
using paratest::Layout;
using paratest::LineTexts;
using paratest::Paragraph;
using paratest::Token;
using paratest::W;
using A = AttrSymb;

namespace {

// One line-breaking case: the text, the available width in characters, the expected line texts,
// and the expected reported width in characters.
struct BreakCase {
    const char* name;
    std::string text;
    int widthChars;
    std::vector<std::string> lines;
    int maxWidthChars; // 0: the available width
};

class LineBreaks : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreaks, ForAWidth)
{
    Document doc;
    const BreakCase& c = GetParam();
    auto s = Paragraph(doc.List.get(), c.text);
    int maxWidth = 0;
    // The returned height is checked against one font height per expected line.
    const int height = Layout(*s, W(c.widthChars), maxWidth);
    EXPECT_EQ(LineTexts(*s), c.lines);
    const int lineHeight = paratest::Run(Font()).FontHeight;
    EXPECT_EQ(height, lineHeight * int(c.lines.size()));
    EXPECT_EQ(s->FlowHeight, height);
    EXPECT_EQ(maxWidth, c.maxWidthChars ? W(c.maxWidthChars) : W(c.widthChars));
    // After layout, TextLength must agree with the section's length.
    EXPECT_EQ(s->TextLength, s->Len());
}

// Traces: at 6 characters "aaa bbb" (7) does not fit, so each line ends after its blank, while at
// 7 it fits exactly. Blanks at the edge all stay on that line even past the width. A 10-character
// word in a 4-character width stays whole and sets the reported width to 10. The hard space is
// returned as its two-byte UTF-8 form and offers no break.
INSTANTIATE_TEST_SUITE_P(
    Section, LineBreaks,
    ::testing::Values(
        BreakCase{"AllFits", "aaa bbb", 20, {"aaa bbb"}, 0},
        BreakCase{"AfterTheLastBlank", "aaa bbb ccc ddd", 6, {"aaa ", "bbb ", "ccc ", "ddd"}, 0},
        BreakCase{"WordEndingAtTheEdgeStays", "aaa bbb ccc ddd", 7, {"aaa bbb ", "ccc ddd"}, 0},
        BreakCase{"BlankAtTheEdgeTakesTheBlanksAfterIt", "aaa bbb   ccc", 8, {"aaa bbb   ", "ccc"}, 0},
        BreakCase{"LongWordIsKeptWhole", "abcdefghij klm", 4, {"abcdefghij ", "klm"}, 10},
        BreakCase{"LongWordAfterAShortOne", "ab abcdefgh c", 4, {"ab ", "abcdefgh ", "c"}, 8},
        BreakCase{"HardSpacesDoNotBreak", "aa\xA0" "bb cc", 6, {"aa\xC2\xA0" "bb ", "cc"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Laid out only 5 characters wide, the text still stays on one line and reports its full width.
// The minimum and maximum widths are equal because there is nowhere to break.
TEST(SectionLayout, PreformattedTextIsNeverWrapped)
{
    Document doc;
    TPreFormated pre(doc.List.get(), 0, Font(), TUrlTarget());
    const std::string text = "one two three four five six seven eight nine ten";
    pre.AddTextRun(Token(text), false);
    int maxWidth = 0;
    Layout(pre, W(5), maxWidth);
    EXPECT_EQ(LineTexts(pre), std::vector<std::string>{text});
    EXPECT_EQ(maxWidth, W(int(text.size())));
    int mn = 0, mx = 0;
    pre.MeasureWidths(mn, mx);
    EXPECT_EQ(mx, W(int(text.size())));
    EXPECT_EQ(mn, mx);

    // An empty preformatted section still takes height 10 with this 10-size font, and it reports
    // no width.
    TPreFormated empty(doc.List.get(), 0, Font("Courier New", 10), TUrlTarget());
    EXPECT_EQ(Layout(empty, 100, maxWidth), 10);
    EXPECT_EQ(maxWidth, 0);
}

TEST(SectionLayout, AlignmentPlacesTheLine)
{
    Document doc;
    const int width = W(20);
    const struct {
        int justify;
        int indent;
    } cases[] = {{1, 0}, {2, (width - W(4)) / 2}, {3, width - W(4) - 1}};
    for (const auto& c : cases) {
        // Trailing blanks do not count.
        auto s = Paragraph(doc.List.get(), "abcd  ", c.justify);
        int maxWidth = 0;
        Layout(*s, width, maxWidth);
        ASSERT_EQ(s->Lines.size(), 1u);
        EXPECT_EQ(s->Lines[0].LineIndent, c.indent) << c.justify;
    }
}

// A 40-high image on a line of font height lh. Bottom puts the extra room before the line, less
// the descent. Top puts it all after. Middle splits 40-lh with the smaller half after, so 25 spare
// gives 13 before and 12 after.
TEST(SectionLayout, InlineImagesMakeRoomByAlignment)
{
    Document doc;
    const TFontObj run = paratest::Run(Font());
    const int lh = run.FontHeight, d = run.Descent;
    const struct {
        const char* align;
        int before;
        int after;
    } cases[] = {
        {"bottom", 40 + d - lh, 0},
        {"top", 0, 40 - lh},
        {"middle", (40 - lh) - (40 - lh) / 2, (40 - lh) / 2},
    };
    for (const auto& c : cases) {
        TSection s(doc.List.get(), 0, Font(), TUrlTarget(), 1);
        s.AddTextRun(Token("ab "), false);
        // The image takes source position 3, right after "ab ".
        s.AddImage(Attrs({{A::Width, "30"}, {A::Height, "40"}, {A::Align, c.align}}), 3, false);
        int maxWidth = 0;
        const int height = Layout(s, 400, maxWidth);
        ASSERT_EQ(s.Lines.size(), 1u);
        EXPECT_EQ(s.Lines[0].LineHt, lh);
        EXPECT_EQ(s.Lines[0].SpaceBefore, c.before) << c.align;
        EXPECT_EQ(s.Lines[0].SpaceAfter, c.after) << c.align;
        EXPECT_EQ(height, c.before + lh + c.after);
        // The image counts as one position, so positions 0..4 measure three characters plus its 30
        // pixels.
        EXPECT_EQ(s.FindTextWidth(0, 4, false), W(3) + 30);
    }
}

TEST(SectionLayout, ALineEndsBeforeAnImageThatDoesNotFit)
{
    Document doc;
    TSection s(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    s.AddTextRun(Token("abcd"), false);
    s.AddImage(Attrs({{A::Width, "50"}, {A::Height, "10"}}), 4, false);
    s.AddTextRun(Token("ef"), false);
    int maxWidth = 0;
    Layout(s, W(4) + 40, maxWidth);
    // After "abcd" only 40 pixels remain, too few for the 50-wide image. The line therefore ends
    // with no blank, and the image opens the second line.
    EXPECT_EQ(LineTexts(s), (std::vector<std::string>{"abcd", "\x04" "ef"}));
}

TEST(SectionLayout, ControlsRaiseTheLine)
{
    Document doc;
    TSection s(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    ThtmlForm* form = nullptr;
    s.AddTextRun(Token("ab "), false);
    TFormControlObj* ctrl = s.AddFormControl(TextAreaSy, form, Attrs({{A::Rows, "3"}}), 3, false);
    // Sizes the control before layout so that its height is known.
    ctrl->SetHeightWidth();
    int maxWidth = 0;
    Layout(s, 2000, maxWidth);
    ASSERT_EQ(s.Lines.size(), 1u);
    // The line is raised just enough for the control: the space before it is the control's height
    // less the text line height.
    EXPECT_EQ(s.Lines[0].SpaceBefore, ctrl->Height() - s.Lines[0].LineHt);
    EXPECT_EQ(s.FindTextWidth(0, 4, false), W(3) + ctrl->Width());
}

TEST(SectionLayout, FloatsNarrowTheLinesBesideThem)
{
    Document doc;
    TSection s(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    s.AddImage(Attrs({{A::Width, "50"}, {A::Height, "30"}, {A::Align, "left"}}), 0, false);
    s.AddTextRun(Token(" aaaa bbbb cccc dddd eeee ffff"), false);
    int maxWidth = 0;
    // The 50-wide float, its 5-pixel margin and room for ten characters.
    const int width = 50 + 5 + W(10);
    const int height = Layout(s, width, maxWidth);
    ASSERT_GE(s.Lines.size(), 2u);
    // Beside the float (50 wide and a 5-pixel margin) ten characters fit; below it, fifteen.
    EXPECT_EQ(s.Lines[0].LineIndent, 55);
    EXPECT_EQ(html::BuffText(s.Buff.substr(std::size_t(s.Lines[0].Start), std::size_t(s.Lines[0].Ln))), "\x04" "aaaa bbbb ");
    int row = 0;
    for (const LineRec& l : s.Lines) {
        const std::string text = html::BuffText(s.Buff.substr(std::size_t(l.Start), std::size_t(l.Ln)));
        // row sums the line heights. Lines that start within the float's 30 pixels are indented
        // past it, and later lines return to the margin.
        if (row < 30)
            EXPECT_EQ(l.LineIndent, 55) << text;
        else
            EXPECT_EQ(l.LineIndent, 0) << text;
        row += l.Height();
    }
    EXPECT_EQ(s.Images.Items(0)->Indent, 0);
    EXPECT_GE(s.PaintHeight, 30);
    EXPECT_EQ(s.FlowHeight, height);

    // A following section with CLEAR starts below the float.
    IndentManager im;
    im.Reset(0, width);
    int curs = 0;
    TSection first(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    first.AddImage(Attrs({{A::Width, "50"}, {A::Height, "80"}, {A::Align, "left"}}), 0, false);
    first.AddTextRun(Token("x"), false);
    const int h1 = first.LayoutContent(0, im, maxWidth, curs);
    TSection cleared(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    // CLEAR left adds an empty first line whose height carries the section down to the float's
    // bottom at 80.
    cleared.ApplyBreakAttributes(Attrs({{A::Clear, "left"}}));
    cleared.AddTextRun(Token("below"), false);
    cleared.LayoutContent(h1, im, maxWidth, curs);
    ASSERT_EQ(cleared.Lines.size(), 2u);
    EXPECT_EQ(cleared.Lines[0].Ln, 0);
    EXPECT_EQ(h1 + cleared.Lines[0].Height(), 80);
    EXPECT_EQ(cleared.Lines[1].LineIndent, 0);
    // The first section holds the image and "x" (2 positions), and "below" adds 5. The cleared
    // section therefore starts at position 2.
    EXPECT_EQ(curs, 2 + 5);
    EXPECT_EQ(cleared.FirstPosition, 2);
}

// With the viewer's BreakLongWords, a word wider than the line breaks between characters;
// lines still end at blanks where they can.
class LongWordBreaks : public ::testing::TestWithParam<BreakCase> {};

// Same table shape as LineBreaks, but with BreakLongWords set on the viewer.
TEST_P(LongWordBreaks, ForAWidth)
{
    Document doc;
    doc.List->BreakLongWords = true;
    const BreakCase& c = GetParam();
    auto s = Paragraph(doc.List.get(), c.text);
    int maxWidth = 0;
    Layout(*s, W(c.widthChars), maxWidth);
    EXPECT_EQ(LineTexts(*s), c.lines);
    EXPECT_EQ(maxWidth, c.maxWidthChars ? W(c.maxWidthChars) : W(c.widthChars));
    EXPECT_EQ(s->TextLength, s->Len());
}

// With breaking, a 10-letter word at width 4 splits into 4, 4 and 2. At width 0 each line still
// takes one character, giving a reported width of 1. 1000 letters at width 100 give ten full
// lines.
INSTANTIATE_TEST_SUITE_P(
    Section, LongWordBreaks,
    ::testing::Values(
        BreakCase{"ShortWordsBreakAtBlanks", "aaa bbb ccc ddd", 6, {"aaa ", "bbb ", "ccc ", "ddd"}, 0},
        BreakCase{"LongWordBreaksBetweenCharacters", "abcdefghij klm", 4, {"abcd", "efgh", "ij ", "klm"}, 0},
        BreakCase{"LongWordAfterAShortOne", "ab abcdefgh c", 4, {"ab ", "abcd", "efgh ", "c"}, 0},
        BreakCase{"OneCharacterALineAtTheLeast", "abc", 0, {"a", "b", "c"}, 1},
        BreakCase{"AFloodOfOneLetter", std::string(1000, 'x'), 100, std::vector<std::string>(10, std::string(100, 'x')), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Without breaking, the minimum width is the longest word, "abcdefghijklmnop" with 16 characters.
// With breaking it is a single character. Either way the maximum is all 24 characters on one line,
// and level 1 adds ListIndent to both.
TEST(SectionLayout, ALongWordThatMayBreakNeedsOnlyItsWidestCharacter)
{
    for (const bool breaks : {false, true}) {
        Document doc;
        doc.List->BreakLongWords = breaks;
        TSection s(doc.List.get(), 1, Font(), TUrlTarget(), 1);
        s.AddTextRun(Token("ab abcdefghijklmnop abc "), false);
        int mn = 0, mx = 0;
        s.MeasureWidths(mn, mx);
        EXPECT_EQ(mn, (breaks ? W(1) : W(16)) + ListIndent);
        EXPECT_EQ(mx, W(24) + ListIndent);
    }
}

// Minimum: the 6-character word "abcdef" plus 25 for the 20-wide left float. Maximum: the float,
// all 14 characters and the percentage image's drawn width with HSpace on both sides. The
// percentage image adds nothing to the minimum.
TEST(SectionLayout, MinimumAndMaximumWidths)
{
    Document doc;
    TSection s(doc.List.get(), 1, Font(), TUrlTarget(), 1);
    s.AddTextRun(Token("ab abcdef abc "), false);
    s.AddImage(Attrs({{A::Width, "20"}, {A::Height, "5"}, {A::Align, "left"}}), 20, false);
    s.AddImage(Attrs({{A::Width, "60%"}, {A::Height, "5"}}), 21, false);
    int mn = 0, mx = 0;
    s.MeasureWidths(mn, mx);
    EXPECT_EQ(mn, W(6) + 25 + ListIndent);
    EXPECT_EQ(mx, 25 + W(14) + s.Images.Items(1)->DrawnWidth + 2 * s.Images.Items(1)->HSpace + ListIndent);
}

// Builds "see ", then the link "here now" at source 4, then " end of it" at source 12. The whole
// document is laid out 10 characters wide.
class PointQuestions : public ::testing::Test {
protected:
    PointQuestions()
    {
        auto para = std::make_unique<TSection>(doc.List.get(), 0, Font(), TUrlTarget(), 1);
        para->AddTextRun(Token("see "), false);
        TUrlTarget link;
        link.Assign("http://x/", "");
        para->HRef(true, Font(), link);
        para->AddTextRun(Token("here now", 4), false);
        para->HRef(false, Font(), TUrlTarget());
        para->AddTextRun(Token(" end of it", 12), false);
        s = para.get();
        doc.List->Add(std::move(para));
        int maxWidth = 0, curs = 0;
        doc.List->LayoutDocument(0, W(10), maxWidth, curs);
    }
    Document doc;
    TSection* s = nullptr;
};

TEST_F(PointQuestions, LinesAndLinks)
{
    const int cw = CharWidth();
    // Lines start at positions 0, 9 and 20, and each keeps its trailing blank.
    ASSERT_EQ(LineTexts(*s), (std::vector<std::string>{"see here ", "now end of ", "it"}));
    const int lh = s->Lines[0].Height();
    TUrlTarget url;
    TFormControlObj* ctrl = nullptr;
    std::string title;
    // W(5) on the first line falls inside "here". The link's run is font item 1, and the viewer
    // records it as the link under the mouse.
    EXPECT_TRUE(s->UrlAtPoint(W(5), 2, url, ctrl, title));
    EXPECT_EQ(url.Url, "http://x/");
    EXPECT_EQ(doc.List->LinkUnderMouse, s->Fonts.Items(1));
    url.Clear();
    EXPECT_TRUE(s->UrlAtPoint(cw, lh + 2, url, ctrl, title));
    // One character in on line one is inside "see", and W(5) on line two is inside "end", so
    // neither is a link. Below the last line there is no link either.
    EXPECT_FALSE(s->UrlAtPoint(cw, 2, url, ctrl, title));
    EXPECT_FALSE(s->UrlAtPoint(W(5), lh + 2, url, ctrl, title));
    EXPECT_FALSE(s->UrlAtPoint(cw, 3 * lh + 2, url, ctrl, title));
}

TEST_F(PointQuestions, CursorAndPositionAgree)
{
    const int cw = CharWidth();
    const int lh = s->Lines[0].Height();
    // Halfway through a character decides between before and after it. cw+1 on line two gives line
    // start 9 plus 1, which is 10. W(9) on line three is past "it" (20..21), so it gives 22, the
    // section end, with inText false.
    const struct {
        int x, y;
        int index;
        bool inText;
    } cases[] = {
        {W(2) + cw / 4, 1, 2, true},        // left half of the third character
        {W(2) + cw * 3 / 4, 1, 3, true},  // right half: after it
        {cw + 1, lh + 1, 10, true},           // second line
        {W(9), 2 * lh + 1, 22, false},      // beyond the last line's text
    };
    for (const auto& c : cases) {
        int yPos = -1, xPos = -1;
        bool inText = !c.inText;
        EXPECT_EQ(s->CursorAtPoint(c.x, c.y, yPos, xPos, inText), c.index) << c.x << "," << c.y;
        EXPECT_EQ(inText, c.inText) << c.x << "," << c.y;
        // yPos is the top of the line containing y.
        EXPECT_EQ(yPos, c.y / lh * lh);
        // The end position Len has no point, so only positions inside the text are mapped back.
        if (c.index < s->Len()) {
            int px = -1, py = -1;
            ASSERT_TRUE(s->PositionToPoint(c.index, px, py));
            EXPECT_EQ(px, xPos);
            EXPECT_EQ(py, yPos);
        }
    }
    int yPos = 0, xPos = 0;
    bool inText = true;
    // A point below every line yields -1.
    EXPECT_EQ(s->CursorAtPoint(0, 3 * lh, yPos, xPos, inText), -1);
    int px = 0, py = 0;
    EXPECT_FALSE(s->PositionToPoint(s->Len(), px, py));
    EXPECT_FALSE(s->PositionToPoint(-1, px, py));
}

TEST_F(PointQuestions, SelectionTextEndsLinesItReaches)
{
    // Positions 4..13 span "here " and "now ". Each line end the selection reaches adds CRLF,
    // including after the last line when the whole text is taken.
    doc.List->SelectionStart = 4;
    doc.List->SelectionEnd = 13;
    EXPECT_EQ(doc.List->GetSelText(), "here \r\nnow ");
    doc.List->SelectionStart = 0;
    doc.List->SelectionEnd = s->Len();
    EXPECT_EQ(doc.List->GetSelText(), "see here \r\nnow end of \r\nit\r\n");
}

// Each list level adds three spaces, so level 2 gives six. Justification adds none, and a
// selection starting mid-line gets no indentation.
TEST(SectionLayout, CopyingAnIndentedListLineStartsWithThreeSpacesPerStep)
{
    // The list level counts, not where a centred or right-aligned line begins.
    struct Case {
        int level, justify;
        const char* copied;
    } cases[] = {{2, 1, "      deep\r\n"}, {0, 1, "deep\r\n"}, {0, 2, "deep\r\n"}, {0, 3, "deep\r\n"},
                 {1, 3, "   deep\r\n"}};
    for (const Case& c : cases) {
        Document doc;
        auto item = std::make_unique<TSection>(doc.List.get(), c.level, Font(), TUrlTarget(), c.justify);
        item->AddTextRun(Token("deep"), false);
        doc.List->Add(std::move(item));
        int maxWidth = 0, curs = 0;
        doc.List->LayoutDocument(0, 400, maxWidth, curs);
        doc.List->SelectionStart = 0;
        doc.List->SelectionEnd = 4;
        EXPECT_EQ(doc.List->GetSelText(), c.copied) << c.level << " " << c.justify;
        doc.List->SelectionStart = 1;
        EXPECT_EQ(doc.List->GetSelText(), "eep\r\n");
    }
}

TEST(SectionLayout, ImagesUnderAPoint)
{
    Document doc;
    auto para = std::make_unique<TSection>(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    TUrlTarget link;
    link.Assign("map.cgi", "");
    para->HRef(true, Font(), link);
    // An IsMap image inside a link: a hit at offset 7,4 within it appends "?7,4" to the URL.
    para->AddImage(Attrs({{A::Width, "30"}, {A::Height, "20"}, {A::IsMap, ""}, {A::Border, "0"}}), 0, false);
    para->HRef(false, Font(), TUrlTarget());
    ThtmlForm* form = nullptr;
    TFormControlObj* input = para->AddFormControl(InputSy, form, Attrs({{A::Type, "image"}, {A::Width, "10"}, {A::Height, "10"}}), 1, false);
    TSection* s = para.get();
    doc.List->Add(std::move(para));
    int maxWidth = 0, curs = 0;
    doc.List->LayoutDocument(0, 400, maxWidth, curs);
    // The document is drawn before the questions, and the checks then read the images' DrawX and
    // DrawY.
    QImage canvas(400, 100, QImage::Format_RGB32);
    {
        QPainter p(&canvas);
        doc.List->Draw(p, QRect(0, 0, 400, 100), 6000, 0, 0);
    }
    const TImageObj* map = s->Images.Items(0);
    TUrlTarget url;
    TFormControlObj* ctrl = nullptr;
    std::string title;
    ASSERT_TRUE(s->UrlAtPoint(map->DrawX + 7, map->DrawY + 4, url, ctrl, title));
    EXPECT_EQ(url.Url, "map.cgi?7,4");
    EXPECT_EQ(doc.List->ImageUnderMouse, map);
    const TImageObj* button = s->Images.Items(1);
    // The image-type input is the second image. A hit on it reports the control.
    ASSERT_TRUE(s->UrlAtPoint(button->DrawX + 1, button->DrawY + 1, url, ctrl, title));
    EXPECT_EQ(ctrl, input);
    ViewerObject* obj = nullptr;
    int ix = 0, iy = 0;
    // The offset returned is relative to the image's corner.
    ASSERT_TRUE(s->ObjectAtPoint(map->DrawX + 3, map->DrawY + 2, obj, ix, iy));
    EXPECT_EQ(obj, map);
    EXPECT_EQ(ix, 3);
    EXPECT_EQ(iy, 2);
    EXPECT_FALSE(s->ObjectAtPoint(300, 5, obj, ix, iy));
}

} // namespace

namespace {

TEST(SectionLayout, AFloatLaterInTheLineIsPlacedBelowIt)
{
    Document doc;
    TSection s(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    s.AddTextRun(Token("aaaa "), false);
    // A 40x50 right float with no HSpace, placed after "aaaa " within the text.
    s.AddImage(Attrs({{A::Width, "40"}, {A::Height, "50"}, {A::Align, "right"}, {A::HSpace, "0"}}), 5, false);
    s.AddTextRun(Token("bbbb cccc", 6), false);
    int maxWidth = 0;
    const int width = W(11);
    IndentManager im;
    im.Reset(0, width);
    int curs = 0;
    const int height = s.LayoutContent(0, im, maxWidth, curs);
    ASSERT_EQ(s.Lines.size(), 2u);
    const int lh = s.Lines[0].Height();
    // The float goes below the first line, at the right edge, and the second line beside it
    // is narrower.
    const TImageObj* img = s.Images.Items(0);
    EXPECT_EQ(img->Indent, width - 40);
    // At y lh the right edge is pulled in by the float. Past lh+50 it returns to the full width.
    EXPECT_EQ(im.RightIndent(lh), width - 40);
    EXPECT_EQ(im.RightIndent(lh + 50), width);
    EXPECT_EQ(s.Lines[0].LineImgHt, lh + 50);
    EXPECT_EQ(s.Lines[1].LineImgHt, lh);
    EXPECT_EQ(height, 2 * lh);
    // The flow height counts only the two text lines, while the painted height reaches the float's
    // bottom.
    EXPECT_EQ(s.PaintHeight, lh + 50);
    EXPECT_EQ(LineTexts(s), (std::vector<std::string>{"aaaa \x04" "bbbb ", "cccc"}));
}

TEST(SectionLayout, NoBreakPlaceholdersAreNoBreakPoints)
{
    Document doc;
    TSection s(doc.List.get(), 0, Font(), TUrlTarget(), 1);
    s.AddTextRun(Token("aa bb"), false);
    // The last argument marks the image as a no-break placeholder. No line may end at it, so "bb",
    // the image and "cc" stay together.
    s.AddImage(Attrs({{A::Width, "4"}, {A::Height, "4"}}), 5, true);
    s.AddTextRun(Token("cc"), false);
    int maxWidth = 0;
    Layout(s, W(6), maxWidth);
    EXPECT_EQ(LineTexts(s), (std::vector<std::string>{"aa ", "bb\x07" "cc"}));
}

TEST(SectionLayout, NewDocumentFontsChangeTheLineHeights)
{
    Document doc;
    auto para = Paragraph(doc.List.get(), "some text here");
    TSection* s = para.get();
    doc.List->Add(std::move(para));
    int maxWidth = 0, curs = 0;
    doc.List->LayoutDocument(0, 400, maxWidth, curs);
    const int before = s->FlowHeight;
    // SetFonts changes the default fonts to size 24. Relaying out must grow the height by more
    // than 8 and give the section the new font.
    doc.List->SetFonts("Arial", "Courier New", 24, platform::clBlack, platform::clBlue, platform::clPurple,
                       platform::clRed, platform::clWhite, false);
    curs = 0;
    doc.List->LayoutDocument(0, 400, maxWidth, curs);
    EXPECT_GT(s->FlowHeight, before + 8);
    EXPECT_EQ(s->Fonts.Items(0)->TheFont().Name(), "Arial");
    EXPECT_EQ(s->SectionFont.Size(), 24);
}

TEST(SectionLayout, ACellFinishesAParagraphAsItIsAdded)
{
    Document doc;
    auto para = Paragraph(doc.List.get(), "abc");
    // Before being added, XP holds one entry per character. Adding the paragraph finishes it,
    // emptying XP and building one SIndexList entry.
    EXPECT_FALSE(para->Finished());
    EXPECT_EQ(para->XP.size(), 3u);
    TSection* s = para.get();
    doc.List->Add(std::move(para));
    EXPECT_TRUE(s->Finished());
    EXPECT_TRUE(s->XP.empty());
    ASSERT_EQ(s->SIndexList.size(), 1u);
    int maxWidth = 0, curs = 0;
    doc.List->LayoutDocument(0, 400, maxWidth, curs);
    EXPECT_EQ(doc.List->FindDocPos(1, false), 1);
}

} // namespace
