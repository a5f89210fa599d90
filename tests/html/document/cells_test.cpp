/*
 * Tests for a cell's layout, drawing and position queries, and for the section list's shared
 * services: font and background defaults, the animation timer, hiding form controls on scroll,
 * image fetching through the cache, background fetching and hover. Each test builds a
 * doctest::Document fixture, adds sections to a TCell or to doc.List, which is itself a cell, and
 * calls LayoutDocument before any hit test or paint, since the positions come from layout. Images
 * come from doc.Streams, which holds pointers to QByteArrays, so each array is a local that must
 * outlive the fetch. Two test-only sections, HoverSection and ImageSection, override the hit test
 * and layout so hover and floats can be driven directly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "../gif_test_files.h"
#include "document_fixture.h"
#include "html/document/font_obj.h"
#include "html/document/image_obj.h"
#include "html/document/input_controls.h"
#include "html/images/image_cache.h"
#include "html/sections/cell_obj.h"
#include "html/utils/transparency.h"

using namespace html;
using doctest::Attrs;
using doctest::Document;
using doctest::FixedSection;
using A = AttrSymb;

namespace {

// Adds a FixedSection of the given height, text and optional link, and casts back the pointer Add
// returns so tests can read the section's counters after the cell owns it.
FixedSection* addFixed(TCell& cell, TSectionList* list, int height, const std::string& text, const std::string& url = {})
{
    return static_cast<FixedSection*>(cell.Add(std::make_unique<FixedSection>(list, height, text, url)));
}

// Builds three 4×4 frames that differ through the index given to testgif::Pattern, each with a
// delay of 10, so there is an image with more than one frame. The QByteArray constructor copies
// the encoded bytes, so the result does not depend on the local string.
QByteArray animatedGif()
{
    testgif::File file;
    file.width = 4;
    file.height = 4;
    file.globalColors = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    file.loopCount = 0;
    for (int i = 0; i < 3; ++i) {
        testgif::Frame f = testgif::Pattern(0, 0, 4, 4, 4, i);
        f.delay = 10;
        file.frames.push_back(f);
    }
    const std::string bytes = testgif::Encode(file);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// A section holding one linked run over its upper half and one image over its lower half;
// the hit test reports them as the document's link and image under the mouse.
class HoverSection : public TSectionBase {
public:
    // FlowHeight 20 makes the link half the rows TopY..TopY+9 and the image half the rows from
    // TopY+10.
    explicit HoverSection(TSectionList* list) : TSectionBase(list)
    {
        FlowHeight = 20;
        TUrlTarget link;
        link.Assign("a.htm", "");
        Run = std::make_unique<TFontObj>(this, 0, std::make_unique<TMyFont>(), link);
        Image = std::make_unique<TImageObj>(list, 0, Attrs({}));
    }
    // Writes straight into the list's LinkUnderMouse or ImageUnderMouse, as a real section's hit
    // test would, and returns true only for the link half.
    bool UrlAtPoint(int, int Y, TUrlTarget& UrlTarg, TFormControlObj*&, std::string&) override
    {
        if (Y < TopY + 10) {
            ParentSectionList->LinkUnderMouse = Run.get();
            UrlTarg = Run->UrlTarget;
            return true;
        }
        ParentSectionList->ImageUnderMouse = Image.get();
        return false;
    }
    // Both objects are owned here; tests may replace Image with one that has its own attributes
    // before layout.
    std::unique_ptr<TFontObj> Run;
    std::unique_ptr<TImageObj> Image;
};

// A section of one image: inline it takes its height; floating it takes none and leaves its
// block in the indent manager.
class ImageSection : public TSectionBase {
public:
    ImageSection(TSectionList* list, std::vector<std::pair<A, std::string>> attrs)
        : TSectionBase(list), Image(std::make_unique<TImageObj>(list, 0, Attrs(std::move(attrs))))
    {
    }
    // FlowHeight is set before the base layout, and PlaceFloat runs after it with the same Y, so
    // the float's block starts at the section's top.
    int LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs) override
    {
        // The image is sized against the width between the indent manager's edges at this Y.
        Image->LayoutContent(IMgr.RtEdge - IMgr.LfEdge, nullptr);
        FlowHeight = Image->IsFloating() ? 0 : Image->DrawnHeight;
        TSectionBase::LayoutContent(Y, IMgr, MaxWidth, Curs);
        if (Image->IsFloating())
            Image->PlaceFloat(IMgr, Y);
        // A floating image paints below the section's flow, as a paragraph's float does.
        PaintHeight = Image->DrawnHeight + 2 * Image->VSpace;
        // Overrides whatever width the base layout reported with the image's drawn width.
        MaxWidth = Image->DrawnWidth;
        return FlowHeight;
    }
    int Draw(QPainter& Canvas, const QRect&, int, int X, int Y) override
    {
        // Returns the next section's Y from FlowHeight, so a floating image, whose FlowHeight is
        // 0, lets the following section start at the same Y.
        Image->Draw(Canvas, X + Image->HSpace, Y, Y + Image->DrawnHeight, nullptr);
        return Y + FlowHeight;
    }
    std::unique_ptr<TImageObj> Image;
};

} // namespace

// The image is 50 high with VSpace 2, so it paints 2 + 50 + 2 = 54 rows, and that, not the
// 12-pixel text, sets the cell's height.
TEST(Cell, ALeftFloatingImageMakesTheCellAsTallAsTheImage)
{
    Document doc;
    const QByteArray bmp = doctest::Encoded(doctest::TwoColourImage(30, 50));
    doc.Streams["tall.bmp"] = &bmp;
    TCell cell(doc.List.get());
    cell.Add(std::make_unique<ImageSection>(doc.List.get(), std::vector<std::pair<A, std::string>>{
                                                                {A::Src, "tall.bmp"}, {A::Align, "left"}, {A::VSpace, "2"}}));
    addFixed(cell, doc.List.get(), 12, "text beside");
    int maxWidth = 0, curs = 0;
    EXPECT_EQ(cell.LayoutDocument(0, 200, maxWidth, curs), 54);
    // At Y 10 the float is still beside the text, so the left indent stands past the image's 30
    // pixels.
    EXPECT_EQ(cell.IMgr->LeftIndent(10), 35);
    EXPECT_EQ(maxWidth, 61); // the widest section: the text

    QImage canvas(80, 60, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        cell.Draw(p, QRect(0, 0, 80, 60), 6000, 0, 0);
    }
    canvas.save(QString::fromUtf8(::testing::TempDir().c_str()) + "/cell_float.png");
    // Row 2 is the image's first row, after the 2 rows of VSpace, and row 51 is its last, 2 + 50 -
    // 1; rows 1 and 52 lie in the margins and stay white.
    EXPECT_EQ(canvas.pixel(5, 2), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(34, 51), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(5, 1), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(5, 52), qRgb(255, 255, 255));
}

TEST(Cell, SectionsStackAndTheCellReachesItsLowestFloat)
{
    Document doc;
    TCell cell(doc.List.get());
    FixedSection* a = addFixed(cell, doc.List.get(), 15, "hello");
    FixedSection* b = addFixed(cell, doc.List.get(), 25, "big world");
    // Adding a section to a cell applies the list's settings to it once.
    EXPECT_EQ(a->SettingsApplied, 1);
    int maxWidth = 0, curs = 100;
    // Heights 15 and 25 stack from Y 40, so a sits at 40, b at 55 and the cell is 40 high. The
    // cursor runs from 100 over "hello" (5) to b's first position 105, then over "big world" (9)
    // to 114, so Len is 14.
    EXPECT_EQ(cell.LayoutDocument(40, 300, maxWidth, curs), 40);
    EXPECT_EQ(a->TopY, 40);
    EXPECT_EQ(b->TopY, 55);
    EXPECT_EQ(b->FirstPosition, 105);
    EXPECT_EQ(curs, 114);
    EXPECT_EQ(cell.StartCurs, 100);
    EXPECT_EQ(cell.Len, 14);
    EXPECT_EQ(cell.YValue, 40);
    EXPECT_EQ(maxWidth, 59);
    EXPECT_EQ(cell.IMgr->RtEdge, 300);

    // A left float from the top of the first section, longer than both: the cell is as tall
    // as the float.
    a->FloatHeight = 70;
    // The float runs from 40 to 110 while the sections end at 80, so the height is measured to the
    // float: 70.
    curs = 0;
    EXPECT_EQ(cell.LayoutDocument(40, 300, maxWidth, curs), 70);
    // Laid out again, the old float is gone.
    a->FloatHeight = 0;
    // The float's block is left in the indent manager only until the next layout, so the height
    // drops back to 40.
    curs = 0;
    EXPECT_EQ(cell.LayoutDocument(40, 300, maxWidth, curs), 40);

    int mn = 0, mx = 0;
    cell.MeasureWidths(mn, mx);
    EXPECT_EQ(mn, 9);
    EXPECT_EQ(mx, 90);
}

TEST(Cell, QuestionsGoToTheSectionsThatHoldThem)
{
    Document doc;
    // A reference to the list itself, so the queries run on the document's top cell.
    TCell& cell = *doc.List;
    FixedSection* a = addFixed(cell, doc.List.get(), 10, "one two", "first.htm");
    FixedSection* b = addFixed(cell, doc.List.get(), 10, "three two", "second.htm");
    int maxWidth = 0, curs = 0;
    cell.LayoutDocument(0, 200, maxWidth, curs);

    TUrlTarget url;
    TFormControlObj* control = nullptr;
    std::string title;
    // Each section is 10 high, so Y 14 falls in b; only b is asked, as the counters show, and Y 25
    // is below both.
    ASSERT_TRUE(cell.GetURL(5, 14, url, control, title));
    EXPECT_EQ(url.Url, "second.htm");
    EXPECT_EQ(a->UrlQuestions, 0);
    EXPECT_EQ(b->UrlQuestions, 1);
    EXPECT_FALSE(cell.GetURL(5, 25, url, control, title));

    // "one two" holds positions 0..6, so its "two" is at 4; b starts at 7 and its "two" at 7 + 6 =
    // 13, which a search from 5 reaches after skipping the first.
    EXPECT_EQ(cell.FindString(0, "two", true), 4);
    EXPECT_EQ(cell.FindString(5, "two", true), 13);
    EXPECT_EQ(cell.FindString(0, "four", true), -1);
    EXPECT_EQ(cell.FindDocPos(9, false), 9);
    EXPECT_EQ(cell.FindDocPos(99, true), -1);

    int top = -1, index = -1;
    // Position 8 is inside b, whose first position 7 comes back in top and whose index in the cell
    // is 1; position 16 = 7 + 9 is past the end.
    EXPECT_EQ(cell.FindSectionAtPosition(8, top, index), b);
    EXPECT_EQ(top, 7);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(cell.FindSectionAtPosition(16, top, index), nullptr);
    char32_t ch = 0;
    TSectionBase* holder = nullptr;
    EXPECT_FALSE(cell.GetChAtPos(16, ch, holder));
    EXPECT_FALSE(cell.GetChAtPos(-1, ch, holder));
    // Position 9 is b's third character, index 9 - 7 = 2 in "three".
    ASSERT_TRUE(cell.GetChAtPos(9, ch, holder));
    EXPECT_EQ(ch, 'r');
    EXPECT_EQ(holder, b);

    int x = -1, y = -1;
    bool inText = false;
    // A point 2 rows into b gives position 9 with y set to b's top, 10; a point at Y 30 is below
    // every section.
    EXPECT_EQ(cell.FindCursor(25, 12, x, y, inText), 9);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 10);
    EXPECT_TRUE(inText);
    EXPECT_EQ(cell.FindCursor(25, 30, x, y, inText), -1);
    ASSERT_TRUE(cell.CursorToXY(3, x, y));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(cell.CursorToXY(40, x, y));
}

TEST(Cell, DrawingStacksTheSectionsFromItsPlace)
{
    Document doc;
    TCell cell(doc.List.get());
    FixedSection* a = addFixed(cell, doc.List.get(), 12, "a");
    FixedSection* b = addFixed(cell, doc.List.get(), 30, "b");
    int maxWidth = 0, curs = 0;
    cell.LayoutDocument(0, 150, maxWidth, curs);
    QImage canvas(200, 100, QImage::Format_RGB32);
    QPainter p(&canvas);
    // Sections 12 and 30 high stack from Y 7: a at 7, b at 19, and the next Y is 7 + 12 + 30 = 49.
    EXPECT_EQ(cell.Draw(p, QRect(0, 0, 200, 100), 6000, 20, 7), 49);
    EXPECT_EQ(a->DrawY, 7);
    EXPECT_EQ(b->DrawY, 19);
    // The indent manager moves with the drawing origin: 20 on the left and 20 + 150 on the right.
    EXPECT_EQ(cell.IMgr->LfEdge, 20);
    EXPECT_EQ(cell.IMgr->RtEdge, 170);
}

TEST(SectionList, SelectionTextAndLength)
{
    Document doc;
    addFixed(*doc.List, doc.List.get(), 10, "Hello ");
    addFixed(*doc.List, doc.List.get(), 10, "world");
    int maxWidth = 0, curs = 0;
    doc.List->LayoutDocument(0, 200, maxWidth, curs);
    // The two sections give positions 0..10 for "Hello world". An unset selection (-1), an empty
    // one (start equal to end) and a reversed one (start after end) all yield no text; 3..8
    // crosses from the first section into the second.
    struct Case {
        int start, end;
        const char* text;
    } cases[] = {{-1, -1, ""}, {4, 4, ""}, {6, 2, ""}, {0, 11, "Hello world"}, {3, 8, "lo wo"}, {6, 11, "world"}};
    for (const auto& c : cases) {
        doc.List->SelectionStart = c.start;
        doc.List->SelectionEnd = c.end;
        // The length is compared with the byte count of the expected text, which for these ASCII
        // strings equals its character count.
        EXPECT_EQ(doc.List->GetSelLength(), int(std::string(c.text).size())) << c.start << ".." << c.end;
        EXPECT_EQ(doc.List->GetSelText(), c.text);
    }
}

TEST(SectionList, NewDefaultsReachEverySection)
{
    Document doc;
    int backgroundChanges = 0;
    // Counts every background change the list reports.
    doc.List->OnBackgroundChange = [&] { ++backgroundChanges; };
    FixedSection* s = addFixed(*doc.List, doc.List.get(), 10, "x");
    doc.List->SetFonts("Arial", "Courier New", 14, platform::clBlack, platform::clBlue, platform::clPurple,
                       platform::clRed, platform::clWhite, true);
    // The second application: one came when the section was added, one from SetFonts, which also
    // passes the size 14 on.
    EXPECT_EQ(s->SettingsApplied, 2);
    EXPECT_EQ(s->SizeSeen, 14);
    EXPECT_EQ(doc.List->DefaultFace, "Arial");
    EXPECT_TRUE(doc.List->HoverLinks);
    EXPECT_EQ(doc.List->Background, platform::clWhite);
    EXPECT_EQ(backgroundChanges, 1);
    // A later background change reports again, so each change reports once.
    doc.List->SetBackground(platform::clSilver);
    EXPECT_EQ(backgroundChanges, 2);
}

TEST(SectionList, TheTimerRunsOnlyForAnimatedImages)
{
    Document doc;
    addFixed(*doc.List, doc.List.get(), 10, "still");
    int maxWidth = 0, curs = 0;
    doc.List->LayoutDocument(0, 200, maxWidth, curs);
    // The timer exists after layout but runs only when some image is animated.
    ASSERT_NE(doc.List->Timer(), nullptr);
    EXPECT_FALSE(doc.List->Timer()->isActive());
    EXPECT_EQ(doc.List->Timer()->interval(), 50);

    const QByteArray gif = animatedGif();
    doc.Streams["anim.gif"] = &gif;
    // Both objects are built on the list and laid out, so both join its animated images without
    // being in any section.
    TImageObj drawn(doc.List.get(), 0, Attrs({{A::Src, "anim.gif"}}));
    TImageObj hidden(doc.List.get(), 0, Attrs({{A::Src, "anim.gif"}}));
    drawn.LayoutContent(200, nullptr);
    hidden.LayoutContent(200, nullptr);
    // Moved off its first frame so the next layout can be seen to restart it.
    drawn.Image.Gif()->SelectFrame(3);
    curs = 0;
    doc.List->LayoutDocument(0, 200, maxWidth, curs);
    EXPECT_TRUE(doc.List->Timer()->isActive());
    // Every animated image starts again from its first frame.
    EXPECT_EQ(drawn.Image.Gif()->CurrentFrame(), 1);
    // Layout also switches animation on.
    EXPECT_TRUE(drawn.Image.Gif()->Animate());

    // A paint in which only one of them is drawn: only that one moves on.
    QImage canvas(50, 50, QImage::Format_RGB32);
    {
        QPainter p(&canvas);
        doc.List->Draw(p, QRect(0, 0, 50, 50), 6000, 0, 0);
        // Drawn inside the same paint as the list, so this image counts as shown in that paint and
        // the other does not.
        drawn.Draw(p, 0, 0, 10, nullptr);
    }
    // The fixture's clock is moved on so the timer tick sees enough time gone by for a frame
    // change.
    doc.Clock.advance(200);
    doc.List->AnimationTimer();
    EXPECT_EQ(drawn.Image.Gif()->CurrentFrame(), 2);
    EXPECT_EQ(hidden.Image.Gif()->CurrentFrame(), 1);

    // Clearing the list removes the timer and forgets every animated image.
    doc.List->Clear();
    EXPECT_EQ(doc.List->Timer(), nullptr);
    EXPECT_TRUE(doc.List->AnimatedImages().empty());
}

TEST(SectionList, ScrollingHidesTheControlsTheNextPaintDoesNotPlace)
{
    Document doc;
    ThtmlForm* form = nullptr;
    TFormControlObj* shown = CreateInputControl(doc.List.get(), form, 0, Attrs({{A::Name, "a"}}));
    TFormControlObj* away = CreateInputControl(doc.List.get(), form, 1, Attrs({{A::Name, "b"}}));
    shown->PlaceAt(5, 5);
    away->PlaceAt(5, 40);
    // No offset change yet, so nothing is marked for hiding and placed controls stay placed.
    doc.List->SetYOffset(0);
    EXPECT_FALSE(doc.List->ControlsToHide);
    EXPECT_TRUE(away->Placed);

    // Scrolling marks controls for hiding and clears every control's Placed flag; the next paint
    // decides which come back.
    doc.List->SetYOffset(30);
    EXPECT_TRUE(doc.List->ControlsToHide);
    EXPECT_FALSE(shown->Placed);
    EXPECT_FALSE(away->Placed);
    QImage canvas(50, 50, QImage::Format_RGB32);
    {
        QPainter p(&canvas);
        // Placed before the paint, as a section's draw would place it, so only this control
        // survives the paint.
        shown->PlaceAt(5, 0); // the paint places one of them
        doc.List->Draw(p, QRect(0, 0, 50, 50), 6000, 0, 0);
    }
    // The paint handles the pending hide: placed controls stay visible and the rest are hidden.
    EXPECT_FALSE(doc.List->ControlsToHide);
    EXPECT_TRUE(shown->TheControl()->isVisibleTo(doc.Panel.get()));
    EXPECT_FALSE(away->TheControl()->isVisibleTo(doc.Panel.get()));
}

TEST(SectionList, AFocusedControlIsMovedOutOfSightInsteadOfHidden)
{
    // The focus is given as a user gives it: the window is activated and the control clicked.
    // While one of the document's controls holds it, the controls the paint did not place are
    // moved out of sight and stay shown; while anything else holds it, they are hidden.
    for (const bool inDocument : {true, false}) {
        // A fresh document each pass, so the first pass's focus and placement do not carry into
        // the second.
        Document doc;
        ThtmlForm* form = nullptr;
        TFormControlObj* focused = CreateInputControl(doc.List.get(), form, 0, Attrs({{A::Name, "a"}}));
        TFormControlObj* other = CreateInputControl(doc.List.get(), form, 1, Attrs({{A::Name, "b"}}));
        QLineEdit outside(doc.Panel.get());
        outside.setGeometry(5, 80, 60, 20);
        focused->PlaceAt(5, 5);
        other->PlaceAt(5, 40);
        doc.Panel->show();
        doc.Panel->activateWindow();
        // Waiting for activation first is needed, or the click might not move the focus and the
        // check after it would fail.
        ASSERT_TRUE(QTest::qWaitForWindowActive(doc.Panel.get()));
        QWidget* target = inDocument ? focused->TheControl() : &outside;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_EQ(QApplication::focusWidget(), target);

        doc.List->SetYOffset(200);
        doc.List->HideControls();
        EXPECT_EQ(focused->TheControl()->isVisible(), inDocument);
        EXPECT_EQ(other->TheControl()->isVisible(), inDocument);
        if (inDocument) {
            // Both controls are moved to x -4000, while y stays where they were placed (40), so
            // the focused one keeps the focus yet is out of sight.
            EXPECT_EQ(focused->TheControl()->x(), -4000);
            EXPECT_EQ(other->TheControl()->x(), -4000);
            EXPECT_EQ(other->TheControl()->y(), 40);
            EXPECT_EQ(QApplication::focusWidget(), focused->TheControl()) << "the control keeps the focus";
        }
    }
}

TEST(SectionList, FetchingThroughTheCache)
{
    Document doc;
    QImage picture = doctest::TwoColourImage(10, 6);
    picture.setPixel(0, 0, qRgb(0, 255, 0));
    const QByteArray bmp = doctest::Encoded(picture);
    // The stream map holds the address of bmp, which stays alive for the whole test.
    doc.Streams["a.bmp"] = &bmp;
    int transparent = 0;
    bool fromCache = true, delay = true;
    QImage mask;
    // A first fetch with no transparency: a plain bitmap, not from the cache, no delay, no mask.
    Picture first = doc.List->FetchImageBitmap("a.bmp", transparent, fromCache, delay, mask);
    EXPECT_TRUE(first.IsBitmap());
    EXPECT_FALSE(fromCache);
    EXPECT_FALSE(delay);
    EXPECT_TRUE(mask.isNull());
    // TRANSP asked for later: a mask from the top-left colour is made and kept.
    transparent = 1;
    // The padded, upper-case name finds the same entry, so the key is trimmed and upper-cased; the
    // request count of 1 shows the stream was not read again.
    Picture again = doc.List->FetchImageBitmap(" A.BMP ", transparent, fromCache, delay, mask);
    EXPECT_TRUE(fromCache);
    ASSERT_FALSE(mask.isNull());
    EXPECT_TRUE(MaskIsTransparent(mask, 0, 0));
    EXPECT_FALSE(MaskIsTransparent(mask, 1, 0));
    EXPECT_EQ(doc.Requests["a.bmp"], 1);
    // The transparency mode asked for is kept on the cached object.
    EXPECT_EQ(doc.Resources->Cache().Objects(doc.Resources->Cache().IndexOf("A.BMP"))->Transp, 1);

    // Nothing, an empty stream, the wait stream.
    const QByteArray empty;
    doc.Streams["empty.bmp"] = &empty;
    doc.Streams["later.bmp"] = ViewerWaitStream();
    // An empty name, an unknown name, an empty stream and the wait stream all give no picture, and
    // only the wait stream sets delay.
    for (const char* name : {"", "none.bmp", "empty.bmp", "later.bmp"}) {
        transparent = 0;
        EXPECT_TRUE(doc.List->FetchImageBitmap(name, transparent, fromCache, delay, mask).IsNull()) << name;
        EXPECT_EQ(delay, std::string(name) == "later.bmp");
    }
    // A delayed image is not put in the cache.
    EXPECT_EQ(doc.Resources->Cache().IndexOf("LATER.BMP"), -1);
}

TEST(SectionList, ASingleFrameGifBecomesABitmapWithItsMask)
{
    Document doc;
    testgif::File file;
    file.width = 2;
    file.height = 1;
    file.globalColors = {0xFF0000, 0x0000FF};
    testgif::Frame f;
    f.width = 2;
    f.height = 1;
    f.pixels = {0, 1};
    f.delay = 0;
    // Colour index 1 is transparent, so the second pixel is transparent and the first is not.
    f.transparent = 1;
    file.frames = {f};
    const std::string bytes = testgif::Encode(file);
    const QByteArray gif(bytes.data(), qsizetype(bytes.size()));
    doc.Streams["one.gif"] = &gif;
    int transparent = 0;
    bool fromCache = false, delay = false;
    QImage mask;
    // A GIF with one frame comes back as a bitmap, with transparent set to 2 and a mask taken from
    // the GIF's own transparency.
    Picture pic = doc.List->FetchImageBitmap("one.gif", transparent, fromCache, delay, mask);
    ASSERT_TRUE(pic.IsBitmap());
    EXPECT_EQ(transparent, 2);
    ASSERT_FALSE(mask.isNull());
    EXPECT_FALSE(MaskIsTransparent(mask, 0, 0));
    EXPECT_TRUE(MaskIsTransparent(mask, 1, 0));
    // From the cache it keeps its kind.
    transparent = 0;
    // The caller passes 0, yet the cached entry sets it back to 2 and gives the mask again.
    doc.List->FetchImageBitmap("one.gif", transparent, fromCache, delay, mask);
    EXPECT_TRUE(fromCache);
    EXPECT_EQ(transparent, 2);
    EXPECT_FALSE(mask.isNull());
}

TEST(SectionList, FilesAreReadWithoutAnImageHandler)
{
    Document doc;
    // With no image handler, names are read as file paths.
    doc.List->GetImage = nullptr;
    const QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString folder = files.path();
    // The files are written as "Pic.bmp" and "anim.GIF" and fetched in lower case; the test
    // expects both found.
    doctest::TwoColourImage(12, 5).save(folder + "/Pic.bmp", "BMP");
    const QByteArray gif = animatedGif();
    QFile out(folder + "/anim.GIF");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(gif);
    out.close();
    int transparent = 0;
    bool fromCache = false, delay = false;
    QImage mask;
    const std::string base = folder.toStdString();
    Picture bmp = doc.List->FetchImageBitmap(base + "/pic.bmp", transparent, fromCache, delay, mask);
    ASSERT_TRUE(bmp.IsBitmap());
    EXPECT_EQ(bmp.Width(), 12);
    // A GIF of three frames stays a GIF, not a bitmap.
    Picture anim = doc.List->FetchImageBitmap(base + "/anim.gif", transparent, fromCache, delay, mask);
    ASSERT_NE(anim.Gif(), nullptr);
    EXPECT_EQ(anim.Gif()->FrameCount(), 3);
    EXPECT_TRUE(doc.List->FetchImageBitmap(base + "/missing.bmp", transparent, fromCache, delay, mask).IsNull());
}

TEST(SectionList, TheBackgroundIsFetchedOnceAndNeverAnAnimation)
{
    Document doc;
    const QByteArray bmp = doctest::Encoded(doctest::TwoColourImage(8, 8));
    const QByteArray gif = animatedGif();
    doc.Streams["bg.bmp"] = &bmp;
    doc.Streams["bg.gif"] = &gif;
    doc.Streams["late.bmp"] = ViewerWaitStream();

    // SetBackgroundBitmap only records the source; GetBackgroundBitmap fetches it.
    doc.List->SetBackgroundBitmap("bg.bmp");
    doc.List->GetBackgroundBitmap();
    EXPECT_TRUE(doc.List->BackgroundPicture.IsBitmap());
    EXPECT_TRUE(doc.List->BackgroundFetched);
    // A second call does nothing once BackgroundFetched is set, so the stream is read once and the
    // cache entry is used once.
    doc.List->GetBackgroundBitmap();
    EXPECT_EQ(doc.Requests["bg.bmp"], 1);
    const int index = doc.Resources->Cache().IndexOf("BG.BMP");
    EXPECT_EQ(doc.Resources->Cache().Objects(index)->UsageCount, 1);
    // Clearing releases the background's use of the cache entry and forgets both the picture and
    // its source.
    doc.List->Clear();
    EXPECT_EQ(doc.Resources->Cache().Objects(index)->UsageCount, 0);
    EXPECT_TRUE(doc.List->BackgroundPicture.IsNull());
    EXPECT_TRUE(doc.List->BackgroundSource.empty());

    // An animated GIF is refused as a background, yet marked fetched so it is not asked for again.
    doc.List->SetBackgroundBitmap("bg.gif");
    doc.List->GetBackgroundBitmap();
    EXPECT_TRUE(doc.List->BackgroundPicture.IsNull());
    EXPECT_TRUE(doc.List->BackgroundFetched);

    doc.List->SetBackgroundBitmap("late.bmp");
    doc.List->GetBackgroundBitmap();
    // A delayed background is queued under its upper-case key with no image object, since the list
    // itself takes the picture.
    ASSERT_EQ(doc.List->PendingImages.size(), 1u);
    EXPECT_EQ(doc.List->PendingImages[0].Source, "LATE.BMP");
    EXPECT_EQ(doc.List->PendingImages[0].Image, nullptr);

    // With images turned off, no fetch happens and BackgroundFetched stays false.
    doc.List->ImagesShown = false;
    doc.List->SetBackgroundBitmap("bg.bmp");
    doc.List->GetBackgroundBitmap();
    EXPECT_FALSE(doc.List->BackgroundFetched);
}

TEST(SectionList, HoverMovesBetweenLinksAndImages)
{
    Document doc;
    // Blue for links and red for hovering, so the font colour shows the hover state.
    doc.List->LinkColour = platform::clBlue;
    doc.List->HoverColour = platform::clRed;
    const QByteArray gif = animatedGif();
    doc.Streams["anim.gif"] = &gif;
    auto* s = static_cast<HoverSection*>(doc.List->Add(std::make_unique<HoverSection>(doc.List.get())));
    // Replaces the section's image with one that has a source and an Active attribute before
    // layout, so it has frames to animate.
    s->Image = std::make_unique<TImageObj>(doc.List.get(), 0, Attrs({{A::Src, "anim.gif"}, {A::Active, ""}}));
    s->Image->LayoutContent(100, nullptr);
    int maxWidth = 0, curs = 0;
    doc.List->LayoutDocument(0, 100, maxWidth, curs);
    TUrlTarget url;
    TFormControlObj* control = nullptr;
    std::string title;

    // Without HoverLinks a link keeps its colour.
    ASSERT_TRUE(doc.List->GetURL(1, 2, url, control, title));
    // The hit test still records the link under the mouse; only the colour change needs
    // HoverLinks.
    EXPECT_FALSE(s->Run->Hover());
    EXPECT_EQ(doc.List->LinkUnderMouse, s->Run.get());
    // Leaving clears the last link, so the next query counts as a new entry onto it.
    doc.List->LeaveControl();
    doc.List->HoverLinks = true;
    doc.List->GetURL(1, 3, url, control, title);
    EXPECT_TRUE(s->Run->Hover());
    EXPECT_EQ(s->Run->TheFont().Color(), PaletteRelative(platform::clRed));
    // Down onto the image: the link loses hover, the image starts.
    EXPECT_FALSE(doc.List->GetURL(1, 15, url, control, title));
    // Moving from the link to the image takes the hover off the link and gives it back its link
    // colour.
    EXPECT_FALSE(s->Run->Hover());
    EXPECT_EQ(s->Run->TheFont().Color(), PaletteRelative(platform::clBlue));
    EXPECT_TRUE(s->Image->Hover());
    EXPECT_TRUE(s->Image->Image.Gif()->Animate());
    // Leaving the control clears both.
    doc.List->LeaveControl();
    // Leaving clears the image's hover, stops its animation and forgets it as the image under the
    // mouse.
    EXPECT_FALSE(s->Image->Hover());
    EXPECT_FALSE(s->Image->Image.Gif()->Animate());
    EXPECT_EQ(doc.List->ImageUnderMouse, nullptr);
}

TEST(CellObj, ReadsItsAttributes)
{
    Document doc;
    struct Case {
        // Each case gives attributes and the width, percent flag, height and spans expected from
        // them.
        std::vector<std::pair<A, std::string>> attrs;
        int width;
        bool percent;
        int height, colSpan, rowSpan;
    } cases[] = {
        {{{A::Width, "50%"}}, 500, true, 0, 1, 1},
        {{{A::Width, "100%"}}, 1000, true, 0, 1, 1},
        {{{A::Width, "150%"}}, 0, false, 0, 1, 1},
        {{{A::Width, "0"}}, 0, false, 0, 1, 1},
        {{{A::Width, "-5"}}, 0, false, 0, 1, 1},
        {{{A::Width, "120"}, {A::Height, "40"}}, 120, false, 40, 1, 1},
        {{{A::ColSpan, "1"}, {A::RowSpan, "0"}}, 0, false, 0, 1, 1},
        {{{A::ColSpan, "3"}, {A::RowSpan, "5"}}, 0, false, 0, 3, 5},
        {{{A::ColSpan, "100000"}}, 0, false, 0, 201, 1},
    };
    // A percent width is stored as tenths of a percent: 50% gives 500, 100% gives 1000. Above
    // 100%, zero and negative widths are dropped. A row span of 0 becomes 1 and a column span of
    // 100000 is held at 201.
    for (const auto& c : cases) {
        TCellObj cell(doc.List.get(), 2, Attrs(c.attrs));
        SCOPED_TRACE(c.attrs[0].second);
        EXPECT_EQ(cell.RequestedWidth, c.width);
        EXPECT_EQ(cell.WidthIsPercent, c.percent);
        EXPECT_EQ(cell.RequestedHeight, c.height);
        EXPECT_EQ(cell.ColSpan, c.colSpan);
        EXPECT_EQ(cell.RowSpan, c.rowSpan);
        // The vertical alignment is the value passed to the constructor, 2.
        EXPECT_EQ(cell.VertAlign, 2);
        EXPECT_FALSE(cell.HasBackground);
        ASSERT_NE(cell.Cell, nullptr);
        EXPECT_EQ(cell.Cell->MasterList, doc.List.get());
    }
    // #FF8000 is stored as 0x0080FF, with red in the low byte.
    TCellObj coloured(doc.List.get(), 0, Attrs({{A::BgColor, "#FF8000"}}));
    EXPECT_TRUE(coloured.HasBackground);
    EXPECT_EQ(coloured.BackgroundColour, 0x0080FFu);
    // An empty colour attribute sets no background.
    TCellObj unreadable(doc.List.get(), 0, Attrs({{A::BgColor, ""}}));
    EXPECT_FALSE(unreadable.HasBackground);
}
