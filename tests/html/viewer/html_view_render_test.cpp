// The viewer drawn to images: text, a link, a picture and a table on the document background,
// the border, the tiled background moving with the document, and a document colour. Set
// QUORVALE_FORM_PNG_DIR to keep the PNGs for a look.

#include <gtest/gtest.h>

#include "html/document/image_obj.h"
#include "viewer_fixture.h"
#include "support/form_png.h"

using namespace html;
using viewtest::Viewer;

namespace {

QRgb rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

int countColour(const QImage& img, const QRect& r, QRgb colour)
{
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            n += rgb(img, x, y) == colour;
    return n;
}

int countInk(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            n += rgb(img, x, y) != 0xFFFFFF;
    return n;
}

void keep(const QImage& img, const char* name)
{
    testsupport::savePng(img, name);
}

} // namespace

TEST(HtmlViewRender, TextPictureLinkAndTableOnTheBackground)
{
    Viewer t(360, 260);
    const std::string pic =
        t.File("pic.png", Viewer::Encoded(viewtest::Checker(48, 32, qRgb(255, 0, 0), qRgb(255, 255, 0), 8), "PNG"));
    t.View->LoadFromString("A first paragraph of plain words.\n@link next.htm|A link to follow\n@img " + pic +
                               "\n@table 1|Name,Value;alpha,42;beta,7\nThe end.",
                           t.Path("doc.htm"));
    const QImage shot = t.View->grab().toImage().convertToFormat(QImage::Format_RGB32);
    keep(shot, "viewer_document.png");
    const QImage panel = t.Grab();
    const TSectionList& list = t.View->SectionList();
    ASSERT_EQ(list.Count(), 5);

    // Text ink on the first line, nothing left of the margin.
    const TSectionBase* first = list.Items(0);
    EXPECT_GT(countInk(panel, QRect(10, first->TopY, 200, first->FlowHeight)), 50);
    EXPECT_EQ(countInk(panel, QRect(0, 0, 9, panel.height())), 0);
    // The link in the link colour.
    const TSectionBase* link = list.Items(1);
    EXPECT_GT(countColour(panel, QRect(10, link->TopY, 200, link->FlowHeight), 0x0000FF), 20);
    // The picture at the margin, red and yellow squares.
    const TSectionBase* image = list.Items(2);
    EXPECT_EQ(rgb(panel, 10 + 2, image->TopY + 2), 0xFF0000u);
    EXPECT_EQ(rgb(panel, 10 + 10, image->TopY + 2), 0xFFFF00u);
    EXPECT_EQ(countColour(panel, QRect(10, image->TopY, 48, 32), 0xFF0000), 48 * 32 / 2);
    // The table: framed cells with their text.
    const TSectionBase* table = list.Items(3);
    EXPECT_GE(table->FlowHeight, 3 * 12);
    EXPECT_GT(countInk(panel, QRect(10, table->TopY, 200, table->FlowHeight)), 150);
    const TSectionBase* last = list.Items(4);
    EXPECT_GT(countInk(panel, QRect(10, last->TopY, 100, last->FlowHeight)), 20);
    // The frame of a focused-style viewer without focus: none; a single border: drawn.
    const QRgb edge = rgb(shot, 0, 100);
    t.View->SetBorderStyle(htSingle);
    const QImage framed = t.View->grab().toImage().convertToFormat(QImage::Format_RGB32);
    keep(framed, "viewer_framed.png");
    EXPECT_NE(rgb(framed, 0, 100), edge);
    EXPECT_LT(qGray(rgb(framed, 0, 100)), 100) << "a dark single line";
    EXPECT_EQ(rgb(framed, 5, 0), rgb(framed, 0, 100));
    EXPECT_EQ(rgb(framed, 359, 5), rgb(framed, 0, 100));
}

