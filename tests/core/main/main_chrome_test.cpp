// The skinned main window's own title bar, frame and strips: image buttons swapping their
// pictures, moving and sizing by the mouse, the title buttons, the navigation strip, the
// contact-list tools, the tray icon, and the layout with its re-stretched skin pictures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "chrome_client.h"
#include "core/main/main_chrome.h"
#include "core/contacts/contact_groups.h"
#include "core/skin/skin_picture.h"
#include "html/viewer/html_view.h"
#include "html/viewer/paint_panel.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "platform/widgets/scroll_box.h"

using chrometest::ChromeClient;
using core::TMainFrm;

namespace {

void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint local = {2, 2})
{
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
void hover(QWidget* w)
{
    mouse(w, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
}
void press(QWidget* w, Qt::MouseButton button = Qt::LeftButton, QPoint local = {2, 2})
{
    mouse(w, QEvent::MouseButtonPress, button, button, local);
}
void click(QWidget* w)
{
    press(w);
    mouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
}
// The mouse, with the left button held, at a global point; then the button released there.
void dragTo(QWidget* w, QPoint global)
{
    const QPoint local = w->mapFromGlobal(global);
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), QPointF(global), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// A shown window hears of its new size from the window system, after the call.
void resizeWindow(TMainFrm& m, int width, int height)
{
    m.resize(width, height);
    EXPECT_TRUE(testsupport::waitUntil([&] { return m.Desktop->width() == width - 20 || m.NoThemeMainMenu->isVisible(); }));
    QCoreApplication::processEvents();
}

std::string shown(std::initializer_list<QWidget*> controls)
{
    std::string s;
    for (QWidget* c : controls)
        s += c->isHidden() ? '.' : 'x';
    return s;
}

} // namespace

TEST(MainChrome, ImageButtonsSwapTheirPicturesAsTheMouseMoves)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    struct Case {
        QWidget* trigger;
        std::initializer_list<QWidget*> watched;
        const char* before; // x = shown, . = hidden
        const char* after;
    };
    const Case cases[] = {
        // Title buttons: MinimizeOn, MaximizeOn, CloseOn.
        {m.Minimize, {m.MinimizeOn, m.MaximizeOn, m.CloseOn}, "xxx", "x.."},
        {m.Maximize, {m.MinimizeOn, m.MaximizeOn, m.CloseOn}, "xxx", ".x."},
        {m.CloseWin, {m.MinimizeOn, m.MaximizeOn, m.CloseOn}, "xxx", "..x"},
        {m.MainTitleIMG, {m.MinimizeOn, m.MaximizeOn, m.CloseOn}, "xxx", "x.x"},
        // Navigation strip: ContactsBtn, ContactsBtnOver, IRCBTN, IRCBTNOver.
        {m.ContactsBtn, {m.ContactsBtn, m.ContactsBtnOver, m.IRCBTN, m.IRCBTNOver}, "x.xx", ".xx."},
        {m.IRCBTN, {m.ContactsBtn, m.ContactsBtnOver, m.IRCBTN, m.IRCBTNOver}, ".xxx", "x..x"},
        {m.NavBar->client(), {m.ContactsBtn, m.ContactsBtnOver, m.IRCBTN, m.IRCBTNOver}, ".x.x", "x..x"},
        // Over the strip with the contacts button not lit: nothing changes.
        {m.NavBar->client(), {m.ContactsBtn, m.ContactsBtnOver, m.IRCBTN, m.IRCBTNOver}, "..xx", "..xx"},
        // Contact-list tools: addctn, addctn_on, addgr, addgr_on.
        {m.addctn, {m.addctn, m.addctn_on, m.addgr, m.addgr_on}, "x..x", ".xx."},
        {m.addgr, {m.addctn, m.addctn_on, m.addgr, m.addgr_on}, ".xx.", "x..x"},
        {m.Image1, {m.addctn, m.addctn_on, m.addgr, m.addgr_on}, ".x.x", "x.x."},
    };
    for (const Case& c : cases) {
        auto it = c.watched.begin();
        for (const char* s = c.before; *s; ++s, ++it)
            (*it)->setVisible(*s == 'x');
        hover(c.trigger);
        EXPECT_EQ(shown(c.watched), c.after) << c.trigger->objectName().toStdString() << " from " << c.before;
    }

    // Leaving a hover picture puts the normal one back.
    m.ContactsBtn->hide();
    m.ContactsBtnOver->show();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m.ContactsBtnOver, &leave);
    EXPECT_EQ(shown({m.ContactsBtn, m.ContactsBtnOver}), "x.");
    m.CloseOn->show();
    QCoreApplication::sendEvent(m.CloseOn, &leave);
    EXPECT_EQ(shown({m.CloseWin, m.CloseOn}), "x.");
}

