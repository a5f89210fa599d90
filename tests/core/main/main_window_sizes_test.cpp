// The main window at every size in both looks: the smallest size its layout fits in, the
// maximise button that toggles, the contact list's pictures that keep their look when the
// list is wide, the plain look after a start, and a new group scrolled into view. With
// QUORVALE_MAIN_PNG_DIR set to a folder, pictures of both looks at the minimum size, the
// default size and maximised.
#include <gtest/gtest.h>

#include <cstdio>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>

#include "chrome_client.h"
#include "sample_contacts.h"
#include "core/contacts/contact_groups.h"
#include "core/contacts/contact_item.h"
#include "core/main/main_chrome.h"
#include "html/viewer/html_view.h"
#include "platform/dialogs.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "platform/widgets/scroll_box.h"
#include "platform/window.h"

using chrometest::ChromeClient;
using core::TMainFrm;
using testsupport::FakeImServer;
using testsupport::waitUntil;

namespace {

void savePng(QWidget& w, const std::string& name)
{
    const QByteArray dir = qgetenv("QUORVALE_MAIN_PNG_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromStdString(name));
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPoint local = w->mapFromGlobal(global);
    QMouseEvent e(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// r inside the window's client area, in window coordinates.
QRect inWindow(const QWidget* control, const TMainFrm& m)
{
    return QRect(control->mapTo(&m, QPoint(0, 0)), control->size());
}

// What must hold at any size: nothing of the title bar, the profile panel or the status panel
// sits on something else, and the pages' controls stay inside the window.
void expectLayoutFits(const TMainFrm& m)
{
    if (m.themed()) {
        EXPECT_LE(inWindow(m.caption, m).right(), inWindow(m.Minimize, m).left());
        EXPECT_LE(inWindow(m.Maximize, m).right(), m.width());
        EXPECT_LE(inWindow(m.CloseWin, m).right(), m.width() - 5);
    }
    EXPECT_LT(inWindow(m.Greeting, m).right(), inWindow(m.AvatarFrame, m).left());
    EXPECT_LE(inWindow(m.StatusBoxBG, m).right(), inWindow(m.StatusPanel, m).right());
    for (const QWidget* c : {static_cast<const QWidget*>(m.AvatarFrame), static_cast<const QWidget*>(m.ContactList),
                             static_cast<const QWidget*>(m.Adverts), static_cast<const QWidget*>(m.StatusMsg)})
        EXPECT_TRUE(m.rect().contains(inWindow(c, m))) << c->objectName().toStdString();
    // Room for at least one group with one contact.
    EXPECT_GE(m.ContactList->height(), 65);
}

// At its smallest height the list shows a group with five contacts, unless the window would
// then not fit the work area: then it is as high as the work area allows with its frame, and
// still shows a group with one contact.
void expectListRowsAtTheSmallestHeight(const TMainFrm& m)
{
    const int fiveRows = core::TContactGroup::HeaderHeight + TMainFrm::MinimumListRows * core::TContactItem::PanelHeight;
    const int room = platform::WorkArea(&m).height() - (m.frameGeometry().height() - m.height());
    ASSERT_GT(room, 0);
    EXPECT_LE(m.minimumHeight(), room);
    if (m.minimumHeight() < room) {
        EXPECT_GE(m.ContactList->height(), fiveRows);
    } else {
        EXPECT_GE(m.ContactList->height(), core::TContactGroup::HeaderHeight + core::TContactItem::PanelHeight);
    }
}

} // namespace

TEST(MainWindowSizes, TheWindowIsNeverSmallerThanItsLayoutInEitherLook)
{
    for (const bool themed : {true, false}) {
        SCOPED_TRACE(themed ? "themed" : "plain");
        ChromeClient client;
        TMainFrm& m = client.main;
        m.applyWindowLook(themed);
        maintest::ShowSampleContacts(m);
        m.Greeting->setCaption(QStringLiteral("alice.longname"));
        // Sized down by the frame's grip to far below what it can take.
        m.setGeometry(100, 50, 350, 600);
        if (themed) {
            // The size grip dragged up and left, to 125 x 125.
            const QPoint grip = m.WindowFooter->mapToGlobal(QPoint(m.WindowFooter->width() - 2, 2));
            sendMouse(m.WindowFooter, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
            ASSERT_NE(platform::ActiveDrag(&m), platform::DragKind::None);
            const QPoint to = grip - QPoint(350 - 125, 600 - 125);
            sendMouse(m.WindowFooter, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            sendMouse(m.WindowFooter, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        } else {
            m.resize(125, 125);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(m.size(), m.minimumSize());
        EXPECT_EQ(m.minimumSize(), m.smallestLayoutSize());
        EXPECT_LE(m.minimumWidth(), TMainFrm::DesignWidth);
        expectLayoutFits(m);
        expectListRowsAtTheSmallestHeight(m);
        savePng(m, std::string("main_") + (themed ? "themed" : "plain") + "_smallest.png");
    }
}

// The same on a screen whose work area is 600 pixels high, lower than the themed window with
// five contact rows: this test program again, on such a screen.
TEST(MainWindowSizes, OnALowScreenTheSmallestWindowFitsTheWorkArea)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [{"name": "low", "x": 0, "y": 0, "width": 1024, "height": 600,)"
               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MainWindowSizes.TheWindowIsNeverSmallerThanItsLayoutInEitherLook:"
                                "MainWindowSizes.ReportTheWorkArea")});
    ASSERT_TRUE(child.waitForFinished(110000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("work area 1024x600"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << output.toStdString();
}

TEST(MainWindowSizes, ReportTheWorkArea)
{
    const QRect work = platform::WorkArea(nullptr);
    std::printf("work area %dx%d\n", work.width(), work.height());
    EXPECT_FALSE(work.isEmpty());
}

TEST(MainWindowSizes, EverySizeInBothLooks)
{
    for (const bool themed : {true, false}) {
        const std::string look = themed ? "themed" : "plain";
        SCOPED_TRACE(look);
        ChromeClient client;
        TMainFrm& m = client.main;
        m.applyWindowLook(themed);
        maintest::ShowSampleContacts(m);
        m.setGeometry(100, 50, TMainFrm::DesignWidth, 640);

        m.resize(1, 1);
        m.FormResize();
        expectLayoutFits(m);
        savePng(m, "main_" + look + "_minimum.png");

        m.resize(TMainFrm::DesignWidth, 640);
        m.FormResize();
        expectLayoutFits(m);
        savePng(m, "main_" + look + "_default.png");

        if (themed)
            m.chrome().MaximizeOnClick();
        else
            m.setWindowState(Qt::WindowMaximized);
        ASSERT_TRUE(waitUntil([&] { return m.width() > 2 * TMainFrm::DesignWidth; }));
        m.FormResize();
        expectLayoutFits(m);
        savePng(m, "main_" + look + "_maximised.png");
    }
}

// A wide list shows each group header and contact row as it is at the default size, only
// longer: no picture of the row is smeared across it.
TEST(MainWindowSizes, ListPicturesKeepTheirLookWhenTheListIsWide)
{
    ChromeClient client;
    TMainFrm& m = client.main;
    maintest::ShowSampleContacts(m);
    m.resize(TMainFrm::DesignWidth, 640);
    m.FormResize();
    const auto grabRows = [&m] {
        std::vector<QImage> rows;
        for (const auto& group : m.contactGroups().Groups()) {
            rows.push_back(group->HeaderPicture->grab().toImage());
            for (const auto& entry : group->Entries)
                rows.push_back(entry->Panel->grab().toImage());
        }
        return rows;
    };
    const std::vector<QImage> normal = grabRows();
    m.chrome().MaximizeOnClick();
    ASSERT_TRUE(m.isMaximized());
    m.FormResize();
    const std::vector<QImage> wide = grabRows();
    ASSERT_EQ(normal.size(), wide.size());
    for (std::size_t i = 0; i < normal.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_GT(wide[i].width(), normal[i].width() * 2);
        const int w = normal[i].width();
        int differing = 0;
        for (int y = 0; y < normal[i].height(); ++y) {
            // The part both show, and the wide row's added part against its own last column.
            for (int x = 0; x < w; ++x)
                differing += normal[i].pixel(x, y) != wide[i].pixel(x, y);
            for (int x = w; x < wide[i].width(); x += 37)
                differing += qGray(wide[i].pixel(x, y)) != qGray(normal[i].pixel(w - 1, y));
        }
        EXPECT_EQ(differing, 0);
    }
}

// Started in the plain look, the window's pieces that follow its size are placed for the size
// it shows at, and no round corner of the themed look is left on it.
TEST(MainWindowSizes, ThePlainLookAfterAStartIsPlacedForItsSize)
{
    testsupport::TempProgramFolder folder{testsupport::TempProgramFolder::Seed::Defaults};
    platform::IniFile(platform::JoinPath(folder.path(), QStringLiteral("Config.ini")))
        .writeBool("Appearence", "Themed", false);
    TMainFrm m(folder.path());
    QWidget login;
    login.setObjectName(QStringLiteral("LoginFRM"));
    core::ConfigurationCallbacks callbacks;
    callbacks.loginForm = &login;
    callbacks.messageBox = [](const std::string& text) { ADD_FAILURE() << text; };
    ASSERT_TRUE(core::LoadConfiguration(m, callbacks).empty());
    // "cfgpos.ini" gives the size before the window is shown.
    m.setGeometry(100, 50, 420, 640);
    m.show();
    ASSERT_TRUE(waitUntil([&] { return m.Desktop->width() == 420; }));
    // Signed in: the contacts page comes up.
    m.ShowTab("Contacts");
    EXPECT_EQ(m.AvatarFrame->x(), m.ProfilePanel->width() - 115);
    EXPECT_EQ(m.Adverts->x(), m.ClistAdminCenterBG->width() / 2 - m.Adverts->width() / 2);
    EXPECT_EQ(m.ClistAdminCenterBG->width(), 420);
    EXPECT_TRUE(m.mask().isEmpty());
    EXPECT_TRUE(m.Desktop->mask().isEmpty());
}

TEST(MainWindowSizes, ANewGroupIsScrolledIntoView)
{
    FakeImServer server;
    ChromeClient client(&server);
    TMainFrm& m = client.main;
    for (int i = 0; i < 12; ++i)
        m.contactGroups().AddGroup("Group " + std::to_string(i))->AddContact("user" + std::to_string(i));
    m.ShowTab("Contacts");
    m.ContactList->updateRange();
    ASSERT_GT(m.ContactList->verticalScrollBar()->maximum(), 0);
    ASSERT_EQ(m.ContactList->verticalScrollBar()->value(), 0);

    // The tools strip's "new group" button, as the mouse reaches it.
    platform::DialogScript script;
    script.input("Zeta");
    QTest::mouseMove(m.addgr, QPoint(4, 4));
    QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), QPointF(m.addgr->mapToGlobal(QPoint(4, 4))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m.addgr, &move);
    ASSERT_TRUE(m.addgr_on->isVisible());
    QTest::mouseClick(m.addgr_on, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_EQ(client.waitSent(1), std::vector<std::string>{"ADDGROUP s2:Zeta"});
    server.sendNow("ADDGROUP s3 1:Zeta\r\n");
    ASSERT_TRUE(waitUntil([&] { return m.contactGroups().FindGroup("Zeta") != nullptr; }));

    const QWidget* header = m.contactGroups().FindGroup("Zeta")->Panel;
    const QRect onView(header->mapTo(m.ContactList->viewport(), QPoint(0, 0)), header->size());
    EXPECT_TRUE(m.ContactList->viewport()->rect().contains(onView));
}
