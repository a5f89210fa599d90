// A small document of paragraphs, list items, a rule, preformatted text, a selection and
// controls, laid out and drawn to an image (saved for a look when QUORVALE_FORM_PNG_DIR is set).

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QComboBox>
#include <QWidget>

#include "html/document/section_list.h"
#include "paragraph_fixture.h"
#include "html/sections/block_sections.h"
#include "html/sections/list_controls.h"
#include "html/sections/list_items.h"
#include "html/sections/preformatted.h"
#include "platform/colors.h"
#include "support/form_png.h"
#include "html/buff_text.h"

using namespace html;
using doctest::Attrs;
using doctest::Document;
using paratest::Font;
using paratest::Token;
using A = AttrSymb;

namespace {

// Masks off the alpha byte so every comparison uses plain 0xRRGGBB values. A Format_RGB32 image
// reports alpha as 0xFF, so without the mask white would read 0xFFFFFFFF and match nothing.
QRgb rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// Scans the rectangle inclusively, row by row, and stops at the first exact colour match. A
// rectangle whose bottom lies above its top never enters the loop and yields false.
bool anyPixel(const QImage& img, const QRect& r, QRgb colour)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (rgb(img, x, y) == colour)
                return true;
    return false;
}

// Any pixel that is not pure white counts as ink, so antialiased grey glyph edges count as well.
// The check relies on draw() filling the canvas white first.
bool anyInk(const QImage& img, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (rgb(img, x, y) != 0xFFFFFF)
                return true;
    return false;
}

// Builds and lays out the document once per test, in the constructor. Each test then draws it as
// often as it needs. The raw pointers kept here do not own anything: ownership moves into
// doc.List, and the pointers stay valid as long as doc lives.
class Rendered : public ::testing::Test {
protected:
    Rendered()
    {
        doc.List->SetBackground(platform::clWhite);
        doc.List->DefaultColour = platform::clBlack;
        // One body font serves every section. Script runs, links and list items all derive from
        // it, which is why the script sizes can be checked against 12.
        const TMyFont body = Font("Times New Roman", 12);
        auto p1 = std::make_unique<TSection>(doc.List.get(), 0, body, TUrlTarget(), 1);
        p1->AddTextRun(Token("The quick brown fox jumps over the lazy dog, and then "), false);
        TUrlTarget link;
        link.Assign("http://example/", "");
        TMyFont linkFont = body;
        linkFont.SetColor(platform::clBlue);
        linkFont.SetStyle(fsUnderline);
        // Opening the link switches the run font to the blue underlined copy. Closing it with
        // HRef(false, body, ...) restores the body font. The blue-pixel check on the first
        // paragraph depends on this pair.
        p1->HRef(true, linkFont, link);
        p1->AddTextRun(Token("follows a link", 100), false);
        p1->HRef(false, body, TUrlTarget());
        p1->AddTextRun(Token(" to the end. E=mc", 200), false);
        // The third argument 2 marks the run that follows as superscript, and 1 marks the later
        // one as subscript. ScriptsAreSmallerAndShifted finds the two runs by exactly these
        // SScript values.
        p1->ChangeFont(body, 0, 2);
        p1->AddTextRun(Token("2", 300), false);
        // Returning to the plain body font right after each one-character run keeps the raise or
        // drop to the single "2".
        p1->ChangeFont(body);
        p1->AddTextRun(Token(" and H", 301), false);
        p1->ChangeFont(body, 0, 1);
        p1->AddTextRun(Token("2", 400), false);
        p1->ChangeFont(body);
        p1->AddTextRun(Token("O.", 401), false);
        // The pointer is taken before the move, because p1 is empty once std::move hands the
        // section to Add.
        para = p1.get();
        doc.List->Add(std::move(p1));
        doc.List->Add(std::make_unique<TParagraphSpace>(doc.List.get()));
        for (int i = 1; i <= 2; ++i) {
            auto li = std::make_unique<TUListItem>(doc.List.get(), TUrlTarget(), body, 1);
            li->AddTextRun(Token("Bulleted item " + std::to_string(i), 500 + 20 * i), false);
            // The bullet items are recorded so the red disc beside each one can be looked up
            // through its first line.
            bullets.push_back(li.get());
            doc.List->Add(std::move(li));
        }
        for (int i = 1; i <= 2; ++i) {
            // Each item is passed i + 2, so the two items get 3 and 4, with the style letter 'I'.
            auto li = std::make_unique<TOListItem>(doc.List.get(), TUrlTarget(), body, 'I', i + 2, 2);
            li->AddTextRun(Token("Numbered item", 600 + 20 * i), false);
            doc.List->Add(std::move(li));
        }
        doc.List->Add(std::make_unique<THorzLine>(doc.List.get(), Attrs({{A::Width, "80%"}})));
        auto pre = std::make_unique<TPreFormated>(doc.List.get(), 0, Font(), TUrlTarget());
        // The line is long enough that, unwrapped, it overruns the 400-pixel layout width. The
        // tests rely on this through maxWidth > 400 and ink in the last columns.
        pre->AddTextRun(Token("int  main()  {  return 0;  }  // never wrapped, however long the line runs on", 700), false);
        preformatted = pre.get();
        doc.List->Add(std::move(pre));
        // This section is built with 2 where the first paragraph used 1. TheDocumentLooksRight
        // expects its control to sit right of x 40 as a result.
        auto form = std::make_unique<TSection>(doc.List.get(), 0, body, TUrlTarget(), 2);
        form->AddTextRun(Token("Name: ", 800), false);
        ThtmlForm* f = nullptr;
        // The returned control object is kept so the tests can inspect its Placed flag and its
        // widget.
        control = form->AddFormControl(InputSy, f, Attrs({{A::Type, "text"}, {A::Value, "me"}, {A::Size, "10"}}), 806, false);
        form->AddTextRun(Token(" centred", 810), false);
        doc.List->Add(std::move(form));
        int curs = 0;
        // Lays everything out from Y 0 across 400 pixels and returns the total height. maxWidth
        // receives the widest content, and curs comes back advanced past the laid-out text.
        height = doc.List->LayoutDocument(0, 400, maxWidth, curs);
        textLength = curs;
    }

