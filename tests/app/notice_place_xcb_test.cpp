// A presence notice slides in at the bottom right of the work area on a real X server under a
// real window manager (fluxbox), which puts a window mapped beside the screen (where a notice's
// slide starts) at a place of its own choosing, at the top of the screen: the notice ends where
// it belongs all the same, as the X server has it.
#include <gtest/gtest.h>

#include <string>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include "app_client.h"
#include "core/forms/popup_frm.h"
#include "on_x_server.h"
#include "platform/window.h"
#include "support/fake_im_server.h"
#include "support/form_png.h"
#include "support/wait.h"

using testsupport::waitUntil;

namespace {

// The output of an X tool (xprop, xwininfo) run to its end.
std::string runTool(const char* tool, const QStringList& arguments)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(QLatin1String(tool)), arguments);
    process.waitForFinished(30000);
    return process.readAllStandardOutput().toStdString();
}

// Where the X server has the window's top left corner (on the root window), as xwininfo says.
QPoint placeOnServer(const QWidget& window)
{
    const std::string info = runTool("xwininfo", {QStringLiteral("-id"), QString::number(window.winId())});
    auto number = [&](const std::string& label) {
        const std::size_t at = info.find(label);
        return at == std::string::npos ? -100000 : std::stoi(info.substr(at + label.size()));
    };
    return {number("Absolute upper-left X:"), number("Absolute upper-left Y:")};
}

void checkNoticePlace()
{
    QProcess wm;
    wm.start(QStandardPaths::findExecutable(QStringLiteral("fluxbox")), {});
    ASSERT_TRUE(wm.waitForStarted());
    // The window manager has taken the screen once it names itself on the root window.
    ASSERT_TRUE(waitUntil(
        [] {
            return runTool("xprop", {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                       .find("window id") != std::string::npos;
        },
        60000));

    testsupport::FakeImServer server;
    server.expect("CHALLENGE 0:").send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    apptest::SignedInClient alice(server.host(), server.port(), "alice");
    core::TMainFrm& main = alice.main();
    ASSERT_TRUE(waitUntil([&] { return main.UserId == "alice" && !server.last().lines.empty(); }, 60000));
    server.sendNow("CONTACTC s3 1:1\r\nGROUPC s4 1:1\r\nQGROUPS s5 1:Friends\r\n"
                   "QCONTACTS s6 * Friends 0:bob|Bob|0\r\n");
    ASSERT_TRUE(waitUntil([&] { return main.contactGroups().ContactNames().count() == 1; }, 60000));

    // bob signs in: the server says so.
    server.sendNow("QSTATUS s7 bob 1:Available\r\n");
    ASSERT_TRUE(waitUntil([&] { return main.popups().size() == 1 && main.popups()[0]->isVisible(); }, 60000));
    core::TPopupFrm* notice = main.popups()[0];
    EXPECT_EQ(notice->text(), "bob has signed in");
    // Held once the slide is over; the window manager has had its say by then.
    notice->Timer1->setInterval(10 * 60 * 1000);
    ASSERT_TRUE(waitUntil([&] { return notice->Timer1->isActive(); }, 60000));
    const QRect work = platform::WorkArea(&main);
    const QPoint expected(work.right() + 1 - core::TPopupFrm::FormWidth, work.bottom() + 1 - core::TPopupFrm::FormHeight);
    EXPECT_TRUE(waitUntil([&] { return placeOnServer(*notice) == expected; }, 30000))
        << "the notice is at " << placeOnServer(*notice).x() << "," << placeOnServer(*notice).y() << ", not at "
        << expected.x() << "," << expected.y();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        testsupport::savePng(screen->grabWindow(0).toImage(), "notice_under_a_window_manager.png");
    apptest::reportChecked("the notice is at the bottom right of the work area");

    wm.kill();
    wm.waitForFinished();
}

} // namespace

TEST(NoticePlaceOnX11, ANoticeEndsAtTheBottomRightUnderAWindowManager)
{
    if (apptest::onXServer())
        return checkNoticePlace();
    QUORVALE_NEEDS(apptest::haveTool("fluxbox"), "fluxbox");
    QUORVALE_NEEDS(apptest::haveTool("xwininfo"), "xwininfo");
    apptest::runOnXServer(1);
}
