/*
 * Tests the platform window helpers. They cover rounded-rectangle regions and widget masks, and
 * manual move and size drags started by system commands and then driven by synthetic mouse events.
 * They also cover the flash state, work-area queries and the keeping of windows inside the work
 * area, and the tray icon wrapper. Mouse events are built from global points and mapped into the
 * target at send time. Pending deferred deletions are flushed before a drag's end is checked
 * through ActiveDrag. The last test installs an application-wide work-area keeper, then deletes it
 * by object name so that later tests place their windows themselves.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>

#include "platform/window.h"

using platform::DragKind;

namespace {

void sendMouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The local position is computed from the widget's current place. A widget moved by an earlier
    // event therefore gets a different local point for the same global one.
    const QPointF local = target->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void press(QWidget* w, QPoint g) { sendMouse(w, QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton); }
// A move keeps the left button among the held buttons, which marks it as part of a drag. A move
// with no held button is sent directly in the last drag test.
void moveTo(QWidget* w, QPoint g) { sendMouse(w, QEvent::MouseMove, g, Qt::NoButton, Qt::LeftButton); }
void release(QWidget* w, QPoint g) { sendMouse(w, QEvent::MouseButtonRelease, g, Qt::LeftButton, Qt::NoButton); }

void dropDeferred()
{
    // Runs pending deleteLater requests without entering the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(WindowRegion, RoundRectangleLeavesTheCornersOut)
{
    // Uses the default corner radii. On a 200x100 rectangle, the corner point (3, 3) falls outside
    // the arc while (8, 8) falls inside it, and edge points 15 pixels from a corner are kept.
    const QRegion r = platform::RoundRectRegion(QRect(0, 0, 200, 100));
    // The corners themselves are cut away, symmetrically.
    for (QPoint p : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 99), QPoint(199, 99), QPoint(3, 3), QPoint(196, 96)})
        EXPECT_FALSE(r.contains(p)) << p.x() << "," << p.y();
    // Edges away from the corners, the middle, and points inside the corner arcs are kept.
    for (QPoint p : {QPoint(100, 0), QPoint(100, 99), QPoint(0, 50), QPoint(199, 50), QPoint(100, 50),
                     QPoint(15, 0), QPoint(0, 15), QPoint(8, 8), QPoint(191, 91)})
        EXPECT_TRUE(r.contains(p)) << p.x() << "," << p.y();
    // Rounding removes only corner pixels, so the region still reaches all four edges of the
    // rectangle.
    EXPECT_EQ(r.boundingRect(), QRect(0, 0, 200, 100));

    // Left-right and top-bottom mirror images.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(r.contains(QPoint(x, y)), r.contains(QPoint(199 - x, y))) << x << "," << y;
            ASSERT_EQ(r.contains(QPoint(x, y)), r.contains(QPoint(x, 99 - y))) << x << "," << y;
        }
}

TEST(WindowRegion, SmallAndOffsetRectangles)
{
    // An empty rectangle gives an empty region.
    EXPECT_TRUE(platform::RoundRectRegion(QRect()).isEmpty());
    // No rounding possible: the whole rectangle.
    EXPECT_EQ(platform::RoundRectRegion(QRect(5, 5, 10, 10), 0, 0), QRegion(QRect(5, 5, 10, 10)));
    const QRegion r = platform::RoundRectRegion(QRect(10, 20, 50, 40));
    EXPECT_EQ(r.boundingRect(), QRect(10, 20, 50, 40));
    // The offset rectangle is rounded at its own corner (10, 20), not at the origin, while its top
    // edge midpoint (35, 20) stays in.
    EXPECT_FALSE(r.contains(QPoint(10, 20)));
    EXPECT_TRUE(r.contains(QPoint(35, 20)));
    // Ellipses larger than the rectangle are taken at its size.
    EXPECT_EQ(platform::RoundRectRegion(QRect(0, 0, 20, 10), 30, 30).boundingRect(), QRect(0, 0, 20, 10));
}

TEST(WindowRegion, SetOnAWidgetMasksItsPainting)
{
    QWidget w;
    w.resize(120, 80);
    w.setAutoFillBackground(true);
    w.setStyleSheet("background: red");
    // The widget's mask becomes the default rounded region of its rectangle.
    platform::SetRoundRectRegion(&w, w.rect());
    EXPECT_EQ(w.mask(), platform::RoundRectRegion(QRect(0, 0, 120, 80)));
}

TEST(WindowDrag, MoveFollowsTheMouseUntilReleaseWhenTheSystemCannot)
{
    QWidget w;
    w.setWindowFlags(Qt::FramelessWindowHint);
    w.setGeometry(100, 100, 200, 150);
    w.show();
    // The window is at (100, 100) and the press is at global (150, 110). Each move places the
    // window at its start position plus the pointer's offset from the press point.
    const QPoint start(150, 110);
    press(&w, start);
    // The offscreen platform has no system move: the manual way is taken.
    ASSERT_EQ(platform::SendSysCommand(&w, platform::sys_command::Move, start), DragKind::Manual);
    EXPECT_EQ(platform::ActiveDrag(&w), DragKind::Manual);
    moveTo(&w, start + QPoint(30, -20));
    // (150, 110) + (30, -20) gives (130, 80).
    EXPECT_EQ(w.pos(), QPoint(130, 80));
    moveTo(&w, start + QPoint(-10, 5));
    // This offset is measured from the press, not from the previous move, so the result is (100 -
    // 10, 100 + 5) = (90, 105).
    EXPECT_EQ(w.pos(), QPoint(90, 105));
    release(&w, start + QPoint(-10, 5));
    dropDeferred();
    EXPECT_EQ(platform::ActiveDrag(&w), DragKind::None);
    // After the release and the flush, a further move leaves the window where it is, and its size
    // never changed.
    moveTo(&w, start + QPoint(50, 50));
    EXPECT_EQ(w.pos(), QPoint(90, 105));
    EXPECT_EQ(w.size(), QSize(200, 150));
}

TEST(WindowDrag, SizingCommandsMoveTheirEdgesAndKeepTheMinimum)
{
    struct Case {
        unsigned command;
        QPoint delta;
        QRect expected;
    } cases[] = {
        {platform::sys_command::SizeRight, {40, 99}, QRect(100, 100, 240, 150)},
        {platform::sys_command::SizeLeft, {-20, 99}, QRect(80, 100, 220, 150)},
        {platform::sys_command::SizeBottomRight, {10, 30}, QRect(100, 100, 210, 180)},
        {platform::sys_command::SizeBottomLeft, {15, 10}, QRect(115, 100, 185, 160)},
        // Narrower than the minimum (50 x 40): the opposite edge stays, the size stops there.
        {platform::sys_command::SizeLeft, {500, 0}, QRect(250, 100, 50, 150)},
        {platform::sys_command::SizeBottomRight, {-500, -500}, QRect(100, 100, 50, 40)},
    };
    // A fresh window is made for each case, so every case starts from the same geometry.
    for (const Case& c : cases) {
        QWidget w;
        w.setWindowFlags(Qt::FramelessWindowHint);
        w.setMinimumSize(50, 40);
        w.setGeometry(100, 100, 200, 150);
        w.show();
        const QPoint start(120, 120);
        press(&w, start);
        ASSERT_EQ(platform::SendSysCommand(&w, c.command, start), DragKind::Manual);
        moveTo(&w, start + c.delta);
        release(&w, start + c.delta);
        dropDeferred();
        // The command is printed in hex when a case fails.
        EXPECT_EQ(w.geometry(), c.expected) << std::hex << c.command;
    }
}

TEST(WindowDrag, MoveWithoutTheButtonEndsTheDragAndUnknownCommandsDoNothing)
{
    QWidget w;
    w.setGeometry(10, 10, 100, 100);
    w.show();
    const QPoint before = w.pos();
    // A command code these helpers do not know, and a null widget, both start no drag.
    EXPECT_EQ(platform::SendSysCommand(&w, 0xF010, QPoint(20, 20)), DragKind::None);
    EXPECT_EQ(platform::SendSysCommand(nullptr, platform::sys_command::Move, QPoint()), DragKind::None);
    ASSERT_EQ(platform::SystemMove(&w, QPoint(20, 20)), DragKind::Manual);
    // A move that reports no held button ends the manual drag, and the window stays where it was.
    sendMouse(&w, QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::NoButton);
    dropDeferred();
    EXPECT_EQ(platform::ActiveDrag(&w), DragKind::None);
    EXPECT_EQ(w.pos(), before);
}

TEST(WindowFlash, AlertsAndRecordsTheHighlight)
{
    QWidget w;
    w.show();
    EXPECT_FALSE(platform::WindowFlashState(&w).highlighted);
    // Turning the flash on sets the highlight and counts one alert; turning it off clears only the
    // highlight. The second call with true therefore brings the alert count to 2.
    platform::FlashWindow(&w, true);
    EXPECT_TRUE(platform::WindowFlashState(&w).highlighted);
    platform::FlashWindow(&w, false);
    EXPECT_FALSE(platform::WindowFlashState(&w).highlighted);
    platform::FlashWindow(&w, true);
    EXPECT_EQ(platform::WindowFlashState(&w).alerts, 2);
    // A child stands for its window.
    QWidget child(&w);
    // A child widget reports the state of its top-level window.
    EXPECT_EQ(platform::WindowFlashState(&child).alerts, 2);
}

TEST(WorkArea, IsTheAvailablePartOfTheWindowsScreen)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    // Without a widget, the work area lies inside the primary screen's geometry. With a widget, it
    // equals the available geometry of that widget's screen.
    const QRect area = platform::WorkArea();
    EXPECT_FALSE(area.isEmpty());
    EXPECT_TRUE(primary->geometry().contains(area));
    QWidget w;
    w.show();
    EXPECT_EQ(platform::WorkArea(&w), w.screen()->availableGeometry());
}

TEST(TrayIcon, AddRemoveTipAndButtons)
{
    platform::TrayIcon tray;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    tray.setIcon(QIcon(pixmap));
    EXPECT_FALSE(tray.icon().isNull());
    EXPECT_FALSE(tray.added());
    tray.add();
    EXPECT_TRUE(tray.added());

    // Tips longer than the field are cut at 127 characters.
    tray.setTip(std::string(200, 'x'));
    EXPECT_EQ(tray.tip(), std::string(127, 'x'));
    tray.setTip("Quorvale Messenger");
    EXPECT_EQ(tray.tip(), "Quorvale Messenger");
    // Counted in characters of any script, never cut inside one.
    std::string greek;
    std::string emoji;
    for (int i = 0; i < 200; ++i) {
        greek += "\xce\xa9";
        emoji += "\xf0\x9f\x98\x80";
    }
    tray.setTip(greek);
    EXPECT_EQ(tray.tip(), greek.substr(0, 127 * 2));
    tray.setTip("a" + emoji);
    EXPECT_EQ(tray.tip(), "a" + emoji.substr(0, 126 * 4));

    QSignalSpy left(&tray, &platform::TrayIcon::leftButtonDown);
    QSignalSpy right(&tray, &platform::TrayIcon::rightButtonDown);
    // Trigger maps to leftButtonDown and Context to rightButtonDown, while MiddleClick raises
    // neither signal.
    tray.activate(QSystemTrayIcon::Trigger);
    tray.activate(QSystemTrayIcon::Context);
    tray.activate(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(right.count(), 1);
    tray.remove();
    EXPECT_FALSE(tray.added());
}

// Windows kept inside the work area: moved back from each edge, cut to the area when larger,
// and, with the application-wide keeper, a window without a place of its own centred over its
// owner; tool windows are left where they are put.
TEST(WorkArea, WindowsAreKeptInsideIt)
{
    const QRect area = platform::WorkArea();
    struct Case {
        const char* name;
        QRect placed;
        QRect expected;
    };
    // "Below" would end 140 rows past the area. It is moved up until its last row, top + 199, sits
    // on area.bottom(). "Right" is moved left the same way, to area.right() - 299.
    const Case cases[] = {
        {"Below", {area.left() + 40, area.bottom() - 60, 300, 200}, {area.left() + 40, area.bottom() - 199, 300, 200}},
        {"Right", {area.right() - 10, area.top() + 30, 300, 200}, {area.right() - 299, area.top() + 30, 300, 200}},
        {"AboveLeft", {area.left() - 50, area.top() - 20, 300, 200}, {area.left(), area.top(), 300, 200}},
        {"Inside", {area.left() + 5, area.top() + 5, 300, 200}, {area.left() + 5, area.top() + 5, 300, 200}},
        {"Larger", {area.left() + 5, area.top() + 5, area.width() + 80, area.height() + 80}, area},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget w;
        w.setGeometry(c.placed);
        platform::KeepInsideWorkArea(&w);
        EXPECT_EQ(w.geometry(), c.expected);
    }

    // The keeper is installed twice, which exercises a repeated install. The cleanup below removes
    // the child found by its object name.
    platform::KeepWindowsInsideWorkArea();
    platform::KeepWindowsInsideWorkArea();
    QWidget owner;
    owner.setGeometry(area.left() + 100, area.top() + 100, 400, 300);
    owner.show();
    QWidget dialog(&owner, Qt::Dialog);
    dialog.resize(200, 100);
    dialog.show();
    // The dialog is centred on its owner's frame, with rounding allowed for up to 2 pixels in all.
    EXPECT_LE((dialog.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
    QWidget hanging;
    // This window would hang 80 rows past the bottom of the area. The keeper moves it inside when
    // it is shown.
    hanging.setGeometry(area.left() + 10, area.bottom() - 20, 200, 100);
    hanging.show();
    EXPECT_TRUE(area.contains(hanging.frameGeometry()));
    QWidget tool(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    tool.setGeometry(area.right() + 1, area.bottom() - 50, 100, 40);
    tool.show();
    // A tool window keeps its place even though it starts just past the area's right edge.
    EXPECT_EQ(tool.x(), area.right() + 1);
    // The other tests place their windows themselves.
    delete qApp->findChild<QObject*>(QStringLiteral("platformWorkAreaKeeper"));
}