TEST(MainChrome, TheCaptionMovesTheWindowAndTheFrameSizesIt)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    const QRect start = m.geometry();
    struct Case {
        QWidget* grip;
        QPoint delta;
        QRect expected;
    };
    const Case cases[] = {
        {m.caption, {30, 20}, start.translated(30, 20)},
        {m.MainTitleIMG, {-10, 5}, start.translated(-10, 5)},
        {m.WinSideR, {40, 9}, start.adjusted(0, 0, 40, 0)},
        {m.WinSideL, {-40, 9}, start.adjusted(-40, 0, 0, 0)},
        {m.WindowFooter, {30, 20}, start.adjusted(0, 0, 30, 20)},
    };
    for (const Case& c : cases) {
        m.setGeometry(start);
        const QPoint at = c.grip->mapToGlobal(QPoint(2, 2));
        press(c.grip);
        // Offscreen there is no window system to do it: the window follows the mouse itself.
        EXPECT_EQ(platform::ActiveDrag(&m), platform::DragKind::Manual) << c.grip->objectName().toStdString();
        dragTo(c.grip, at + c.delta);
        EXPECT_EQ(m.geometry(), c.expected) << c.grip->objectName().toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(platform::ActiveDrag(&m), platform::DragKind::None);
    }

    // Other buttons do nothing.
    m.setGeometry(start);
    for (QWidget* grip : {static_cast<QWidget*>(m.caption), static_cast<QWidget*>(m.WinSideR)}) {
        press(grip, Qt::RightButton);
        EXPECT_EQ(platform::ActiveDrag(&m), platform::DragKind::None);
    }

    // Maximised, a drag on the caption brings the window back to its normal size, under the
    // pointer at the same place across the caption, and moves it.
    m.setGeometry(start);
    click(m.MaximizeOn);
    ASSERT_TRUE(m.isMaximized());
    const QPoint grab = m.caption->mapToGlobal(QPoint(40, 6));
    const int across = grab.x() - m.x();
    press(m.caption, Qt::LeftButton, QPoint(40, 6));
    EXPECT_FALSE(m.isMaximized());
    EXPECT_EQ(m.size(), start.size());
    EXPECT_EQ(m.x(), grab.x() - across * start.width() / platform::WorkArea(&m).width());
    EXPECT_EQ(platform::ActiveDrag(&m), platform::DragKind::Manual);
    dragTo(m.caption, grab + QPoint(30, 40));
    EXPECT_EQ(m.size(), start.size());
    EXPECT_EQ(m.y(), platform::WorkArea(&m).y() + 40);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The frame still sizes a maximised window.
    m.setWindowState(Qt::WindowMaximized);
    press(m.WindowFooter);
    EXPECT_EQ(platform::ActiveDrag(&m), platform::DragKind::Manual);
    dragTo(m.WindowFooter, m.WindowFooter->mapToGlobal(QPoint(2, 2)));
}

TEST(MainChrome, TitleButtons)
{
    ChromeClient client;
    TMainFrm& m = client.main;

    // Maximise fills the work area; a second click gives the normal state, size and place
    // back, and a third maximises again.
    const QRect normal = m.geometry();
    click(m.MaximizeOn);
    EXPECT_TRUE(m.isMaximized());
    EXPECT_EQ(m.geometry(), platform::WorkArea(&m));
    click(m.MaximizeOn);
    EXPECT_FALSE(m.isMaximized());
    EXPECT_EQ(m.geometry(), normal);
    click(m.MaximizeOn);
    EXPECT_EQ(m.geometry(), platform::WorkArea(&m));
    click(m.MaximizeOn);
    EXPECT_EQ(m.geometry(), normal);

    // Minimise hides the window into the notification area; without one it stays on the task
    // bar, minimised.
    m.setTrayAvailable(false);
    click(m.MinimizeOn);
    EXPECT_TRUE(m.isMinimized());
    EXPECT_FALSE(m.isHidden());
    m.setWindowState(Qt::WindowNoState);
    m.setTrayAvailable(true);
    click(m.MinimizeOn);
    EXPECT_TRUE(m.isMinimized());
    EXPECT_TRUE(m.isHidden());
    // The tray icon's left button brings it back in its normal state.
    m.trayIcon().activate(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(m.isHidden());
    EXPECT_FALSE(m.isMinimized());

    // The menu button opens the title-bar menu below the title bar's left corner.
    click(m.IMmenu);
    ASSERT_TRUE(m.MainMenu->isVisible());
    EXPECT_EQ(m.MainMenu->pos(), QPoint(m.x() + 8, m.y() + m.WinHandle->height()));
    m.MainMenu->hide();

    // Close saves the geometry and ends the application.
    click(m.CloseOn);
    EXPECT_EQ(client.calls, std::vector<std::string>{"terminate"});
    platform::IniFile positions(client.folder.file(QStringLiteral("cfgpos.ini")));
    EXPECT_EQ(positions.readInteger("Size", "Width", 0), m.width());
}

TEST(MainChrome, TrayIconMenuAndMinimising)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    m.setTrayAvailable(true);
    m.trayIcon().activate(QSystemTrayIcon::Context);
    EXPECT_TRUE(m.TraYMenu->isVisible());
    m.TraYMenu->hide();
    // Other messages of the icon do nothing.
    m.WMTrayIcon(512);
    EXPECT_FALSE(m.TraYMenu->isVisible());
    EXPECT_FALSE(m.isHidden());

    // Minimised by the window system: hidden as well.
    m.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(m.isHidden());
    m.WMTrayIcon(TMainFrm::TrayLeftButtonDown);
    EXPECT_FALSE(m.isHidden());
    EXPECT_EQ(m.windowState(), Qt::WindowNoState);
}

