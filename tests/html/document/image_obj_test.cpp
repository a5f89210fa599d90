/*
 * Tests TImageObj and TImageObjList against a fixture document that serves pictures from in-memory
 * streams and counts the requests. Attribute parsing is checked first, on its own. Layout tests
 * then show how the box size comes from WIDTH, HEIGHT and the picture, how missing, delayed or
 * hidden pictures fall back to placeholders, and how the image cache is shared and released.
 * Animated GIFs, hover frames, drawing by alignment, borders and placeholders are checked on
 * painted canvases. The list tests cover lookups by text position, hit tests and floats placed in
 * the indent manager.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "../gif_test_files.h"
#include "document_fixture.h"
#include "html/document/font_obj.h"
#include "html/document/image_obj.h"
#include "html/images/image_cache.h"
#include "html/utils/map_item.h"
#include "platform/colors.h"
#include "platform/text_metrics.h"

using namespace html;
using doctest::Attrs;
using doctest::Document;
using doctest::FixedSection;
using A = AttrSymb;

namespace {

// Encodes a 6 by 4 looping GIF with a four-colour palette; each frame has a delay of 10 and a
// pattern chosen by the frame index.
QByteArray gifFrames(int frameCount)
{
    testgif::File file;
    file.width = 6;
    file.height = 4;
    file.globalColors = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    file.loopCount = 0;
    for (int i = 0; i < frameCount; ++i) {
        testgif::Frame f = testgif::Pattern(0, 0, 6, 4, 4, i);
        f.delay = 10;
        file.frames.push_back(f);
    }
    const std::string bytes = testgif::Encode(file);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// A font run coloured green that has a URL when isLink is set; the image tests use it to decide
// whether there is a border and what colour it is.
std::unique_ptr<TFontObj> linkRun(TSectionBase* section, bool isLink)
{
    auto font = std::make_unique<TMyFont>();
    font->SetColor(platform::clGreen);
    TUrlTarget target;
    if (isLink)
        target.Assign("go.htm", "");
    return std::make_unique<TFontObj>(section, 0, std::move(font), target);
}

} // namespace

TEST(ImageObj, ReadsItsAttributes)
{
    Document doc;
    // Left or right alignment gives a default HSPACE of 5. Space values lose their sign and are
    // capped at 40 (-60 gives 40, 99 gives 40). HEIGHT 0 becomes 1, and a percent WIDTH over 100
    // is dropped. BORDER 0 sets NoBorder. USEMAP loses a leading # and is upper-cased, but a lone
    // # stays as it is.
    struct Case {
        std::vector<std::pair<A, std::string>> attrs;
        AlignmentType align;
        int hspace, vspace, height, width;
        bool percent, noBorder;
        std::string mapName;
    } cases[] = {
        {{}, ABottom, 0, 0, 0, 0, false, false, ""},
        {{{A::Align, "top"}}, ATop, 0, 0, 0, 0, false, false, ""},
        {{{A::Align, "AbsMiddle"}}, AMiddle, 0, 0, 0, 0, false, false, ""},
        {{{A::Align, "middle"}}, AMiddle, 0, 0, 0, 0, false, false, ""},
        {{{A::Align, "left"}}, ALeft, 5, 0, 0, 0, false, false, ""},
        {{{A::Align, "RIGHT"}, {A::HSpace, "2"}}, ARight, 2, 0, 0, 0, false, false, ""},
        {{{A::Align, "baseline"}}, ABottom, 0, 0, 0, 0, false, false, ""},
        {{{A::HSpace, "-60"}, {A::VSpace, "-7"}}, ABottom, 40, 7, 0, 0, false, false, ""},
        {{{A::VSpace, "99"}}, ABottom, 0, 40, 0, 0, false, false, ""},
        {{{A::Height, "0"}}, ABottom, 0, 0, 1, 0, false, false, ""},
        {{{A::Height, "30"}, {A::Width, "50%"}}, ABottom, 0, 0, 30, 50, true, false, ""},
        {{{A::Width, "150%"}}, ABottom, 0, 0, 0, 0, false, false, ""},
        {{{A::Width, "70"}, {A::Border, "0"}}, ABottom, 0, 0, 0, 70, false, true, ""},
        {{{A::UseMap, "#nav"}}, ABottom, 0, 0, 0, 0, false, false, "NAV"},
        {{{A::UseMap, "#"}}, ABottom, 0, 0, 0, 0, false, false, "#"},
    };
    for (const auto& c : cases) {
        TImageObj img(doc.List.get(), 3, Attrs(c.attrs));
        // The trace names the first attribute value so a failing case can be found.
        SCOPED_TRACE(c.attrs.empty() ? std::string("none") : c.attrs[0].second);
        EXPECT_EQ(img.Position, 3);
        EXPECT_EQ(img.Alignment, c.align);
        EXPECT_EQ(img.HSpace, c.hspace);
        EXPECT_EQ(img.VSpace, c.vspace);
        EXPECT_EQ(img.RequestedHeight, c.height);
        EXPECT_EQ(img.RequestedWidth, c.width);
        EXPECT_EQ(img.WidthIsPercent, c.percent);
        EXPECT_EQ(img.NoBorder, c.noBorder);
        EXPECT_EQ(img.MapName, c.mapName);
    }
    TImageObj flags(doc.List.get(), 0, Attrs({{A::Src, "a.gif"}, {A::Alt, "An A"}, {A::Transp, ""},
                                              {A::IsMap, ""}, {A::Active, ""}, {A::UseMap, "m"}}));
    EXPECT_EQ(flags.Source, "a.gif");
    EXPECT_EQ(flags.Alt, "An A");
    // TRANSP, ISMAP, ACTIVE (HoverOnly) and USEMAP are set just by being present.
    EXPECT_TRUE(flags.Transparent && flags.IsMap && flags.HoverOnly && flags.UseMap);
}

class ImageLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 40 by 20 BMP is served for "pic.bmp"; the byte array must outlive the pointer stored
        // in Streams.
        m_picture = doctest::Encoded(doctest::TwoColourImage(40, 20));
        doc.Streams["pic.bmp"] = &m_picture;
    }
    Document doc;
    // A zero-height empty section that only gives the font runs a section to belong to.
    FixedSection section{doc.List.get(), 0, ""};
    QByteArray m_picture;
};

TEST_F(ImageLayout, SizeFromWidthHeightAndThePicture)
{
    struct Case {
        std::vector<std::pair<A, std::string>> attrs;
        int w, h;
    } cases[] = {
        {{}, 40, 20},
        {{{A::Height, "10"}}, 20, 10},
        {{{A::Width, "80"}}, 80, 40},
        {{{A::Width, "10"}, {A::Height, "30"}}, 10, 30},
        {{{A::Height, "0"}}, 2, 1},
        {{{A::Width, "2000000000"}}, 32000, 32000},
        {{{A::Height, "2000000000"}, {A::Width, "3"}}, 3, 32000},
    };
    for (const auto& c : cases) {
        auto attrs = c.attrs;
        attrs.push_back({A::Src, "pic.bmp"});
        TImageObj img(doc.List.get(), 0, Attrs(attrs));
        // LayoutContent takes the available width and the font run, here none.
        img.LayoutContent(500, nullptr);
        EXPECT_EQ(img.BoxWidth, c.w);
        EXPECT_EQ(img.BoxHeight, c.h);
        EXPECT_EQ(img.DrawnWidth, c.w);
        EXPECT_TRUE(img.SizeFixed);
        EXPECT_FALSE(img.IsPlaceholder());
        // Source is kept upper-cased after the request.
        EXPECT_EQ(img.Source, "PIC.BMP");
    }
}

TEST_F(ImageLayout, PercentWidthFollowsTheAvailableWidth)
{
    TImageObj img(doc.List.get(), 0, Attrs({{A::Src, "pic.bmp"}, {A::Width, "50%"}}));
    img.LayoutContent(400, nullptr);
    // 50% of 400 is 200, and the height follows the picture ratio to 100. The size is not fixed,
    // so a second layout at 300 gives 150 by 75.
    EXPECT_EQ(img.BoxWidth, 200);
    EXPECT_EQ(img.BoxHeight, 100);
    EXPECT_FALSE(img.SizeFixed);
    img.LayoutContent(300, nullptr);
    EXPECT_EQ(img.BoxWidth, 150);
    EXPECT_EQ(img.BoxHeight, 75);
    TImageObj tall(doc.List.get(), 0, Attrs({{A::Src, "pic.bmp"}, {A::Width, "25%"}, {A::Height, "9"}}));
    tall.LayoutContent(400, nullptr);
    EXPECT_EQ(tall.BoxWidth, 100);
    // An explicit HEIGHT is kept even with a percent width: 25% of 400 is 100 wide, 9 high.
    EXPECT_EQ(tall.BoxHeight, 9);
}

TEST_F(ImageLayout, ALinkedImageHasABorderUnlessBorderIsZero)
{
    auto link = linkRun(&section, true);
    auto plain = linkRun(&section, false);
    struct Case {
        bool noBorderAttr;
        const TFontObj* run;
        bool bordered;
    } cases[] = {{false, link.get(), true}, {true, link.get(), false}, {false, plain.get(), false}, {false, nullptr, false}};
    for (const auto& c : cases) {
        auto attrs = Attrs({{A::Src, "pic.bmp"}});
        if (c.noBorderAttr)
            attrs.Emplace(A::Border, 0, "0");
        TImageObj img(doc.List.get(), 0, attrs);
        img.LayoutContent(400, c.run);
        EXPECT_EQ(img.Bordered, c.bordered);
        // The border adds one pixel on every side, so 40 by 20 becomes 42 by 22.
        EXPECT_EQ(img.DrawnWidth, c.bordered ? 42 : 40);
        EXPECT_EQ(img.DrawnHeight, c.bordered ? 22 : 20);
    }
}

TEST_F(ImageLayout, AMissingPictureShowsTheErrorPictureSizedForItsText)
{
    TImageObj img(doc.List.get(), 0, Attrs({{A::Src, "gone.bmp"}, {A::Alt, "A lost picture"}}));
    img.LayoutContent(400, nullptr);
    // A source with no stream gets the error picture, drawn transparent through its mask.
    EXPECT_TRUE(img.IsPlaceholder());
    EXPECT_TRUE(img.Transparent);
    ASSERT_NE(img.Image.Bitmap(), nullptr);
    EXPECT_EQ(*img.Image.Bitmap(), doc.Resources->ErrorBitmap());
    EXPECT_EQ(img.Mask, doc.Resources->ErrorBitmapMask());
    TMyFont arial;
    arial.SetName("Arial");
    arial.SetSize(8);
    // Without WIDTH and HEIGHT the box is the ALT text's width in Arial 8 plus 26, and 24 high;
    // when both are given they are used and the size is fixed.
    EXPECT_EQ(img.BoxWidth, platform::TextWidth(arial.ToQFont(), "A lost picture") + 26);
    EXPECT_EQ(img.BoxHeight, 24);
    EXPECT_FALSE(img.SizeFixed);

    TImageObj sized(doc.List.get(), 0, Attrs({{A::Src, "gone.bmp"}, {A::Alt, "A lost picture"}, {A::Width, "50"}, {A::Height, "40"}}));
    sized.LayoutContent(400, nullptr);
    EXPECT_EQ(sized.BoxWidth, 50);
    EXPECT_EQ(sized.BoxHeight, 40);
    EXPECT_TRUE(sized.SizeFixed);
}

TEST_F(ImageLayout, ADelayedPictureWaitsAsPendingAndIsAskedForAgainLater)
{
    // ViewerWaitStream marks the picture as coming later.
    doc.Streams["late.bmp"] = ViewerWaitStream();
    TImageObj first(doc.List.get(), 0, Attrs({{A::Src, "late.bmp"}}));
    first.LayoutContent(400, nullptr);
    EXPECT_TRUE(first.IsPlaceholder());
    EXPECT_EQ(*first.Image.Bitmap(), doc.Resources->DefaultBitmap());
    // The image waits in PendingImages under the upper-cased source and shows the default picture
    // meanwhile.
    ASSERT_EQ(doc.List->PendingImages.size(), 1u);
    EXPECT_EQ(doc.List->PendingImages[0].Source, "LATE.BMP");
    EXPECT_EQ(doc.List->PendingImages[0].Image, &first);
    // A second image of the same source waits too, without a second request.
    TImageObj second(doc.List.get(), 0, Attrs({{A::Src, "late.bmp"}}));
    second.LayoutContent(400, nullptr);
    second.LayoutContent(400, nullptr);
    // Two layouts of a second image with the same source add one pending entry and no new request,
    // and nothing enters the cache.
    EXPECT_EQ(doc.Requests["late.bmp"], 1);
    ASSERT_EQ(doc.List->PendingImages.size(), 2u);
    EXPECT_EQ(doc.List->PendingImages[1].Image, &second);
    EXPECT_TRUE(second.IsPlaceholder());
    EXPECT_EQ(doc.Resources->Cache().IndexOf("LATE.BMP"), -1);

    // The picture arrives.
    first.ReplaceImage(Picture(doctest::TwoColourImage(8, 6)), QImage(), false);
    first.LayoutContent(400, nullptr);
    EXPECT_EQ(first.BoxWidth, 8);
    EXPECT_FALSE(first.IsPlaceholder());

    // In the next document the source is asked for again.
    doc.List->Clear();
    TImageObj again(doc.List.get(), 0, Attrs({{A::Src, "late.bmp"}}));
    again.LayoutContent(400, nullptr);
    EXPECT_EQ(doc.Requests["late.bmp"], 2);
}

TEST_F(ImageLayout, OneCacheEntryWhateverTheLetterCase)
{
    doc.Streams["Pic.BMP"] = &m_picture;
    TImageObj a(doc.List.get(), 0, Attrs({{A::Src, "pic.bmp"}}));
    TImageObj b(doc.List.get(), 0, Attrs({{A::Src, "Pic.BMP"}}));
    a.LayoutContent(400, nullptr);
    b.LayoutContent(400, nullptr);
    // Sources match in any letter case, so only the first spelling is requested and both images
    // share one cache entry used twice.
    EXPECT_EQ(doc.Requests["pic.bmp"], 1);
    EXPECT_EQ(doc.Requests["Pic.BMP"], 0);
    const int index = doc.Resources->Cache().IndexOf("PIC.BMP");
    ASSERT_GE(index, 0);
    EXPECT_EQ(doc.Resources->Cache().Objects(index)->UsageCount, 2);
    EXPECT_EQ(b.BoxWidth, 40);
}

TEST_F(ImageLayout, ADestroyedImageGivesBackItsUseOfTheCache)
{
    {
        TImageObj img(doc.List.get(), 0, Attrs({{A::Src, "pic.bmp"}}));
        img.LayoutContent(400, nullptr);
        // The cache entry is keyed by the upper-cased source.
        EXPECT_EQ(doc.Resources->Cache().Objects(doc.Resources->Cache().IndexOf("PIC.BMP"))->UsageCount, 1);
    }
    // Destroying the image drops its use of the entry to 0.
    EXPECT_EQ(doc.Resources->Cache().Objects(doc.Resources->Cache().IndexOf("PIC.BMP"))->UsageCount, 0);
}

TEST_F(ImageLayout, TheNameIsExpandedBeforeItIsAskedFor)
{
    doc.List->OwnExpandName = [](const std::string& s) { return "/pics/" + s; };
    doc.Streams["/pics/pic.bmp"] = &m_picture;
    TImageObj img(doc.List.get(), 0, Attrs({{A::Src, "pic.bmp"}}));
    img.LayoutContent(400, nullptr);
    // OwnExpandName expands the source before it is requested and before it is upper-cased.
    EXPECT_EQ(img.Source, "/PICS/PIC.BMP");
    EXPECT_EQ(doc.Requests["/pics/pic.bmp"], 1);
    // Once ExpandName is set, it is the one used for later images.
    doc.List->ExpandName = [](QObject*, const std::string& s, std::string& out) { out = "/other/" + s; };
    TImageObj other(doc.List.get(), 0, Attrs({{A::Src, "x.bmp"}}));
    other.LayoutContent(400, nullptr);
    EXPECT_EQ(doc.Requests["/other/x.bmp"], 1);
}

TEST_F(ImageLayout, ImagesNotShownGetTheDefaultPicture)
{
    doc.List->ImagesShown = false;
    TImageObj img(doc.List.get(), 0, Attrs({{A::Src, "pic.bmp"}, {A::Alt, "x"}}));
    img.LayoutContent(400, nullptr);
    // With images off nothing is requested, and the box is sized like a placeholder for its ALT
    // text.
    EXPECT_EQ(doc.Requests["pic.bmp"], 0);
    EXPECT_GE(img.BoxWidth, 26);
    EXPECT_EQ(img.BoxHeight, 24);
}

TEST_F(ImageLayout, AnimatedGifsAnimateTheirOwnCopies)
{
    const QByteArray gif = gifFrames(3);
    doc.Streams["anim.gif"] = &gif;
    TImageObj a(doc.List.get(), 0, Attrs({{A::Src, "anim.gif"}}));
    TImageObj b(doc.List.get(), 0, Attrs({{A::Src, "anim.gif"}}));
    TImageObj hoverOnly(doc.List.get(), 0, Attrs({{A::Src, "anim.gif"}, {A::Active, ""}}));
    for (TImageObj* img : {&a, &b, &hoverOnly})
        img->LayoutContent(400, nullptr);
    ASSERT_NE(a.Image.Gif(), nullptr);
    ASSERT_NE(b.Image.Gif(), nullptr);
    // Each image gets its own GIF object, and the copy shares its frame strip; both come from one
    // request.
    EXPECT_NE(a.Image.Gif(), b.Image.Gif());
    EXPECT_TRUE(b.Image.Gif()->SharesStrip());
    EXPECT_EQ(doc.Requests["anim.gif"], 1);
    // The hover-only image stays off the animated list.
    EXPECT_EQ(doc.List->AnimatedImages(), (std::vector<TImageObj*>{&a, &b}));
    EXPECT_EQ(a.BoxWidth, 6);

    TViewerGIFImage* g = hoverOnly.Image.Gif();
    EXPECT_FALSE(g->Animate());
    hoverOnly.SetHover(true);
    EXPECT_TRUE(g->Animate());
    EXPECT_EQ(doc.List->AnimatedImages().back(), &hoverOnly);
    // Frame 3 is selected so the reset when hover ends can be seen.
    g->SelectFrame(3);
    hoverOnly.SetHover(false);
    EXPECT_FALSE(g->Animate());
    // Leaving hover stops the animation, returns to frame 1 and takes the image off the animated
    // list.
    EXPECT_EQ(g->CurrentFrame(), 1);
    EXPECT_EQ(doc.List->AnimatedImages().size(), 2u);
}

TEST_F(ImageLayout, HoverOnATwoFrameGifShowsTheSecondFrame)
{
    const QByteArray gif = gifFrames(2);
    doc.Streams["two.gif"] = &gif;
    TImageObj img(doc.List.get(), 0, Attrs({{A::Src, "two.gif"}, {A::Active, ""}}));
    img.LayoutContent(400, nullptr);
    ASSERT_NE(img.Image.Gif(), nullptr);
    img.SetHover(true);
    // With two frames, hover shows frame 2 instead of animating, so nothing joins the animated
    // list.
    EXPECT_EQ(img.Image.Gif()->CurrentFrame(), 2);
    EXPECT_FALSE(img.Image.Gif()->Animate());
    EXPECT_TRUE(doc.List->AnimatedImages().empty());
    img.SetHover(false);
    EXPECT_EQ(img.Image.Gif()->CurrentFrame(), 1);
}

TEST_F(ImageLayout, DrawingPlacesThePictureByItsAlignment)
{
    auto run = linkRun(&section, false);
    struct Case {
        const char* align;
        int expectedTop;
    } cases[] = {{"top", 10}, {"bottom", 60 - 20}, {"left", 10 + 3}};
    for (const auto& c : cases) {
        TImageObj img(doc.List.get(), 0, Attrs({{A::Src, "pic.bmp"}, {A::Align, c.align}, {A::VSpace, "3"}}));
        img.LayoutContent(400, run.get());
        QImage canvas(120, 100, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);
            img.Draw(p, 30, 10, 60, run.get());
        }
        SCOPED_TRACE(c.align);
        EXPECT_EQ(img.DrawX, 30);
        EXPECT_EQ(img.DrawY, c.expectedTop);
        EXPECT_EQ(canvas.pixel(30, c.expectedTop), qRgb(255, 0, 0));
        EXPECT_EQ(canvas.pixel(69, c.expectedTop + 19), qRgb(0, 0, 255));
        EXPECT_EQ(canvas.pixel(30, c.expectedTop - 1), qRgb(255, 255, 255));
        EXPECT_EQ(canvas.pixel(30, c.expectedTop + 20), qRgb(255, 255, 255));
        // The red half starts at X and the blue half ends at X + 39; the white pixels around show
        // the picture is drawn at 40 by 20 with nothing outside.
        EXPECT_EQ(canvas.pixel(70, c.expectedTop), qRgb(255, 255, 255));
    }
    // Middle: the picture's centre on the middle of the run's characters.
    TImageObj mid(doc.List.get(), 0, Attrs({{A::Src, "pic.bmp"}, {A::Align, "middle"}}));
    mid.LayoutContent(400, run.get());
    QImage canvas(120, 100, QImage::Format_RGB32);
    QPainter p(&canvas);
    mid.Draw(p, 0, 10, 60, run.get());
    // Middle puts the picture's centre, 10 below its top, at 60 + Descent - tmHeight / 2.
    EXPECT_EQ(mid.DrawY, 60 + run->Descent - run->tmHeight / 2 - 10);
}

TEST_F(ImageLayout, ABorderedImageIsOutlinedInTheRunColour)
{
    auto run = linkRun(&section, true);
    TImageObj img(doc.List.get(), 0, Attrs({{A::Src, "pic.bmp"}, {A::Align, "top"}}));
    img.LayoutContent(400, run.get());
    QImage canvas(100, 60, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        img.Draw(p, 10, 5, 40, run.get());
    }
    const QRgb green = qRgb(0, 128, 0);
    // The green run colour outlines 42 by 22 pixels, from (10, 5) to (51, 26), with the picture
    // one pixel inside.
    EXPECT_EQ(canvas.pixel(10, 5), green);
    EXPECT_EQ(canvas.pixel(51, 26), green);
    EXPECT_EQ(canvas.pixel(30, 5), green);
    EXPECT_EQ(canvas.pixel(11, 6), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(50, 25), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(52, 5), qRgb(255, 255, 255));
}

TEST_F(ImageLayout, APlaceholderShowsItsPictureAndAltTextInASunkenFrame)
{
    // A white document background gives the silver frame edge checked at the end.
    doc.List->Background = platform::clWhite;
    TImageObj img(doc.List.get(), 0, Attrs({{A::Src, "gone.bmp"}, {A::Alt, "Missing"}, {A::Align, "top"}}));
    img.LayoutContent(400, nullptr);
    QImage canvas(img.BoxWidth + 20, 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        img.Draw(p, 10, 8, 30, nullptr);
    }
    canvas.save(QString::fromUtf8(::testing::TempDir().c_str()) + "/image_placeholder.png");
    // The error picture 4 pixels in: its red cross.
    int red = 0, black = 0;
    // The error picture starts 4 pixels in, so its red cross lies left of x = 34; dark pixels to
    // the right are counted as the alt text.
    for (int y = 8; y < 8 + 24; ++y)
        for (int x = 10; x < 10 + img.BoxWidth; ++x) {
            const QRgb c = canvas.pixel(x, y);
            if (x < 34 && qRed(c) > 200 && qGreen(c) < 80)
                ++red;
            if (x >= 34 && qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80)
                ++black;
        }
    EXPECT_GT(red, 6);
    EXPECT_GT(black, 10); // the alt text
    // The sunken frame: shadow on the left edge, silver (on a white page) on the right.
    EXPECT_EQ(canvas.pixel(10, 20), platform::ToQColor(platform::clBtnShadow).rgb());
    // The left edge in the button-shadow colour and the right edge in silver make the frame look
    // sunken.
    EXPECT_EQ(canvas.pixel(10 + img.BoxWidth - 1, 20), qRgb(192, 192, 192));
}

TEST(ImageList, LookupsAndHitTests)
{
    Document doc;
    auto map = std::make_unique<TMapItem>();
    map->MapName = "NAV";
    doc.List->Maps.Add(std::move(map));
    TImageObjList images;
    // The first image, at position 2, has HSPACE 4; the second, at 7, uses map NAV and is a
    // server-side map.
    TImageObj* a = images.Emplace(doc.List.get(), 2, Attrs({{A::HSpace, "4"}}));
    TImageObj* b = images.Emplace(doc.List.get(), 7, Attrs({{A::UseMap, "#nav"}, {A::IsMap, ""}, {A::Align, "left"}}));
    a->DrawnWidth = 10, a->DrawnHeight = 12, a->DrawX = 0, a->DrawY = 0;
    b->DrawnWidth = 20, b->DrawnHeight = 8, b->DrawX = 50, b->DrawY = 100;
    AlignmentType align = ATop;
    int hspace = -1;
    EXPECT_EQ(images.FindImage(7), b);
    EXPECT_EQ(images.FindImage(3), nullptr);
    // GetWidthAt and GetHeightAt return the drawn size and report the image's alignment and
    // HSPACE; at a position with no image they return -1.
    EXPECT_EQ(images.GetWidthAt(2, align, hspace), 10);
    EXPECT_EQ(align, ABottom);
    EXPECT_EQ(hspace, 4);
    EXPECT_EQ(images.GetHeightAt(7, align), 8);
    EXPECT_EQ(align, ALeft);
    EXPECT_EQ(images.GetHeightAt(5, align), -1);
    EXPECT_EQ(images.GetWidthAt(5, align, hspace), -1);
    // GetImageCountAt gives the characters to the next image at or after the position: 2 from 0, 7
    // - 3 = 4 from 3, and 9999 when none follows.
    EXPECT_EQ(images.GetImageCountAt(0), 2);
    EXPECT_EQ(images.GetImageCountAt(3), 4);
    EXPECT_EQ(images.GetImageCountAt(8), 9999);

    int ix = 0, iy = 0;
    bool isMap = false;
    TMapItem* found = nullptr;
    TImageObj* hit = nullptr;
    ASSERT_TRUE(images.PtInImage(55, 103, ix, iy, isMap, found, hit));
    EXPECT_EQ(hit, b);
    // Coordinates come back relative to the image (55 - 50 = 5, 103 - 100 = 3), along with the map
    // matched by name.
    EXPECT_EQ(ix, 5);
    EXPECT_EQ(iy, 3);
    EXPECT_TRUE(isMap);
    EXPECT_EQ(found, doc.List->Maps[0]);
    // The right and bottom edges are outside: x 70 = 50 + 20 and y 108 = 100 + 8 both miss.
    EXPECT_FALSE(images.PtInImage(70, 103, ix, iy, isMap, found, hit));
    EXPECT_FALSE(images.PtInImage(55, 108, ix, iy, isMap, found, hit));
    ASSERT_TRUE(images.PtInObject(9, 11, hit, iy));
    EXPECT_EQ(hit, a);
    // PtInObject also reports the y coordinate inside the image, 11.
    EXPECT_EQ(iy, 11);
}

TEST(ImageList, FloatingImagesIndentTheirSide)
{
    Document doc;
    TImageObj left(doc.List.get(), 0, Attrs({{A::Align, "left"}, {A::VSpace, "3"}}));
    TImageObj right(doc.List.get(), 0, Attrs({{A::Align, "right"}, {A::HSpace, "0"}}));
    left.DrawnWidth = 30, left.DrawnHeight = 20;
    right.DrawnWidth = 50, right.DrawnHeight = 10;
    IndentManager im;
    im.Reset(0, 400);
    left.PlaceFloat(im, 100);
    right.PlaceFloat(im, 100);
    // The left float indents by its width 30 plus the default left HSPACE 5, 35 in all, for 20 + 2
    // × 3 = 26 rows, from 100 through 125.
    EXPECT_EQ(im.LeftIndent(100), 35);
    EXPECT_EQ(im.LeftIndent(125), 35);
    EXPECT_EQ(im.LeftIndent(126), 0);
    // The right float takes 50 from 400 with HSPACE 0, for its 10 rows, 100 through 109.
    EXPECT_EQ(im.RightIndent(105), 350);
    EXPECT_EQ(im.RightIndent(110), 400);
}
