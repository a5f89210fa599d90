/*
 * Tests TMyFont and the font-run types against a fixture document. The checks cover how requested
 * sizes scale with the document's default size, how UpdateFont takes face, charset and colour from
 * the section list, and how point sizes become pixel sizes. TFontObj is checked for metrics that
 * track its font and for link colours that switch with visited and hover state. TFontList is
 * checked for finding the run that covers a text index and for recolouring its runs from the
 * list's colours.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "document_fixture.h"
#include "html/document/font_obj.h"
#include "html/document/my_font.h"
#include "platform/colors.h"
#include "platform/text_metrics.h"

using namespace html;
using doctest::Document;
using doctest::FixedSection;

TEST(MyFont, RequestedSizeScalesWithTheDocumentSize)
{
    Document doc;
    struct Case {
        int defaultSize, requested, expected;
    } cases[] = {{12, 12, 12}, {12, 24, 24}, {16, 12, 16}, {16, 10, 13}, {6, 8, 4}};
    for (const auto& c : cases) {
        doc.List->DefaultSize = c.defaultSize;
        TMyFont f;
        f.SetRequestedSize(*doc.List, c.requested);
        // RequestedSize keeps the value asked for; only Size() is scaled.
        EXPECT_EQ(f.RequestedSize, c.requested);
        EXPECT_EQ(f.Size(), c.expected) << c.defaultSize << " " << c.requested;
    }
}

TEST(MyFont, UpdateFontTakesFaceCharsetSizeAndPaletteColour)
{
    Document doc;
    doc.List->DefaultFace = "Arial";
    doc.List->PreformattedFace = "Courier New";
    doc.List->DefaultSize = 15;
    doc.List->Charset = 238;
    TMyFont normal;
    normal.RequestedSize = 8;
    normal.UpdateFont(*doc.List, platform::clRed);
    EXPECT_EQ(normal.Name(), "Arial");
    EXPECT_EQ(normal.Charset(), 238);
    // RequestedSize 8 at default size 15 scales to 8 × 15 / 12 = 10.
    EXPECT_EQ(normal.Size(), 10);
    EXPECT_EQ(normal.Color(), 0x020000FFu);
    EXPECT_EQ(normal.CodePage(), 1250);
    TMyFont fixed;
    fixed.FixedPitch = true;
    // A fixed-pitch font takes the preformatted face; its size 15 equals the default size, which
    // by the scaling rule means a requested size of 12 when none was set.
    fixed.UpdateFont(*doc.List, platform::clBlack);
    EXPECT_EQ(fixed.Name(), "Courier New");
    EXPECT_EQ(fixed.Size(), 15);

    TMyFont copy;
    copy.Assign(fixed);
    EXPECT_TRUE(copy.FixedPitch);
    // Assign carries over the requested size, the pitch and the face.
    EXPECT_EQ(copy.RequestedSize, 12);
    EXPECT_EQ(copy.Name(), "Courier New");
}

TEST(MyFont, PointsBecomePixelsAt96PerInch)
{
    TMyFont f;
    f.SetName("Times New Roman");
    f.SetSize(12);
    // 12 points × 96 / 72 = 16 pixels; 9 points gives 12.
    EXPECT_EQ(f.ToQFont().pixelSize(), 16);
    f.SetSize(9);
    EXPECT_EQ(f.ToQFont().pixelSize(), 12);
    f.SetStyle(fsBold | fsUnderline);
    EXPECT_TRUE(f.ToQFont().bold());
    EXPECT_TRUE(f.ToQFont().underline());
    EXPECT_FALSE(f.ToQFont().italic());
    // The Windows face resolves to its metric twin.
    EXPECT_EQ(QFontInfo(f.ToQFont()).family(), QStringLiteral("Liberation Serif"));
}

TEST(FontObj, MetricsFollowTheFont)
{
    Document doc;
    FixedSection section(doc.List.get(), 10, "x");
    auto font = std::make_unique<TMyFont>();
    font->SetName("Arial");
    font->SetSize(12);
    TFontObj run(&section, 0, std::move(font), TUrlTarget{});
    const platform::TTextMetric tm = platform::GetTextMetrics(run.QtFont());
    EXPECT_EQ(run.tmHeight, tm.tmHeight);
    // FontHeight adds the external leading to the character height.
    EXPECT_EQ(run.FontHeight, tm.tmHeight + tm.tmExternalLeading);
    EXPECT_EQ(run.Descent, tm.tmDescent);
    EXPECT_EQ(run.Overhang, 0);
    const int small = run.tmHeight;
    run.TheFont().SetSize(24);
    // At 24 points the font is 32 pixels, so the character height must grow by well over 8.
    EXPECT_GT(run.tmHeight, small + 8);
    EXPECT_EQ(run.QtFont().pixelSize(), 32);
}

TEST(FontObj, LinkColourFollowsVisitedAndHover)
{
    Document doc;
    doc.List->LinkColour = platform::clBlue;
    doc.List->VisitedColour = platform::clPurple;
    doc.List->HoverColour = platform::clRed;
    FixedSection section(doc.List.get(), 10, "x");
    TUrlTarget link;
    link.Assign("a.htm", "");
    TFontObj run(&section, 0, std::make_unique<TMyFont>(), link);
    run.TheFont().SetColor(0x123456);
    // Only a change acts.
    run.SetVisited(false);
    EXPECT_EQ(run.TheFont().Color(), 0x123456u);
    // Hover wins over visited: the hover colour shows whenever hover is set, else the visited
    // colour, else the link colour, each in palette-relative form.
    struct Step {
        bool visited, hover;
        platform::TColor colour;
    } steps[] = {{true, false, platform::clPurple}, {true, true, platform::clRed},
                 {false, true, platform::clRed},    {false, false, platform::clBlue}};
    for (const auto& s : steps) {
        run.SetVisited(s.visited);
        run.SetHover(s.hover);
        EXPECT_EQ(run.TheFont().Color(), PaletteRelative(s.colour)) << s.visited << s.hover;
    }
}

TEST(FontList, LookupsByTextIndex)
{
    Document doc;
    FixedSection section(doc.List.get(), 10, "0123456789abcdef");
    TFontList runs;
    for (int pos : {0, 5, 12})
        runs.Emplace(&section, pos, std::make_unique<TMyFont>(), TUrlTarget{});
    TUrlTarget link;
    link.Assign("x.htm", "");
    runs[1]->UrlTarget = link;
    int index = -1, ohang = -1;
    // countToChange is how many characters remain until the next run starts or the 16-character
    // text ends: from 5 the next run starts at 12, giving 7; from 12 the text ends, giving 4.
    struct Case {
        int posn, run, countToChange;
    } cases[] = {{0, 0, 5}, {4, 0, 1}, {5, 1, 7}, {11, 1, 1}, {12, 2, 4}, {15, 2, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(runs.GetFontObjAt(c.posn, index), runs[c.run]) << c.posn;
        EXPECT_EQ(index, c.run);
        EXPECT_EQ(runs.GetFontAt(c.posn, ohang), runs[c.run]);
        // Overhang is reported as 0 for these runs.
        EXPECT_EQ(ohang, 0);
        EXPECT_EQ(runs.GetFontCountAt(c.posn, 16), c.countToChange) << c.posn;
    }

    doc.List->LinkColour = platform::clGreen;
    doc.List->DefaultColour = platform::clNavy;
    // UpdateFonts gives the run with a URL the link colour and the other runs the default colour.
    runs.UpdateFonts(*doc.List);
    EXPECT_EQ(runs[0]->TheFont().Color(), PaletteRelative(platform::clNavy));
    EXPECT_EQ(runs[1]->TheFont().Color(), PaletteRelative(platform::clGreen));
}
