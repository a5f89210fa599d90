// Paragraphs built from random bytes, placeholders, images, controls and font changes, laid
// out for random widths (zero and negative included) and asked about random points: the
// lines always cover the text in order, heights add up, and every question stays inside the
// paragraph.

#include <gtest/gtest.h>

#include <random>

#include <QImage>
#include <QPainter>

#include "html/document/section_list.h"
#include "paragraph_fixture.h"
#include "html/sections/preformatted.h"
#include "html/utils/sel_text.h"

using namespace html;
using doctest::Attrs;
using doctest::Document;
using paratest::Font;
using A = AttrSymb;

namespace {

// Builds a string of zero to maxLength characters, each drawn uniformly from the alphabet, so
// empty runs are added as well as full ones.
std::string randomText(std::mt19937& rng, int maxLength)
{
    static const char alphabet[] = "ab cd\xA0\x05\x02\x04\x06\x07 \xE9W";
    std::uniform_int_distribution<int> len(0, maxLength);
    // sizeof counts the terminating NUL, so the upper bound sizeof minus 2 is the index of the
    // last real character.
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2);
    std::string s(std::size_t(len(rng)), ' ');
    for (char& c : s)
        c = alphabet[pick(rng)];
    return s;
}

// Runs forty random steps. With what in 0..9, each of cases 0 to 3 comes up about one time in ten,
// and text runs take the other six in ten.
void build(TSection& s, std::mt19937& rng)
{
    std::uniform_int_distribution<int> what(0, 9);
    // Image sizes run from -5 to 300, so negative, zero and oversized widths and heights all reach
    // the section.
    std::uniform_int_distribution<int> size(-5, 300);
    std::uniform_int_distribution<int> coin(0, 1);
    static const char* aligns[] = {"left", "right", "top", "middle", "bottom"};
    // The same form variable is handed to every AddFormControl call in the paragraph.
    ThtmlForm* form = nullptr;
    // Tracks the next source position. Images and controls take one position each, and a text run
    // advances it by its length.
    int source = 0;
    for (int step = 0; step < 40; ++step) {
        switch (what(rng)) {
        case 0:
            s.AddImage(Attrs({{A::Width, std::to_string(size(rng))},
                              {A::Height, std::to_string(size(rng))},
                              {A::Align, aligns[rng() % 5]}}),
                       source++, coin(rng) != 0);
            break;
        case 1:
            s.AddFormControl(coin(rng) ? InputSy : SelectSy, form, Attrs({{A::Type, coin(rng) ? "checkbox" : "text"}}),
                             source++, coin(rng) != 0);
            break;
        case 2:
            // Gives a font size from 6 to 35, one of 16 style values and a third argument from 0
            // to 2.
            s.ChangeFont(Font(coin(rng) ? "Arial" : "Courier New", 6 + int(rng() % 30)), TFontStyles(rng() % 16),
                         int(rng() % 3));
            break;
        case 3: {
            TUrlTarget link;
            // Each link gets a distinct URL built from the step number.
            link.Assign("u" + std::to_string(step), "");
            s.HRef(coin(rng) != 0, Font(), link);
            break;
        }
        default: {
            const std::string text = randomText(rng, 30);
            // Half the runs start 1000 past the previous end, which leaves gaps in the source
            // positions that the source-to-document mappings below must cope with.
            const int from = coin(rng) ? source : source + 1000; // positions that jump
            s.AddTextRun(paratest::Token(text, from), coin(rng) != 0);
            source = from + int(text.size());
            break;
        }
        }
    }
}

