#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "contact_list_fixture.h"
#include "platform/jpeg.h"
#include "support/form_png.h"

using namespace contactstest;
using core::TContactGroup;
using core::TContactItem;

namespace {

QImage skinPicture(const char* name)
{
    return platform::LoadJpegFile(QStringLiteral(QUORVALE_SOURCE_DIR "/share/quorvale/Skins/Default/") +
                                  QLatin1String(name));
}

bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of rect in shot whose colour is near colour.
int countNear(const QImage& shot, QRect rect, QColor colour, int tolerance = 40)
{
    int count = 0;
    rect &= shot.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += near(shot.pixelColor(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

// The contact list as the default skin draws it: two groups with online, offline and
// invisible contacts. Set QUORVALE_FORM_PNG_DIR to keep the pictures as PNG files.
class ContactListLook : public ::testing::Test, public ContactListFixture {
protected:
    void SetUp() override
    {
        bitmaps.ListItemBg = skinPicture("item.jpg");
        bitmaps.ListItemBgOn = skinPicture("item_on.jpg");
        bitmaps.ContactOnline = skinPicture("online.jpg");
        bitmaps.ContactOffline = skinPicture("offline.jpg");
        bitmaps.ListGroupSeparator = skinPicture("group.jpg");
        box.setBrushBitmap(skinPicture("contactlist_bg.jpg"));
        box.resize(300 + 2 * box.frameWidth(), 330 + 2 * box.frameWidth());

        data.SetUserValue("ann", "online", "1");
        data.SetUserValue("ann", "status", "Available");
        data.SetUserValue("carol", "online", "1");
        data.SetUserValue("carol", "displayname", "Carol (away from the desk)");
        data.SetUserValue("carol", "invisible", "1");
        data.SetUserValue("carol", "status", "Be Right Back...");
        data.SetUserValue("dave", "online", "1");
        data.SetUserValue("dave", "status", "Busy");
        TContactGroup& friends = *groups->AddGroup("Friends");
        for (const char* user : {"ann", "bob", "carol"})
            friends.AddContact(user);
        TContactGroup& work = *groups->AddGroup("Work%20Mates");
        for (const char* user : {"dave", "erin"})
            work.AddContact(user);
    }

    QImage shot(const char* name)
    {
        return testsupport::grabFormPng(*box.client(), name, QImage::Format_RGB32);
    }
};

TEST_F(ContactListLook, TwoGroupsWithTheirContacts)
{
    ASSERT_EQ(box.client()->width(), 300);
    const QImage image = shot("contact_list.png");
    const QImage item = bitmaps.ListItemBg;
    const QImage header = bitmaps.ListGroupSeparator;

    // Headers at 0 and 25 + 3 * 40; entries below them, each showing the item picture.
    const int headerTops[] = {0, 145};
    for (int top : headerTops)
        EXPECT_TRUE(near(image.pixelColor(250, top + 12), header.pixelColor(250, 12)));
    const int entryTops[] = {25, 65, 105, 170, 210};
    for (int top : entryTops) {
        SCOPED_TRACE(top);
        EXPECT_TRUE(near(image.pixelColor(290, top + 30), item.pixelColor(290, 30), 8));
    }
    // Below the last group the list's own tiled background shows.
    EXPECT_TRUE(near(image.pixelColor(150, 300), box.brushBitmap().pixelColor(150 % 16, 300 % 16), 8));

    // Status pictures: online (green) for ann, carol and dave; offline (grey) for bob and erin.
    const QColor online = bitmaps.ContactOnline.pixelColor(17, 19);
    const QColor offline = bitmaps.ContactOffline.pixelColor(17, 19);
    EXPECT_GT(online.green(), online.red() + 60);
    const bool isOnline[] = {true, false, true, true, false};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(image.pixelColor(2 + 17, entryTops[i] + 2 + 19), isOnline[i] ? online : offline, 16));
    }

    // Captions in bold brown on the header, names and status texts in the light text colour.
    const QColor caption(0x5B, 0x2E, 0x00);
    const QColor text(0xBA, 0xB7, 0x98);
    EXPECT_GT(countNear(image, group(0).Caption->geometry(), caption), 15);
    EXPECT_GT(countNear(image, group(1).Caption->geometry().translated(0, 145), caption), 15);
    EXPECT_EQ(group(1).Caption->caption(), QStringLiteral("Work Mates"));
    for (int i = 0; i < 5; ++i) {
        const TContactItem& e = i < 3 ? entry(0, i) : entry(1, i - 3);
        SCOPED_TRACE(e.User);
        EXPECT_GT(countNear(image, e.NameLabel->geometry().translated(0, entryTops[i]), text), 10);
    }
    EXPECT_GT(countNear(image, entry(0, 0).StatusLabel->geometry().translated(0, 25), text), 10);

    // The invisible contact's name is struck out: one row of its label is text-coloured
    // across most of its width.
    const QRect carol = entry(0, 2).NameLabel->geometry().translated(0, 105);
    int bestRow = 0;
    for (int y = carol.top(); y <= carol.bottom(); ++y)
        bestRow = std::max(bestRow, countNear(image, QRect(carol.left(), y, carol.width(), 1), text, 60));
    EXPECT_GT(bestRow, carol.width() * 8 / 10);
    const QRect bob = entry(0, 1).NameLabel->geometry().translated(0, 65);
    int bobRow = 0;
    for (int y = bob.top(); y <= bob.bottom(); ++y)
        bobRow = std::max(bobRow, countNear(image, QRect(bob.left(), y, bob.width(), 1), text, 60));
    EXPECT_LT(bobRow, bob.width() * 8 / 10);
}

TEST_F(ContactListLook, HoverAndHiddenOfflineContacts)
{
    handlers.ContactItemMouseMove(entry(0, 1).Background);
    groups->ShowOfflineFlag = 0;
    groups->HideOffline();
    const QImage image = shot("contact_list_hover_hidden.png");
    const QImage itemOn = bitmaps.ListItemBgOn;
    const QImage item = bitmaps.ListItemBg;
    const QImage header = bitmaps.ListGroupSeparator;
    // Friends keeps ann and carol; Work Mates, with dave only, starts at 25 + 2 * 40.
    EXPECT_EQ(group(0).Panel->height(), 105);
    EXPECT_EQ(group(1).Panel->y(), 105);
    EXPECT_TRUE(near(image.pixelColor(250, 105 + 12), header.pixelColor(250, 12)));
    EXPECT_TRUE(near(image.pixelColor(290, 130 + 30), item.pixelColor(290, 30), 8));
    // The hovered contact (bob) is hidden; showing offline contacts again shows him lit.
    groups->ShowOfflineFlag = 1;
    groups->ShowOffline();
    const QImage again = shot("contact_list_hover.png");
    EXPECT_TRUE(near(again.pixelColor(290, 65 + 30), itemOn.pixelColor(290, 30), 8));
    EXPECT_TRUE(near(again.pixelColor(290, 25 + 30), item.pixelColor(290, 30), 8));
}

} // namespace
