// The stand-in controls as they paint, grabbed headless.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "platform/colors.h"
#include "platform/widgets/form_look.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/mouse_events.h"
#include "platform/widgets/panel.h"
#include "platform/widgets/scroll_box.h"
#include "support/wait.h"

using namespace platform;

namespace {

// A 4x2 picture: the left half blue, the right half magenta, the bottom-left pixel green.
QImage smallPicture()
{
    // RGB888 has no alpha channel, so every pixel is opaque. The green pixel is set after the
    // magenta loop and lies in the blue half, which leaves exactly one green pixel at the
    // bottom-left. That is the corner the automatic-transparency test expects to be taken as the
    // transparent colour.
    QImage img(4, 2, QImage::Format_RGB888);
    img.fill(QColor(0, 0, 255));
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            img.setPixelColor(x, y, QColor(255, 0, 255));
    img.setPixelColor(0, 1, QColor(0, 255, 0));
    return img;
}

// A form filled with red holding one control at (0, 0).
struct RedForm {
    // The form is 20x10, and each control under test sits at its (0, 0). Grabbing the form paints
    // the form and its children together, so any pixel a child leaves unpainted reads as the
    // form's red.
    QWidget form;
    RedForm()
    {
        form.resize(20, 10);
        SetFormColor(&form, clRed);
    }
    QImage shot() { return form.grab().toImage(); }
};

QColor at(const QImage& img, int x, int y)
{
    return img.pixelColor(x, y);
}

} // namespace

// The 4x2 picture in an 8x4 control is drawn at its own size. Column 5 lies past the picture's
// width of 4 and row 3 lies below its height of 2, so both show the form's red. The control
// therefore leaves its own area unfilled where no picture lies.
TEST(ImageControl, DrawsThePictureUnstretchedAtTheTopLeft)
{
    RedForm f;
    auto* image = new Image(&f.form);
    image->resize(8, 4);
    image->setPicture(smallPicture());
    const QImage shot = f.shot();
    EXPECT_EQ(at(shot, 0, 0), QColor(0, 0, 255));
    EXPECT_EQ(at(shot, 3, 0), QColor(255, 0, 255));
    EXPECT_EQ(at(shot, 5, 0), QColor(255, 0, 0)); // beyond the picture: the form shows
    EXPECT_EQ(at(shot, 0, 3), QColor(255, 0, 0));
}

// Stretched, the 4x2 picture covers the 8x4 control, so each source pixel becomes a 2x2 block.
// Control x 7 maps to source column 3 (magenta), x 2 to column 1 (blue), and (0, 3) to the green
// source pixel (0, 1).
TEST(ImageControl, StretchCoversTheControl)
{
    RedForm f;
    auto* image = new Image(&f.form);
    image->resize(8, 4);
    image->setPicture(smallPicture());
    image->setStretch(true);
    const QImage shot = f.shot();
    EXPECT_EQ(at(shot, 7, 0), QColor(255, 0, 255));
    EXPECT_EQ(at(shot, 2, 0), QColor(0, 0, 255));
    EXPECT_EQ(at(shot, 0, 3), QColor(0, 255, 0));
    EXPECT_EQ(at(shot, 7, 3), QColor(255, 0, 255));
}

// The control is exactly the picture's size, so every pixel of the shot comes from the picture. A
// fixed colour of clFuchsia drops the magenta half, and (3, 0) shows the form's red. It marks the
// picture transparent without setting the control's own transparent property.
TEST(ImageControl, FixedTransparentColourLetsTheParentShowThrough)
{
    RedForm f;
    auto* image = new Image(&f.form);
    image->resize(4, 2);
    image->setPicture(smallPicture());
    image->setTransparentColor(clFuchsia);
    EXPECT_TRUE(image->pictureTransparent());
    EXPECT_FALSE(image->transparent());
    EXPECT_EQ(image->transparentMode(), Image::TransparentMode::Fixed);
    const QImage shot = f.shot();
    EXPECT_EQ(at(shot, 0, 0), QColor(0, 0, 255));
    EXPECT_EQ(at(shot, 3, 0), QColor(255, 0, 0));
    EXPECT_EQ(at(shot, 0, 1), QColor(0, 255, 0));
}

