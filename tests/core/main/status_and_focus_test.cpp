// What the user meets right after signing in and after setting a status: the status the box
// shows is the one the server is told, the keyboard is on the contact list, and the tray icon
// brings the window back with one click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include "chrome_client.h"
#include "core/contacts/contact_groups.h"
#include "core/contacts/contact_item.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "platform/widgets/scroll_box.h"
#include "support/form_png.h"
#include "support/sign_in_digest.h"

using chrometest::ChromeClient;
using core::TMainFrm;
using testsupport::FakeImServer;
using testsupport::waitUntil;

namespace {

// Types text through the window, key by key, as the keyboard does.
void typeInto(QWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The server's side of alice's sign-in (appearing offline when offline), then an empty roster,
// which shows the contact list.
void scriptSignIn(FakeImServer& server, bool offline = false)
{
    server.expect("CHALLENGE 0:").send("CHALLENGE s1 1:abc");
    server.expect(std::string("AUTH 0 alice") + (offline ? " 0" : "") + ":" +
                  testsupport::SignInDigest("5f4dcc3b5aa765d61d8327deb882cf99", "abc"));
    server.send("AUTH s2 1:alice").send("CONTACTC s3 1:0").send("GROUPC s4 1:0").stall();
}

// A window of its own, active, as another program's window would be.
struct OtherWindow {
    OtherWindow()
    {
        widget.setGeometry(500, 300, 200, 100);
        widget.show();
        widget.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
    }
    QWidget widget;
};

void signIn(ChromeClient& client, FakeImServer& server, bool offline = false)
{
    TMainFrm& m = client.main;
    platform::IniFile config(platform::JoinPath(client.folder.path(), QStringLiteral("Config.ini")));
    config.writeString("ImServers", "PrimaryHost", server.host());
    config.writeInteger("ImServers", "PrimaryPort", server.port());
    m.IMclient().setHost(server.host());
    m.IMclient().setPort(server.port());
    m.UserId = "alice";
    m.Password = "5f4dcc3b5aa765d61d8327deb882cf99";
    m.protocol().AppearOffline = offline ? 1 : 0;
    m.IMclient().Open();
}

} // namespace

// Whatever the box shows when the sign-in completes is what the contacts are told: the
// server keeps the last session's status otherwise, and the box would say "Available" while
// the contacts read "Out to lunch".
TEST(StatusAfterSignIn, TheServerIsToldTheStatusTheBoxShows)
{
    struct Case {
        const char* what;
        QString boxText;
        bool offline;
        std::string sent;  // the line after QBIN (empty: none)
        QString boxAfter;
    };
    const Case cases[] = {
        {"a fresh start", QString(), false, "STATUS s2 1:Available", QStringLiteral("Available")},
        {"a status set before", QStringLiteral("Out to lunch"), false, "STATUS s2 1:Out to lunch",
         QStringLiteral("Out to lunch")},
        {"markup typed as a status", QStringLiteral("<img src=x width=30000>"), false,
         "STATUS s2 1:<img src=x width=30000>", QStringLiteral("<img src=x width=30000>")},
        {"a box left at appear offline, signing in visibly", QStringLiteral("* Appear Offline *"), false,
         "STATUS s2 1:Available", QStringLiteral("Available")},
        {"signing in appearing offline", QStringLiteral("Busy"), true, "", QStringLiteral("* Appear Offline *")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeImServer server;
        scriptSignIn(server, c.offline);
        ChromeClient client;
        TMainFrm& m = client.main;
        if (!c.boxText.isNull())
            m.StatusMsg->setEditText(c.boxText);
        signIn(client, server, c.offline);
        ASSERT_TRUE(waitUntil([&] { return !m.TabContacts->isHidden(); }));
        ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() >= 6; }));
        EXPECT_TRUE(server.failures().empty()) << server.failures().front();
        // The roster's own requests follow; the status line is the one after QBIN.
        const auto& lines = server.last().lines;
        ASSERT_EQ(lines.at(4), "QBIN s2:");
        std::vector<std::string> statusLines;
        for (const std::string& line : lines)
            if (line.rfind("STATUS ", 0) == 0)
                statusLines.push_back(line);
        if (c.sent.empty()) {
            EXPECT_TRUE(statusLines.empty());
        } else {
            EXPECT_EQ(lines.at(5), c.sent);
            EXPECT_EQ(statusLines.size(), 1u);
        }
        EXPECT_EQ(m.StatusMsg->currentText(), c.boxAfter);
    }
}

