// The default theme's contact rows against the list's text colours: WCAG 2 contrast of at
// least 4.5:1 (level AA) for the names and status texts on the row and on the lit row, and a
// gap between the icon column and the names.
#include <gtest/gtest.h>

#include <cmath>

#include "chrome_client.h"
#include "core/contacts/contact_groups.h"
#include "platform/canvas.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"

using chrometest::ChromeClient;

namespace {

// WCAG 2 relative luminance of an sRGB colour.
double luminance(QColor c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(ListContrast, NamesAndStatusTextsMeetLevelAAOnBothRowPictures)
{
    ChromeClient client;
    core::TMainFrm& m = client.main;
    m.contactData().SetUserValue("bob", "status", "Listening to music");
    core::TContactItem* bob = m.contactGroups().AddGroup("Friends")->AddContact("bob");
    ASSERT_NE(bob, nullptr);
    const core::SkinBitmaps& bitmaps = m.mainWindowSkin().bitmaps;
    for (const QImage* row : {&bitmaps.ListItemBg, &bitmaps.ListItemBgOn}) {
        ASSERT_FALSE(row->isNull());
        ASSERT_EQ(row->height(), core::TContactItem::PanelHeight);
        for (const platform::Label* text : {bob->NameLabel.data(), bob->StatusLabel.data()}) {
            const QColor ink = platform::ColorToQColor(text->fontColor());
            double worst = 100;
            // Every pixel a line of text can stand on, to the row's end.
            for (int y = text->y(); y < std::min(row->height(), text->y() + text->height()); ++y)
                for (int x = text->x(); x < row->width(); ++x)
                    worst = std::min(worst, contrast(ink, QColor(row->pixel(x, y))));
            EXPECT_GE(worst, 4.5) << text->objectName().toStdString();
        }
    }
}

TEST(ListContrast, TheNamesKeepAGapFromTheIconColumn)
{
    ChromeClient client;
    core::TMainFrm& m = client.main;
    core::TContactItem* bob = m.contactGroups().AddGroup("Friends")->AddContact("bob");
    ASSERT_NE(bob, nullptr);
    const int columnEnd = bob->StatusPicture->x() + bob->StatusPicture->width();
    EXPECT_GE(bob->NameLabel->x() - columnEnd, 8);
    // Between the status picture and the name the row is its plain self: no column edge.
    for (const QImage* row : {&m.mainWindowSkin().bitmaps.ListItemBg, &m.mainWindowSkin().bitmaps.ListItemBgOn}) {
        for (int y = 4; y < row->height(); ++y) {
            const QColor plain(row->pixel(row->width() / 2, y));
            for (int x = columnEnd; x < bob->NameLabel->x(); ++x)
                EXPECT_LT(std::abs(qGray(row->pixel(x, y)) - qGray(plain.rgb())), 6) << x << "," << y;
        }
    }
}