// With no fixed colour given, turning transparency on takes the picture's bottom-left pixel, green
// 0x00FF00. Only that pixel shows the form's red; the magenta half stays.
TEST(ImageControl, AutomaticTransparencyLeavesOutTheBottomLeftColour)
{
    RedForm f;
    auto* image = new Image(&f.form);
    image->resize(4, 2);
    image->setPicture(smallPicture());
    image->setTransparent(true);
    EXPECT_EQ(image->transparentColor(), 0x00FF00u);
    const QImage shot = f.shot();
    EXPECT_EQ(at(shot, 0, 1), QColor(255, 0, 0));
    EXPECT_EQ(at(shot, 3, 0), QColor(255, 0, 255));
}

// Loading a picture clears a fixed transparent colour and returns the mode to Auto. The picture's
// transparency then follows the control's transparent property, which is why the third load comes
// back transparent.
TEST(ImageControl, ANewPictureDropsTheFixedColourAndTakesTheTransparentProperty)
{
    Image image;
    image.setPicture(smallPicture());
    image.setTransparentColor(clFuchsia);
    image.setPicture(smallPicture());
    EXPECT_FALSE(image.pictureTransparent());
    EXPECT_EQ(image.transparentMode(), Image::TransparentMode::Auto);
    image.setTransparent(true);
    image.setPicture(smallPicture());
    EXPECT_TRUE(image.pictureTransparent());
}

// A null derived picture empties what the control shows. The source picture keeps the original
// size and its RGB888 format.
TEST(ImageControl, DerivedPictureKeepsTheSource)
{
    Image image;
    image.setPicture(smallPicture());
    image.setDerivedPicture(QImage());
    EXPECT_TRUE(image.picture().isNull());
    EXPECT_EQ(image.sourcePicture().size(), QSize(4, 2));
    EXPECT_EQ(image.sourcePicture().format(), QImage::Format_RGB888);
}

// AutoSize is set before any picture exists, and the control still takes the 4x2 size when the
// picture arrives.
TEST(ImageControl, AutoSizeTakesThePictureSize)
{
    Image image;
    image.setAutoSize(true);
    image.setPicture(smallPicture());
    EXPECT_EQ(image.size(), QSize(4, 2));
}

