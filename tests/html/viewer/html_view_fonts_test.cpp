// Changing the viewer's default fonts and colours on a shown document: text that took the
// defaults follows them, text with a face or colour of its own (FONT, BODY TEXT) keeps it, and
// links keep the colour of their state.

#include <gtest/gtest.h>

#include <string>

#include <QImage>

#include "html/document/font_obj.h"
#include "html/sections/section.h"
#include "platform/colors.h"
#include "viewer_fixture.h"
#include "html/buff_text.h"

using namespace html;
using viewtest::Viewer;

namespace {

// The run drawing the first character of Text in the document.
const TFontObj* runOf(const Viewer& t, const std::string& text)
{
    // Walks the sections, skipping any that are not TSection, and searches each one's UTF-32
    // buffer for the text converted from UTF-8; the first section holding it gives the run at that
    // index.
    for (const auto& s : t.View->SectionList()) {
        const auto* p = dynamic_cast<const TSection*>(s.get());
        if (!p)
            continue;
        const std::size_t at = p->Buff.find(QString::fromUtf8(text.data(), qsizetype(text.size())).toStdU32String());
        if (at == std::u32string::npos)
            continue;
        int overhang = 0;
        return p->Fonts.GetFontAt(int(at), overhang);
    }
    // If the text is in no section, the test is marked failed but goes on; callers stop on the
    // null run with ASSERT_NE.
    ADD_FAILURE() << "no text " << text;
    return nullptr;
}

// One expected run: the start of its text, the face it should use and its colour as a plain
// TColor.
struct Expected {
    const char* text;
    const char* face;
    platform::TColor colour;
};

void expectRuns(const Viewer& t, const std::vector<Expected>& runs, const char* step)
{
    for (const Expected& e : runs) {
        const TFontObj* run = runOf(t, e.text);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->TheFont().Name(), e.face) << step << ": " << e.text;
        // The expected colour goes through PaletteRelative before the comparison, so the table can
        // list plain colours.
        EXPECT_EQ(run->TheFont().Color(), PaletteRelative(e.colour)) << step << ": " << e.text;
    }
}

// Counts pixels whose red, green and blue distances from the colour add up to less than 30:
// (240,10,5) against pure red sums to 15+10+5=30 and is not counted.
int pixelsNear(const QImage& img, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (std::abs(qRed(c) - qRed(colour)) + std::abs(qGreen(c) - qGreen(colour)) +
                    std::abs(qBlue(c) - qBlue(colour)) < 30)
                ++n;
        }
    return n;
}

} // namespace

TEST(HtmlViewFonts, NewDefaultsReachOnlyTheTextThatTookThem)
{
    Viewer t(400, 300, true);
    t.View->LoadFromString("<p><font face=\"Arial\" color=\"#FF0000\">own face and colour</font> plain words "
                           "<a href=\"#here\">seen link</a> <a href=\"other.htm\">new link</a> "
                           "<font color=\"#008080\"><a href=\"x.htm\">link in a font</a></font></p>"
                           "<pre>fixed text <font face=\"Georgia\">georgia in pre</font></pre>"
                           "<p><a name=\"here\">here</a></p>",
                           t.Path("f.htm"));
    // Visiting the anchor puts this document's #HERE on the visited list, so "seen link" (href
    // #here) takes the visited colour; the view then goes back to the top.
    ASSERT_TRUE(t.View->ScrollToAnchor("here"));
    t.View->ScrollTo(0);
    // TColor keeps red in its low byte, so the document's #FF0000 is expected as 0x0000FF.
    const platform::TColor red = 0x0000FF;
    expectRuns(t,
               {{"own face and colour", "Arial", red},
                {"plain words", "Courier New", platform::clBlack},
                {"seen link", "Courier New", platform::clPurple},
                {"new link", "Courier New", platform::clBlue},
                {"link in a font", "Courier New", platform::clBlue},
                {"fixed text", "Courier New", platform::clBlack},
                {"georgia in pre", "Georgia", platform::clBlack}},
               "loaded");

    // The new face and colour reach only runs that took the defaults; "link in a font" sits in a
    // teal FONT but stays the link colour, and the Georgia run in PRE keeps its face while taking
    // the new colour.
    t.View->SetDefFontName("Times New Roman");
    t.View->SetDefPreFontName("DejaVu Sans Mono");
    t.View->SetDefFontColor(platform::clGreen);
    expectRuns(t,
               {{"own face and colour", "Arial", red},
                {"plain words", "Times New Roman", platform::clGreen},
                {"seen link", "Times New Roman", platform::clPurple},
                {"new link", "Times New Roman", platform::clBlue},
                {"link in a font", "Times New Roman", platform::clBlue},
                {"fixed text", "DejaVu Sans Mono", platform::clGreen},
                {"georgia in pre", "Georgia", platform::clGreen}},
               "new face and colour");

    // Visited and unvisited links take the new link colours.
    t.View->SetDefHotSpotColor(platform::clNavy);
    t.View->SetDefVisitedLinkColor(platform::clMaroon);
    t.View->SetDefFontSize(14);
    expectRuns(t,
               {{"own face and colour", "Arial", red},
                {"plain words", "Times New Roman", platform::clGreen},
                {"seen link", "Times New Roman", platform::clMaroon},
                {"new link", "Times New Roman", platform::clNavy},
                {"fixed text", "DejaVu Sans Mono", platform::clGreen}},
               "new link colours and size");
    // The size reaches even the run with its own face and colour, because that FONT set no size.
    EXPECT_EQ(runOf(t, "own face and colour")->TheFont().Size(), 14);

    // What is drawn: the red text and the visited link in the visited colour.
    const QImage shot = t.Grab();
    shot.save(QString::fromStdString(::testing::TempDir()) + "/viewer_fonts_new_defaults.png");
    // More than 20 pixels each must be drawn near red (the run with its own colour), maroon (the
    // visited link) and green (the new default text).
    EXPECT_GT(pixelsNear(shot, qRgb(255, 0, 0)), 20);
    EXPECT_GT(pixelsNear(shot, qRgb(128, 0, 0)), 20);
    EXPECT_GT(pixelsNear(shot, qRgb(0, 128, 0)), 20);
}

TEST(HtmlViewFonts, TheDocumentsTextColourStaysWhenTheDefaultChanges)
{
    Viewer t(400, 300, true);
    t.View->LoadFromString("<body text=\"#804000\">body text <font face=\"Arial\">arial text</font> "
                           "<a href=\"y.htm\">a link</a></body>");
    // The BODY colour #804000 stored with red in the low byte.
    const platform::TColor brown = 0x004080;
    expectRuns(t, {{"body text", "Courier New", brown}, {"arial text", "Arial", brown}, {"a link", "Courier New", platform::clBlue}},
               "loaded");
    // The BODY TEXT colour outlives the new default colour, while runs without a face of their own
    // still take the new default face.
    t.View->SetDefFontColor(platform::clGreen);
    t.View->SetDefFontName("Times New Roman");
    expectRuns(t,
               {{"body text", "Times New Roman", brown},
                {"arial text", "Arial", brown},
                {"a link", "Times New Roman", platform::clBlue}},
               "new defaults");
}