TEST(MainChrome, NavigationStrip)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    click(m.ContactsBtnOver);
    EXPECT_FALSE(m.TabContacts->isHidden());
    click(m.IRCBTNOver);
    EXPECT_FALSE(m.TabIrc->isHidden());
    EXPECT_TRUE(m.TabContacts->isHidden());

    // The arrows move the strip's contents 35 pixels at a time.
    const int contacts = m.ContactsBtn->x();
    const int irc = m.IRCBTNOver->x();
    press(m.NavLeft);
    press(m.NavLeft);
    EXPECT_EQ(m.ContactsBtn->x(), contacts - 70);
    EXPECT_EQ(m.IRCBTNOver->x(), irc - 70);
    press(m.NavRight);
    EXPECT_EQ(m.ContactsBtn->x(), contacts - 35);
    press(m.NavRight, Qt::RightButton);
    EXPECT_EQ(m.ContactsBtn->x(), contacts - 35);
}

TEST(MainChrome, ContactToolsAndTheAdvertisement)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    platform::DialogScript script;
    // No group yet: "New Contact" offers to make one first.
    script.no();
    click(m.addctn_on);
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].kind, platform::DialogKind::YesNo);
    m.contactGroups().AddGroup("Friends");
    click(m.addctn_on);
    EXPECT_EQ(client.calls, std::vector<std::string>{"show add contact"});
    script.cancel();
    click(m.addgr_on);
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[1].title, "Create new contact group...");

    // The advertisement's picture, clicked where the screen shows it.
    QWidget* strip = m.Adverts->PaintPanel();
    strip->grab();
    click(strip);
    EXPECT_EQ(client.calls.back(), "open http://www.quorvale.com/");

    // The own picture opens the window that changes it.
    click(m.Avatar);
    EXPECT_EQ(client.calls.back(), "show avatar");
}

TEST(MainChrome, ResizingReStretchesListedSkinPicturesFromTheirOriginals)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    m.ShowTab("Contacts");
    // A picture red on the left half and blue on the right.
    QImage original(20, 10, QImage::Format_RGB32);
    original.fill(Qt::red);
    QPainter(&original).fillRect(10, 0, 10, 10, Qt::blue);
    m.Image1->setPicture(original);
    m.StatusBoxBG->setPicture(original);
    // "Image10" is listed: "Image1" is part of that name, so it is stretched too.
    m.mainWindowSkin().stretchList = platform::StringList(std::vector<std::string>{"WindowFooter", "Image10"});

    resizeWindow(m, 420, 500);
    EXPECT_EQ(m.Image1->picture().size(), m.Image1->size());
    EXPECT_EQ(m.StatusBoxBG->picture().size(), original.size()); // not listed
    // Shrunk to one pixel and grown again: still made from the two-coloured original.
    m.Image1->resize(1, 1);
    core::StretchBackground(m.Image1);
    resizeWindow(m, 440, 500);
    const QImage& stretched = m.Image1->picture();
    ASSERT_EQ(stretched.size(), m.Image1->size());
    EXPECT_EQ(QColor(stretched.pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(stretched.pixel(stretched.width() - 1, 0)), QColor(Qt::blue));
    // Round corners for the window and the desktop, following the size.
    EXPECT_EQ(m.mask(), platform::RoundRectRegion(m.rect()));
    EXPECT_EQ(m.Desktop->mask(), platform::RoundRectRegion(m.Desktop->rect()));
    EXPECT_EQ(m.ListHints->y() + m.ListHints->height(), m.ContactList->height());

    // The plain look stretches nothing itself.
    m.applyWindowLook(false);
    m.Image1->setPicture(original);
    resizeWindow(m, 460, 500);
    EXPECT_EQ(m.Image1->picture().size(), original.size());
}

TEST(MainChrome, AContactPictureDroppedOnTheWindowsSurfaceBringsTheIrcPanelThere)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    m.ShowTab("Contacts");
    core::TContactItem* bob = m.contactGroups().AddGroup("Friends")->AddContact("bob");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    QWindow* window = m.windowHandle();
    const QPoint from = bob->Background->mapTo(&m, QPoint(150, 20));
    // Between the left side and the desktop: the window itself.
    const QPoint to(7, 300);
    ASSERT_EQ(m.childAt(to), nullptr);
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QTest::mouseMove(window, from + QPoint(10, 2));
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m.IRCqconnectPanel->pos(), m.TabIrc->mapFrom(&m, to));
    EXPECT_EQ(m.contactGroups().Groups().front()->Entries.size(), 1u);
}