// Both images share one 20x20 rectangle on a form that is never shown. Events go straight to the
// widgets through sendEvent, with no hit testing, so the hide and show done in the mouseMove
// handler are checked directly.
TEST(ImageControl, HoverPairSwapsOnMouseMove)
{
    QWidget form;
    form.resize(40, 40);
    auto* normal = new Image(&form);
    auto* hover = new Image(&form);
    normal->setGeometry(0, 0, 20, 20);
    hover->setGeometry(0, 0, 20, 20);
    hover->hide();
    QObject::connect(normal->mouse(), &MouseEvents::mouseMove, [&] {
        normal->hide();
        hover->show();
    });
    QSignalSpy clicks(hover->mouse(), &MouseEvents::click);
    // The form is not shown, so local and global positions are given the same value.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(normal, &move);
    EXPECT_TRUE(normal->isHidden());
    EXPECT_FALSE(hover->isHidden());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(hover, &press);
    QCoreApplication::sendEvent(hover, &release);
    // A press followed by a release inside the 20x20 control counts as one click.
    EXPECT_EQ(clicks.count(), 1);
    // A release outside the control is no click.
    QMouseEvent releaseOut(QEvent::MouseButtonRelease, QPointF(30, 5), QPointF(30, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // The second press is matched with a release at x 30, outside the control's width of 20, so
    // the click count must stay at 1.
    QCoreApplication::sendEvent(hover, &press);
    QCoreApplication::sendEvent(hover, &releaseOut);
    EXPECT_EQ(clicks.count(), 1);
}

// A new panel draws a raised outer bevel by default. It has a white top-left edge, a 160 grey
// bottom-right edge, and a clBtnFace (240) interior.
TEST(PanelControl, FillsWithItsColourInsideARaisedBevel)
{
    RedForm f;
    auto* panel = new Panel(&f.form);
    panel->resize(10, 10);
    const QImage shot = f.shot();
    EXPECT_EQ(at(shot, 0, 0), QColor(255, 255, 255));     // highlight edge
    EXPECT_EQ(at(shot, 9, 9), QColor(160, 160, 160));     // shadow edge
    EXPECT_EQ(at(shot, 5, 5), QColor(240, 240, 240));     // clBtnFace
    // With no outer bevel, the panel's own colour reaches the corner pixel. The second grab is
    // fresh, so it shows the changed panel.
    panel->setBevelOuter(Panel::Bevel::None);
    panel->setColor(clNavy);
    EXPECT_EQ(at(f.shot(), 0, 0), QColor(0, 0, 128));
}

// The label sits on a navy panel with no bevel. The caption is a single blank, which draws no ink
// at (1, 1), so the pixel shows only the background fill.
TEST(LabelControl, OpaqueTakesTheParentColourTransparentShowsThrough)
{
    RedForm f;
    auto* panel = new Panel(&f.form);
    panel->setBevelOuter(Panel::Bevel::None);
    panel->setColor(clNavy);
    panel->resize(20, 10);
    auto* label = new Label(panel);
    label->setAutoSize(false);
    label->resize(20, 10);
    label->setCaption(QStringLiteral(" "));
    // Before any colour is set, the label takes its parent panel's colour.
    EXPECT_EQ(label->color(), clNavy);
    label->setColor(clLime);
    EXPECT_EQ(at(f.shot(), 1, 1), QColor(0, 255, 0));
    // Once transparent, the label stops filling its area, and the panel's navy shows through at
    // (1, 1).
    label->setTransparent(true);
    EXPECT_EQ(at(f.shot(), 1, 1), QColor(0, 0, 128));
}

// AutoSize is left at its default here. The width equals the advance of the raw string, tags
// included, which shows that the caption is measured as plain text and not as markup.
TEST(LabelControl, AutoSizeFollowsTheCaptionAndMarkupStaysText)
{
    Label label;
    label.setCaption(QStringLiteral("<b>x</b>"));
    const QFontMetrics metrics(label.font());
    EXPECT_EQ(label.width(), metrics.horizontalAdvance(QStringLiteral("<b>x</b>")));
    EXPECT_EQ(label.height(), metrics.height());
}

// The 4x4 tile has one odd pixel at its (0, 0), and tiling starts at the client's top-left corner.
// Point (4, 8) falls on tile (0, 0) and shows the odd colour, while (5, 8) falls on tile (1, 0)
// and shows the base colour.
TEST(ScrollBoxControl, TilesTheBrushBitmapFromTheCorner)
{
    ScrollBox box;
    box.setFrameShape(QFrame::NoFrame);
    box.resize(30, 30);
    QImage tile(4, 4, QImage::Format_RGB888);
    tile.fill(QColor(10, 20, 30));
    tile.setPixelColor(0, 0, QColor(200, 100, 50));
    box.setBrushBitmap(tile);
    const QImage shot = box.client()->grab().toImage();
    EXPECT_EQ(at(shot, 0, 0), QColor(200, 100, 50));
    EXPECT_EQ(at(shot, 4, 8), QColor(200, 100, 50));
    EXPECT_EQ(at(shot, 5, 8), QColor(10, 20, 30));
    // A null image removes the brush bitmap, and the client falls back to the 240 grey button
    // face.
    box.setBrushBitmap(QImage());
    EXPECT_EQ(at(box.client()->grab().toImage(), 0, 0), QColor(240, 240, 240));
}

// Three 50-high top-aligned panels stack to 150 in a 100-high viewport. The horizontal bar is off,
// so each row takes the viewport's width, and the vertical range becomes positive.
TEST(ScrollBoxControl, ScrollsOverTopAlignedControls)
{
    ScrollBox box;
    box.setFrameShape(QFrame::NoFrame);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.resize(100, 100);
    box.show();
    std::vector<QWidget*> rows;
    for (int i = 0; i < 3; ++i) {
        auto* row = new Panel(box.client());
        row->resize(10, 50);
        row->setAlign(Align::Top);
        row->show();
        rows.push_back(row);
    }
    EXPECT_EQ(box.client()->height(), 150);
    EXPECT_EQ(rows[2]->geometry().top(), 100);
    EXPECT_EQ(rows[0]->width(), box.viewport()->width());
    EXPECT_GT(box.verticalScrollBar()->maximum(), 0);
    // The hidden row no longer counts, which leaves 100 of content. The client's height then
    // matches the viewport's.
    rows[2]->hide();
    EXPECT_EQ(box.client()->height(), box.viewport()->height());
}

// A control that is not aligned extends the client to its bottom edge, 150 + 20 = 170.
TEST(ScrollBoxControl, UnalignedControlsReachAsFarAsTheirEdges)
{
    ScrollBox box;
    box.setFrameShape(QFrame::NoFrame);
    box.resize(100, 100);
    box.show();
    auto* far = new QWidget(box.client());
    far->setGeometry(10, 150, 20, 20);
    far->show();
    EXPECT_EQ(box.client()->height(), 170);
    // At y 10 the control ends at 30, short of the viewport. The client then keeps the viewport's
    // height and does not shrink to its content.
    far->move(10, 10);
    EXPECT_EQ(box.client()->height(), box.viewport()->height());
}

TEST(ScrollBoxControl, ManyRowsAddedWhileShownStackInOrder)
{
    ScrollBox box;
    box.setFrameShape(QFrame::NoFrame);
    box.resize(120, 100);
    box.show();
    std::vector<QWidget*> rows;
    // Row heights cycle through 10, 11 and 12, and each row is aligned only after it is shown. The
    // 400 rows make 133 full cycles of 33 plus one 10-high row, so the expected total height is
    // 4399.
    for (int i = 0; i < 400; ++i) {
        auto* row = new QWidget(box.client());
        row->resize(5, 10 + i % 3);
        row->show();
        SetAlign(row, Align::Top);
        rows.push_back(row);
    }
    int top = 0;
    for (QWidget* row : rows) {
        EXPECT_EQ(row->y(), top);
        top += row->height();
    }
    EXPECT_EQ(box.client()->height(), top);
}

// What the window shows (its backing store, as painted piece by piece), not a fresh rendering.
static QImage onScreen(QWidget& window)
{
    // The platform is asked for the window's current contents. Changes that have not been flushed
    // to the window yet do not appear in this image.
    return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
}

// Controls scrolled out of view skip painting when they change; scrolled into view, they show
// their new look, and one in view shows its change at once.
TEST(ScrollBoxControl, ControlsChangedOutOfViewShowTheirChangeWhenScrolledIn)
{
    // Both scroll bars are hidden, yet the vertical one still tracks the 300-high content in the
    // 100-high viewport. Its maximum is therefore 200.
    ScrollBox box;
    box.setFrameShape(QFrame::NoFrame);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.resize(100, 100);
    std::vector<Panel*> rows;
    std::vector<Image*> pictures;
    for (int i = 0; i < 6; ++i) {
        auto* row = new Panel(box.client());
        row->setBevelOuter(Panel::Bevel::None);
        row->setBevelInner(Panel::Bevel::None);
        row->setColor(clWhite);
        row->resize(100, 50);
        row->setAlign(Align::Top);
        // Each row holds an empty 20x20 stretched image at its top-left. Point (50, 30) lies
        // outside that image and shows the row's own colour.
        auto* picture = new Image(row);
        picture->setGeometry(0, 0, 20, 20);
        picture->setStretch(true);
        row->show();
        rows.push_back(row);
        pictures.push_back(picture);
    }
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    ASSERT_TRUE(testsupport::waitUntil([&] { return onScreen(box).pixelColor(50, 30) == QColor(Qt::white); }));

    QImage blue(1, 1, QImage::Format_RGB888);
    blue.fill(QColor(0, 0, 255));
    // Row 0 is in view and should turn black at once. Row 5 and its picture are out of view when
    // they change.
    rows[0]->setColor(clBlack);
    rows[5]->setColor(clRed);
    pictures[5]->setPicture(blue);
    EXPECT_TRUE(testsupport::waitUntil([&] { return onScreen(box).pixelColor(50, 30) == QColor(Qt::black); }));

    // At the maximum of 200, row 5 (content y 250) appears at box y 50. Its body covers box rows
    // 50 to 99, and its picture covers (0..19, 50..69).
    box.verticalScrollBar()->setValue(box.verticalScrollBar()->maximum());
    ASSERT_EQ(rows[5]->mapTo(&box, QPoint(0, 0)).y(), 50);
    // The check waits for both pixels, since a row scrolled in shows its new colour and its new
    // picture only once the window is repainted.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const QImage shot = onScreen(box);
        return shot.pixelColor(50, 80) == QColor(Qt::red) && shot.pixelColor(5, 55) == QColor(0, 0, 255);
    })) << "shown: " << onScreen(box).pixelColor(50, 80).name().toStdString() << " "
        << onScreen(box).pixelColor(5, 55).name().toStdString();
}