    QImage draw()
    {
        // The height is clamped to at least 10 so an empty layout still gives a usable image. The
        // width stays 400, so the preformatted overflow is cut at column 399.
        QImage canvas(400, std::max(height, 10), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        // The last two arguments are the X and Y origin, as in the sections' Draw(Canvas, rect,
        // int, X, Y). The whole document is drawn at 0, 0.
        doc.List->Draw(p, QRect(0, 0, 400, canvas.height()), 6000, 0, 0);
        return canvas;
    }

    void save(const QImage& img, const char* name)
    {
        testsupport::savePng(img, name);
    }

    // Owns the section list and the paint panel that all the sections and control widgets belong
    // to.
    Document doc;
    TSection* para = nullptr;
    TPreFormated* preformatted = nullptr;
    std::vector<TSection*> bullets;
    TFormControlObj* control = nullptr;
    // Set by LayoutDocument. It exceeds 400 when the preformatted line overruns the layout width.
    int maxWidth = 0;
    int height = 0;
    int textLength = 0;
};

TEST_F(Rendered, TheDocumentLooksRight)
{
    QImage img = draw();
    {
        // The controls are widgets of the paint panel: drawn over the document for the look.
        QImage withControls = img;
        // The widgets are rendered only onto a copy, so every pixel assertion below sees the
        // document drawing without the controls over it.
        doc.Panel->render(&withControls, QPoint(), QRegion(), QWidget::DrawChildren);
        save(withControls, "paragraphs.png");
    }
    // More than one line shows the paragraph wrapped within 400 pixels.
    EXPECT_GT(para->Lines.size(), 1u);
    // The first line has ink where its text is, nothing right of the width.
    const LineRec& first = para->Lines[0];
    EXPECT_TRUE(anyInk(img, QRect(0, 0, 40, first.Height())));
    // The link is drawn in blue.
    EXPECT_TRUE(anyPixel(img, QRect(0, 0, 400, para->FlowHeight), 0x0000FF));
    // Bullets: red discs 8 pixels left of the item text at the middle of its first line.
    for (TSection* li : bullets) {
        const LineRec& l = li->Lines[0];
        // cy is the vertical middle of the item's first line: its drawn top, plus the space before
        // the line, plus half the line height.
        const int cy = li->DrawY + l.SpaceBefore + l.LineHt / 2;
        // BuffText prints the item's text when this fails, so a failure shows which item lacks its
        // disc.
        EXPECT_EQ(rgb(img, l.DrawXX - 8, cy), 0xFF0000u) << html::BuffText(*li);
        // Both items are built at level 1 and start one ListIndent in.
        EXPECT_EQ(l.LineIndent, ListIndent);
    }
    // The preformatted line runs past the right edge: ink up to the last column.
    EXPECT_GT(maxWidth, 400);
    // Covers columns 380 to 399, the last 20 before the canvas edge, across the preformatted
    // block's height.
    EXPECT_TRUE(anyInk(img, QRect(380, preformatted->DrawY, 20, preformatted->FlowHeight)));
    // The control is placed on the paint panel, in its centred line.
    EXPECT_TRUE(control->Placed);
    // A left-placed control would start right after "Name: ". Being right of 40 shows the line was
    // centred.
    EXPECT_GT(control->TheControl()->x(), 40);
    EXPECT_TRUE(control->TheControl()->isVisibleTo(doc.Panel.get()));
}

TEST_F(Rendered, SelectedTextIsDrawnInverted)
{
    // In "The quick", characters 0 to 3 are "The ". Characters 4 to 8 are "quick", and the end
    // index 9 is exclusive.
    doc.List->SelectionStart = 4;  // "quick"
    doc.List->SelectionEnd = 9;
    const QImage img = draw();
    save(img, "paragraphs-selected.png");
    int x = 0, y = 0;
    // Gives the top-left point of character position 4 in canvas coordinates. The selection box is
    // built from this point.
    ASSERT_TRUE(para->PositionToPoint(4, x, y));
    int x2 = 0, y2 = 0;
    ASSERT_TRUE(para->PositionToPoint(9, x2, y2));
    // The run's colour fills the selected cells; the unselected word before stays white.
    const QRect box(x + 1, y + 1, x2 - x - 2, para->Lines[0].LineHt - 2);
    int dark = 0;
    for (int py = box.top(); py <= box.bottom(); ++py)
        for (int px = box.left(); px <= box.right(); ++px)
            if (rgb(img, px, py) == 0)
                ++dark;
    // More than half the cells pure black shows the selection was filled with the run's black text
    // colour, not merely outlined.
    EXPECT_GT(dark, box.width() * box.height() / 2);
    // This 6 by 5 area lies 8 to 3 pixels left of the selection start, on the unselected text. It
    // must hold no pure black fill.
    EXPECT_FALSE(anyPixel(img, QRect(x - 8, y + 1, 6, 5), 0));
    // The top-left corner staying white shows the selection fill did not spread over the
    // background.
    EXPECT_EQ(rgb(img, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(doc.List->GetSelText(), "quick");
}

TEST_F(Rendered, ScriptsAreSmallerAndShifted)
{
    // The superscript and subscript runs are drawn at 3/4 size.
    int supRun = -1, subRun = -1;
    // If several runs share a script value, the last one wins. This paragraph has exactly one of
    // each.
    for (int i = 0; i < para->Fonts.Count(); ++i) {
        if (para->Fonts.Items(i)->SScript == 2)
            supRun = i;
        if (para->Fonts.Items(i)->SScript == 1)
            subRun = i;
    }
    ASSERT_GE(supRun, 0);
    ASSERT_GE(subRun, 0);
    // The body font is 12, and 12 × 3/4 gives the expected 9.
    EXPECT_EQ(para->Fonts.Items(supRun)->TheFont().Size(), 9);
    EXPECT_EQ(para->Fonts.Items(subRun)->TheFont().Size(), 9);
    const QImage img = draw();
    int xs = 0, ys = 0, xb = 0, yb = 0;
    ASSERT_TRUE(para->PositionToPoint(para->Fonts.Items(supRun)->Pos, xs, ys));
    ASSERT_TRUE(para->PositionToPoint(para->Fonts.Items(subRun)->Pos, xb, yb));
    // Walks down at most 30 rows from a run's top, over a strip 5 columns wide. It returns how far
    // below the top the first non-white row lies, or -1 if none is found within the strip or the
    // image.
    auto inkTop = [&](int x0, int top) {
        for (int y = top; y < top + 30 && y < img.height(); ++y)
            for (int x = x0; x < x0 + 5; ++x)
                if (rgb(img, x, y) != 0xFFFFFF)
                    return y - top;
        return -1;
    };
    const int supTop = inkTop(xs, ys);
    const int subTop = inkTop(xb, yb);
    ASSERT_GE(supTop, 0);
    ASSERT_GE(subTop, 0);
    // The superscript's ink must start more than 3 rows nearer its run's top than the subscript's
    // does.
    EXPECT_LT(supTop + 3, subTop);
}

TEST_F(Rendered, ADummyCaretMarksTheCollapsedSelection)
{
    doc.List->ShowDummyCaret = true;
    // Equal start and end make the selection collapsed, so only the dummy caret can mark position
    // 10.
    doc.List->SelectionStart = 10;
    doc.List->SelectionEnd = 10;
    const QImage img = draw();
    int x = 0, y = 0;
    ASSERT_TRUE(para->PositionToPoint(10, x, y));
    int black = 0;
    for (int py = y; py < y + para->Lines[0].Height(); ++py)
        if (rgb(img, x, py) == 0)
            ++black;
    // The caret column must be black for nearly the whole line height. This allows two rows of
    // slack at its ends.
    EXPECT_GE(black, para->Lines[0].LineHt - 2);
}

} // namespace

namespace {

TEST(RenderedFloats, TextFlowsBesideAPictureAndControlsSitInTheirLines)
{
    Document doc;
    doc.List->SetBackground(platform::clWhite);
    doc.List->DefaultColour = platform::clBlack;
    // The encoded 60 × 40 picture is registered under "pic.bmp" by pointer. The QByteArray must
    // therefore outlive the layout and drawing below, which it does as a local of this test.
    const QByteArray picture = doctest::Encoded(doctest::TwoColourImage(60, 40));
    doc.Streams["pic.bmp"] = &picture;
    const TMyFont body = Font("Arial", 11);

    auto p1 = std::make_unique<TSection>(doc.List.get(), 0, body, TUrlTarget(), 1);
    // Aligned left, the image floats, and the text after it is indented beside it until its
    // bottom.
    p1->AddImage(Attrs({{A::Src, "pic.bmp"}, {A::Align, "left"}}), 0, false);
    p1->AddTextRun(Token(" Text flows beside the picture on its right until the picture ends, and then it "
                         "runs under it across the whole width of the page, line after line, for as long as "
                         "there is text to show. A second sentence makes the paragraph long enough to pass the "
                         "bottom of the picture, so its last lines start at the left edge again.", 1), false);
    TSection* flowing = p1.get();
    doc.List->Add(std::move(p1));
    // Built with 3; the check below expects this line to end one pixel short of the 520 edge.
    auto right = std::make_unique<TSection>(doc.List.get(), 0, body, TUrlTarget(), 3);
    right->AddTextRun(Token("right aligned"), false);
    TSection* rightAligned = right.get();
    doc.List->Add(std::move(right));
    // The term is given 0 and the definition 1. The definition is the one described as indented
    // one step.
    auto dt = std::make_unique<TDListItem>(doc.List.get(), TUrlTarget(), body, 0);
    dt->AddTextRun(Token("Term"), false);
    doc.List->Add(std::move(dt));
    auto dd = std::make_unique<TDListItem>(doc.List.get(), TUrlTarget(), body, 1);
    dd->AddTextRun(Token("Its definition, indented one step."), false);
    doc.List->Add(std::move(dd));
    auto form = std::make_unique<TSection>(doc.List.get(), 0, body, TUrlTarget(), 1);
    ThtmlForm* f = nullptr;
    form->AddTextRun(Token("Pick "), false);
    TFormControlObj* combo = form->AddFormControl(SelectSy, f, Attrs({{A::Name, "c"}}), 5, false);
    // The first option is added with the last argument true, and 317 expects it to be the combo
    // box's current text.
    AddSelectOption(combo, "Second choice", "", true);
    AddSelectOption(combo, "First", "", false);
    form->AddTextRun(Token(" or "), false);
    // A select with size 3 and four options. It must still fit inside the single line of the form
    // section.
    TFormControlObj* box = form->AddFormControl(SelectSy, f, Attrs({{A::Name, "l"}, {A::Size, "3"}}), 7, false);
    for (const char* o : {"red", "green", "blue", "cyan"})
        AddSelectOption(box, o, "", false);
    form->AddTextRun(Token(" and "), false);
    auto* area = dynamic_cast<TTextAreaFormControlObj*>(
        form->AddFormControl(TextAreaSy, f, Attrs({{A::Rows, "2"}, {A::Cols, "12"}}), 9, false));
    area->AddItemText("two lines");
    area->AddItemText("of text");
    TSection* controls = form.get();
    doc.List->Add(std::move(form));

    int maxWidth = 0, curs = 0;
    const int height = doc.List->LayoutDocument(0, 520, maxWidth, curs);
    QImage img(520, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        doc.List->Draw(p, QRect(0, 0, 520, height), 6000, 0, 0);
    }
    QImage look = img;
    // The panel is sized to the laid-out document so render covers every placed control widget.
    doc.Panel->resize(520, height);
    doc.Panel->render(&look, QPoint(), QRegion(), QWidget::DrawChildren);
    testsupport::savePng(look, "floats.png");

    // The picture sits at the top left; the first lines start right of it and its margin.
    EXPECT_EQ(rgb(img, 5, 5), 0xFF0000u);
    EXPECT_EQ(rgb(img, 55, 35), 0x0000FFu);
    // 65 is the picture's 60-pixel width plus a 5-pixel gap before the text.
    EXPECT_EQ(flowing->Lines[0].LineIndent, 65);
    // By the last line the text has passed the picture's bottom and starts at the left edge again.
    EXPECT_EQ(flowing->Lines.back().LineIndent, 0);
    EXPECT_GE(flowing->FlowHeight, 40);
    // The right-aligned line ends one pixel short of the right edge.
    const LineRec& r = rightAligned->Lines[0];
    // The text width over the whole section, 0 to Len(), plus the line's indent must reach column
    // 519.
    EXPECT_EQ(r.LineIndent + rightAligned->FindTextWidth(0, rightAligned->Len(), true), 520 - 1);
    // Columns 510 to 518 must carry ink, the end of the right-aligned text.
    EXPECT_TRUE(anyInk(img, QRect(510, rightAligned->DrawY, 9, r.Height())));
    // Every control is shown inside its line's rows, side by side.
    ASSERT_EQ(controls->Lines.size(), 1u);
    const LineRec& line = controls->Lines[0];
    const int top = controls->DrawY, bottom = controls->DrawY + line.Height();
    int lastRight = 0;
    // Each control must lie within the line's rows and start right of the previous control's right
    // edge. Checking this in order shows the three sit side by side without overlap.
    for (TFormControlObj* c : {combo, box, static_cast<TFormControlObj*>(area)}) {
        EXPECT_TRUE(c->Placed);
        EXPECT_GE(c->TheControl()->y(), top);
        EXPECT_LE(c->TheControl()->y() + c->Height(), bottom);
        EXPECT_GT(c->TheControl()->x(), lastRight);
        lastRight = c->TheControl()->x() + c->Width();
    }
    auto* comboBox = dynamic_cast<TComboFormControlObj*>(combo)->ComboBox();
    EXPECT_EQ(comboBox->currentText(), QStringLiteral("Second choice"));
}

} // namespace
