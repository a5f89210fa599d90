// The colour box: its entries, what choosing one selects, and swatches that look as a picture
// of the colour with a grey edge would in every size and mode the box and its list ask for.
#include <gtest/gtest.h>

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "platform/colors.h"
#include "platform/widgets/color_box.h"

using platform::ColorBox;
using platform::TColor;

namespace {

// The swatch as a picture: what the box's entries are compared with.
QIcon pictureSwatch(TColor color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(platform::ToQColor(color));
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x70, 0x70, 0x70));
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

TEST(ColorBox, ListsTheSixteenColoursThenCustomAndAddsAnotherBeforeCustom)
{
    ColorBox box;
    ASSERT_EQ(box.count(), 17);
    EXPECT_EQ(box.itemText(16), QStringLiteral("Custom..."));
    EXPECT_EQ(box.iconSize(), QSize(16, 12));
    EXPECT_EQ(box.selected(), platform::clBlack);
    box.setSelected(platform::clNavy);
    EXPECT_EQ(box.selected(), platform::clNavy);
    EXPECT_EQ(box.count(), 17);
    box.setSelected(0x00123456);
    EXPECT_EQ(box.count(), 18);
    EXPECT_EQ(box.selected(), TColor(0x00123456));
    EXPECT_EQ(box.itemText(17), QStringLiteral("Custom..."));
}

TEST(ColorBox, SwatchesLookAsPicturesOfTheirColoursInEverySizeAndMode)
{
    ColorBox box;
    box.setSelected(0x00123456);
    const QSize sizes[] = {{16, 12}, {16, 16}, {32, 32}, {8, 8}, {20, 6}};
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
    for (int i = 0; i < box.count() - 1; ++i) {
        const TColor color = static_cast<TColor>(box.itemData(i).toUInt());
        const QIcon ours = box.itemIcon(i);
        const QIcon picture = pictureSwatch(color);
        ASSERT_FALSE(ours.isNull()) << i;
        EXPECT_EQ(ours.availableSizes(), picture.availableSizes());
        for (const QSize& size : sizes)
            for (const QIcon::Mode mode : modes) {
                EXPECT_EQ(ours.actualSize(size, mode), picture.actualSize(size, mode)) << i << " " << mode;
                EXPECT_EQ(ours.pixmap(size, mode).toImage(), picture.pixmap(size, mode).toImage())
                    << "entry " << i << " size " << size.width() << "x" << size.height() << " mode " << mode;
            }
        // Painted into a rectangle, as a view paints it.
        QImage a(24, 20, QImage::Format_ARGB32_Premultiplied), b = a;
        a.fill(Qt::transparent);
        b.fill(Qt::transparent);
        {
            QPainter pa(&a), pb(&b);
            ours.paint(&pa, QRect(2, 3, 16, 12));
            picture.paint(&pb, QRect(2, 3, 16, 12));
        }
        EXPECT_EQ(a, b) << i;
    }
}