// After the sign-in and after every status change the keyboard is on the contact list, so the
// list's own keys work without a click first.
TEST(FocusOnTheContactList, AfterSignInAndAfterAStatusChange)
{
    FakeImServer server;
    scriptSignIn(server);
    ChromeClient client;
    TMainFrm& m = client.main;
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    // The user clicked into the status box before signing in.
    auto inStatusBox = [&] {
        return QApplication::focusWidget() == m.StatusMsg || QApplication::focusWidget() == m.StatusMsg->lineEdit();
    };
    QTest::mouseClick(m.StatusMsg->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(inStatusBox());
    signIn(client, server);
    ASSERT_TRUE(waitUntil([&] { return !m.TabContacts->isHidden(); }));
    EXPECT_EQ(QApplication::focusWidget(), m.ContactList);

    m.contactGroups().AddGroup("Friends")->AddContact("bob");
    m.contactGroups().AddGroup("Work")->AddContact("erin");
    m.HideListHints(); // as the server's group and contact answers do
    // The mouse rests on erin's row.
    QWidget* row = m.contactGroups().FindContact("erin")->Background;
    ASSERT_TRUE(waitUntil([&] { return row->isVisible() && row->width() > 40; }));
    m.ContactList->ensureWidgetVisible(row);
    QTest::mouseMove(m.windowHandle(), row->mapTo(&m, QPoint(150, 20)));
    ASSERT_TRUE(waitUntil([&] { return m.eventHandlers().LastControl() == row; }));
    platform::DialogScript script;
    auto shiftDelAsks = [&] {
        script.clear();
        script.cancel();
        QTest::keyClick(m.windowHandle(), Qt::Key_Delete, Qt::ShiftModifier);
        for (const platform::DialogQuestion& q : script.asked()) {
            if (q.text.rfind("Are you sure you want to delete erin", 0) == 0)
                return true;
            ADD_FAILURE() << q.text;
        }
        ADD_FAILURE() << "hovered: " << (m.eventHandlers().LastControl() ? m.eventHandlers().LastControl()->objectName().toStdString() : "none");
        return false;
    };

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a status typed and Enter",
         [&] {
             QTest::mouseClick(m.StatusMsg->lineEdit(), Qt::LeftButton);
             ASSERT_TRUE(inStatusBox());
             m.StatusMsg->lineEdit()->selectAll();
             typeInto(m.windowHandle(), QStringLiteral("Gone fishing"));
             QTest::keyClick(m.windowHandle(), Qt::Key_Return);
         }},
        {"markup typed as a status and Enter",
         [&] {
             QTest::mouseClick(m.StatusMsg->lineEdit(), Qt::LeftButton);
             ASSERT_TRUE(inStatusBox());
             m.StatusMsg->lineEdit()->selectAll();
             typeInto(m.windowHandle(), QStringLiteral("<b>x</b>"));
             QTest::keyClick(m.windowHandle(), Qt::Key_Return);
         }},
        {"a status chosen from the drop-down",
         [&] {
             QTest::mouseClick(m.StatusMsg->lineEdit(), Qt::LeftButton);
             ASSERT_TRUE(inStatusBox());
             m.StatusMsg->showPopup();
             QAbstractItemView* list = m.StatusMsg->view();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
             const QRect item = list->visualRect(list->model()->index(2, 0));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == m.ContactList; }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        EXPECT_TRUE(shiftDelAsks());
    }
    const auto& lines = server.last().lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "STATUS s4 1:Gone fishing"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "STATUS s4 1:<b>x</b>"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "STATUS s4 1:Busy"), lines.end());
}

// One click on the tray icon (the system tray's own activation signal) brings the window
// back in front, from wherever it was: hidden into the tray, minimised, or behind another
// window. The other activations leave it where it is.
TEST(TrayIconClick, OneClickShowsTheMainWindow)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    m.setTrayAvailable(true);
    auto* icon = m.trayIcon().findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);

    struct Case {
        const char* what;
        std::function<void()> before;
    };
    const Case cases[] = {
        {"hidden into the tray", [&] { m.hide(); }},
        {"minimised", [&] { m.setWindowState(Qt::WindowMinimized); }},
        {"behind another window", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OtherWindow other;
        c.before();
        // A middle click or a hostile flood of unknown reasons does nothing.
        for (int i = 0; i < 100; ++i)
            emit icon->activated(QSystemTrayIcon::MiddleClick);
        emit icon->activated(QSystemTrayIcon::Unknown);
        EXPECT_NE(QApplication::activeWindow(), &m);
        emit icon->activated(QSystemTrayIcon::Trigger);
        EXPECT_TRUE(m.isVisible());
        EXPECT_FALSE(m.isMinimized());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m));
        EXPECT_EQ(QApplication::activeWindow(), &m);
    }
}

// The status drop-down opens under the whole status box (its picture), in both looks and at
// every width, whatever the box holds.
TEST(StatusDropDown, IsAsWideAsTheStatusBox)
{
    struct Case {
        const char* what;
        bool themed;
        int width;
        QString text;
    };
    const Case cases[] = {
        {"themed, default width", true, TMainFrm::DesignWidth, QStringLiteral("Available")},
        {"themed, wide", true, 700, QStringLiteral("Available")},
        {"plain, default width", false, TMainFrm::DesignWidth, QStringLiteral("Available")},
        {"plain, smallest width", false, 1, QStringLiteral("Available")},
        {"a long typed status with markup", true, TMainFrm::DesignWidth,
         QStringLiteral("<b>") + QString(120, QLatin1Char('w')) + QStringLiteral("</b>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChromeClient client;
        TMainFrm& m = client.main;
        m.applyWindowLook(c.themed);
        m.resize(c.width, 600);
        m.FormResize();
        m.StatusMsg->setEditText(c.text);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        // The box's arrow, clicked.
        QTest::mouseClick(m.StatusMsg, Qt::LeftButton, {}, QPoint(m.StatusMsg->width() - 6, m.StatusMsg->height() / 2));
        QWidget* popup = m.StatusMsg->view()->window();
        ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
        const QRect box(m.StatusBoxBG->mapToGlobal(QPoint(0, 0)), m.StatusBoxBG->size());
        const QRect shown = popup->geometry();
        EXPECT_LE(shown.left(), box.left());
        EXPECT_GE(shown.right(), box.right());
        EXPECT_LT(shown.width(), 2 * std::max(box.width(), 400));
        if (!qEnvironmentVariableIsEmpty("QUORVALE_FORM_PNG_DIR")) {
            // The window with the open drop-down laid over it where it is on screen.
            QImage shot = m.grab().toImage();
            QPainter painter(&shot);
            painter.drawPixmap(m.mapFromGlobal(shown.topLeft()), popup->grab());
            painter.end();
            testsupport::savePng(shot, QStringLiteral("status_drop_down_") + QString::number(&c - cases) + ".png");
        }
        m.StatusMsg->hidePopup();
    }
}