TEST(HtmlViewRender, TheBackgroundPictureScrollsWithTheDocument)
{
    Viewer t(300, 200);
    const int tile = 20;
    const std::string bg = t.File("bg.bmp", Viewer::Encoded(viewtest::Checker(tile, tile, qRgb(200, 220, 255), qRgb(255, 240, 200), 5), "BMP"));
    std::string doc = "@bg " + bg + "\n";
    for (int i = 0; i < 80; ++i)
        doc += "x\n";
    t.View->LoadFromString(doc, t.Path("doc.htm"));
    ASSERT_TRUE(t.View->SectionList().BackgroundPicture.IsBitmap());
    const QImage top = t.Grab();
    keep(top, "viewer_background.png");
    // Right of the text only background shows.
    const QRect plain(120, 0, 150, top.height());
    EXPECT_GT(countColour(top, plain, 0xC8DCFF), 1000);
    EXPECT_GT(countColour(top, plain, 0xFFF0C8), 1000);
    EXPECT_EQ(rgb(top, 120, 0), rgb(top, 120 + 5, 5));

    t.View->ScrollTo(tile);
    const QImage scrolled = t.Grab();
    EXPECT_EQ(top.copy(plain), scrolled.copy(plain)) << "one whole tile on: the same view";
    t.View->ScrollTo(tile + 5);
    const QImage shifted = t.Grab();
    EXPECT_NE(top.copy(plain), shifted.copy(plain));
    EXPECT_EQ(top.copy(plain.adjusted(0, 5, 0, 0)).copy(0, 0, plain.width(), 100),
              shifted.copy(plain).copy(0, 0, plain.width(), 100))
        << "five rows on: the pattern moved up five rows";

    t.View->SetViewImages(false);
    const QImage plainColour = t.Grab();
    EXPECT_EQ(countColour(plainColour, plain, 0xFFFFFF), plain.width() * plain.height());
}

TEST(HtmlViewRender, ScrolledTextIsDrawnWhereItNowIs)
{
    Viewer t(300, 200);
    t.View->LoadFromString(viewtest::Lines(60, "mark", 30));
    ASSERT_TRUE(t.View->ScrollToAnchor("mark"));
    const QImage panel = t.Grab();
    keep(panel, "viewer_scrolled.png");
    // The anchor's line is at the top of the panel: ink in its rows, and the page above is
    // not drawn over it.
    TSectionBase* s = nullptr;
    ASSERT_TRUE(t.View->AnchorList().Find("MARK", s));
    EXPECT_GT(countInk(panel, QRect(10, 0, 100, s->FlowHeight)), 20);
    t.View->SelectAll();
    const QImage selected = t.Grab();
    EXPECT_GT(countInk(selected, QRect(10, 0, 100, 100)), countInk(panel, QRect(10, 0, 100, 100)) * 2)
        << "the selection is drawn highlighted";
}

TEST(HtmlViewRender, TheAdvertisementPictureAsTheMainWindowShowsIt)
{
    // The main window's strip: single border, no selection, no bars, the program's adv.jpg
    // with the working margins set to 0 after the load.
    Viewer t(234, 60);
    t.View->SetBorderStyle(htSingle);
    t.View->SetNoSelect(true);
    t.View->SetScrollBars(ssNone);
    t.View->LoadPictureFile(std::string(QUORVALE_SOURCE_DIR) + "/share/quorvale/adv.jpg");
    t.View->SetWorkingMargins(0, 0);
    t.View->Layout();
    const QImage shot = t.View->grab().toImage().convertToFormat(QImage::Format_RGB32);
    keep(shot, "viewer_adverts.png");
    auto* section = dynamic_cast<TSection*>(t.View->SectionList().Items(0));
    ASSERT_NE(section, nullptr);
    const TImageObj* image = section->Images.Items(0);
    EXPECT_FALSE(image->IsPlaceholder());
    EXPECT_GT(image->DrawnWidth, 100);
    EXPECT_FALSE(t.View->VScrollBar()->isVisibleTo(t.View.get()));
    // The picture starts at the panel's corner and is not the background colour there.
    EXPECT_NE(rgb(shot, 2, 2), 0xFFFFFFu);
}

TEST(HtmlViewRender, RelativePicturesResolveAgainstAFolderReference)
{
    Viewer t;
    t.File("smile.png", Viewer::Encoded(viewtest::Checker(16, 16, qRgb(0, 128, 0), qRgb(0, 128, 0), 4), "PNG"));
    t.View->LoadFromString("@img smile.png\n", t.Path("") + "/");
    const QImage panel = t.Grab();
    EXPECT_EQ(countColour(panel, QRect(10, 5, 16, 16), 0x008000), 16 * 16);
}
