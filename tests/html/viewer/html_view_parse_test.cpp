// The viewer with its own HTML parser: title, base, anchors, links, BODY margins, meta
// refresh, and a whole page drawn.

#include <gtest/gtest.h>

#include "html/document/font_obj.h"
#include "viewer_fixture.h"
#include "support/form_png.h"

using namespace html;
using viewtest::Viewer;

namespace {

// The page has a title, a refresh meta, a body colour with margins 4 and 2, a link to "#last", a
// table and a list. The filler paragraphs push the anchor below the first screen.
const char* const kPage =
    "<html><head><title>Chat log</title><meta http-equiv=\"Refresh\" content=\"0; url=again.htm\"></head>"
    "<body bgcolor=\"#FFFFE0\" marginwidth=4 marginheight=2>"
    "<h2>Today</h2><p>Hello <b>there</b>, see <a href=\"#last\">the last line</a>.</p>"
    "<table border=1><tr><td>one</td><td>two</td></tr><tr><td>three</td><td>four</td></tr></table>"
    "<ul><li>first item<li>second item</ul>"
    "<p>filler</p><p>filler</p><p>filler</p><p>filler</p><p>filler</p><p>filler</p><p>filler</p>"
    "<p><a name=\"last\">The last line</a></p></body></html>";

} // namespace

TEST(HtmlViewParse, APageGivesTitleAnchorsLinksAndMargins)
{
    Viewer t(320, 200, true);
    int delay = -1;
    std::string url;
    t.View->OnMetaRefresh = [&](QObject*, int d, const std::string& u) {
        delay = d;
        url = u;
    };
    t.View->LoadFromString(kPage, t.Path("log.htm") + "#LAST");
    EXPECT_EQ(t.View->DocumentTitle(), "Chat log");
    // The zero delay in the meta is reported as 1.
    EXPECT_EQ(delay, 1);
    EXPECT_EQ(url, "again.htm");
    TSectionBase* last = nullptr;
    ASSERT_TRUE(t.View->AnchorList().Find("LAST", last));
    EXPECT_GT(t.View->VScrollPos(), 0);
    // The scroll stops at the anchor's top, but never past the end of the document: it is the
    // smaller of TopY and the document height minus the panel height.
    EXPECT_EQ(t.View->VScrollPos(), std::min(last->TopY, t.View->DocumentHeight() - t.View->PaintPanel()->height()));
    ASSERT_FALSE(t.View->SectionList().LinkList.empty());
    EXPECT_EQ(t.View->SectionList().LinkList[0]->UrlTarget.Url, "#last");
    // The colour #FFFFE0 is kept as TColor 0xE0FFFF, with the channels reversed against the QRgb
    // 0xFFFFE0 read from the grabbed image.
    EXPECT_EQ(t.View->SectionList().Background & 0xFFFFFF, platform::TColor(0xE0FFFF));

    t.View->ScrollTo(0);
    const QImage shot = t.View->grab().toImage().convertToFormat(QImage::Format_RGB32);
    testsupport::savePng(shot, "viewer_parsed_page.png");
    // The BODY margins: text starts four columns in (plus the border), the background is the
    // document's colour.
    EXPECT_EQ(shot.pixel(100, 195) & 0xFFFFFF, 0xFFFFE0u);
    const TSectionBase* first = t.View->SectionList().Items(0);
    // The first section starts at row 2, the body's marginheight.
    EXPECT_EQ(first->TopY, 2);
    bool inkAtMargin = false;
    // Dark ink is searched for in columns 5 to 7, one border column plus the 4-column margin,
    // across rows 2 to 39.
    for (int y = 2; y < 40 && !inkAtMargin; ++y)
        for (int x = 1 + 4; x < 1 + 8; ++x)
            inkAtMargin = inkAtMargin || qGray(shot.pixel(x, y)) < 128;
    EXPECT_TRUE(inkAtMargin);

    // A click on the in-document link scrolls to the anchor.
    t.View->LoadFromString(kPage, t.Path("log.htm"));
    t.View->ScrollTo(0);
    const TFontObj* link = t.View->SectionList().LinkList[0];
    // Clicking 2 characters into the link scrolls to the anchor. The Visited entry spells it
    // "LAST", although the link says "#last".
    t.Click(t.PointOf(link->Section->FirstPosition + link->Pos + 2));
    EXPECT_GT(t.View->VScrollPos(), 0);
    EXPECT_EQ(t.View->Visited()[0], t.Path("log.htm") + "#LAST");
}

TEST(HtmlViewParse, TheNextLoadStartsFromThePropertyMargins)
{
    Viewer t(320, 200, true);
    t.View->LoadFromString("<body marginwidth=0 marginheight=0><p>x</p></body>");
    EXPECT_EQ(t.View->SectionList().Items(0)->TopY, 0);
    // Without body attributes, the next load goes back to the property margin of 5.
    t.View->LoadFromString("<p>x</p>");
    EXPECT_EQ(t.View->SectionList().Items(0)->TopY, 5);
    // SetWorkingMargins alone does not lay the document out again. Layout applies the zero margin.
    t.View->SetWorkingMargins(0, 0);
    EXPECT_EQ(t.View->SectionList().Items(0)->TopY, 5) << "no re-layout until the next one";
    t.View->Layout();
    EXPECT_EQ(t.View->SectionList().Items(0)->TopY, 0);
}