// Lays out the section at the given width, starting at y 5 with the cursor at 10, and checks the
// line invariants. It then asks 30 random point and position questions, copies a random selection
// and measures the widths.
void check(TSection& s, Document& doc, std::mt19937& rng, int width)
{
    IndentManager im;
    im.Reset(0, width);
    int maxWidth = 0, curs = 10;
    const int height = s.LayoutContent(5, im, maxWidth, curs);
    // Layout advances the cursor by exactly the section's length, whatever the width.
    EXPECT_EQ(curs, 10 + s.Len());
    int covered = 0, total = 0;
    for (const LineRec& l : s.Lines) {
        // Lines of length zero hold no text. Every other line must start where the previous one
        // ended, so together they cover 0..Len with no gap or overlap.
        if (l.Ln == 0)
            continue;
        EXPECT_EQ(l.Start, covered);
        EXPECT_GE(l.Ln, 1);
        covered += l.Ln;
        total += l.Height();
        EXPECT_GE(l.LineImgHt, l.Height());
    }
    EXPECT_EQ(covered, s.Len());
    EXPECT_LE(total, height);
    // Floats may hang below the last line, so the painted height can exceed the flow height but
    // never fall short of it.
    EXPECT_GE(s.PaintHeight, s.FlowHeight);

    // Nothing on the canvas is checked. Drawing only has to succeed for whatever layout resulted.
    QImage canvas(200, 200, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        s.Draw(p, QRect(0, 0, 200, 200), 200, 3, -2);
    }
    // Points range 20 pixels past each side and 10 above, so questions outside the paragraph are
    // asked too. std::max keeps the range valid when the width is negative.
    std::uniform_int_distribution<int> x(-20, std::max(0, width) + 20);
    std::uniform_int_distribution<int> y(-10, height + 20);
    for (int i = 0; i < 30; ++i) {
        const int px = x(rng), py = y(rng);
        int yPos = 0, xPos = 0;
        bool inText = false;
        const int c = s.CursorAtPoint(px, py, yPos, xPos, inText);
        // A negative result means no position. Otherwise it must lie in 10..10+Len, because layout
        // began with the cursor at 10.
        if (c >= 0) {
            EXPECT_GE(c, 10);
            EXPECT_LE(c, 10 + s.Len());
        }
        TUrlTarget url;
        TFormControlObj* ctrl = nullptr;
        std::string title;
        s.UrlAtPoint(px, py, url, ctrl, title);
        ViewerObject* obj = nullptr;
        int ix = 0, iy = 0;
        s.ObjectAtPoint(px, py, obj, ix, iy);
        int qx = 0, qy = 0;
        // Positions run from two before the section to four past its end. For example, Len 20
        // gives 8..32.
        const int pos = 8 + int(rng() % std::size_t(s.Len() + 5));
        if (s.PositionToPoint(pos, qx, qy)) {
            EXPECT_GE(qy, 5);
            EXPECT_LE(qy, 5 + height);
        }
        const int src = s.DocToSourcePos(pos);
        // Round trip: a position that maps to a source position must map back to itself.
        if (src >= 0) {
            EXPECT_EQ(s.SourceToDocPos(src, false), pos);
        }
        // Source positions up to 2999 fall into the gaps left by the 1000-position jumps. Only the
        // absence of failure is tested.
        s.SourceToDocPos(int(rng() % 3000), rng() % 2 == 0);
        s.FindString(pos, "a", rng() % 2 == 0);
    }
    // The selection starts inside the section and may end up to 49 positions past it.
    doc.List->SelectionStart = 10 + int(rng() % std::size_t(s.Len() + 1));
    doc.List->SelectionEnd = doc.List->SelectionStart + int(rng() % 50);
    SelTextCount counter;
    doc.List->SelectionCopier = &counter;
    s.CopyToClipboard();
    // The counter is a local object, so it is unhooked before it goes out of scope.
    doc.List->SelectionCopier = nullptr;
    EXPECT_GE(counter.Terminate(), 0);
    int mn = 0, mx = 0;
    s.MeasureWidths(mn, mx);
    EXPECT_GE(mx, 0);
}

TEST(SectionHostile, RandomParagraphsStayConsistent)
{
    // A fixed seed makes every run, and any failure, repeatable.
    std::mt19937 rng(20261212);
    // The widths include negative, zero and one-pixel values as well as a very wide one.
    const int widths[] = {-50, 0, 1, 7, 60, 200, 6000};
    for (int round = 0; round < 4; ++round) {
        Document doc;
        // Random list level 0..3 and justification 1..3.
        TSection s(doc.List.get(), int(rng() % 4), Font(), TUrlTarget(), 1 + int(rng() % 3));
        build(s, rng);
        s.Finish();
        for (int width : widths)
            check(s, doc, rng, width);
        TPreFormated pre(doc.List.get(), 0, Font(), TUrlTarget());
        build(pre, rng);
        pre.Finish();
        check(pre, doc, rng, 100);
        // Preformatted text is never wrapped, so random content still yields at most one line.
        EXPECT_LE(pre.Lines.size(), 1u);
    }
}

} // namespace
