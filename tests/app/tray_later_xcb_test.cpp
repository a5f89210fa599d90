// A desktop session may start its panel (the notification area) after the program: the
// client's tray icon then appears in it, on a real X server with a real notification area
// (trayer).
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include "app_client.h"
#include "platform/window.h"
#include "on_x_server.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

namespace {

// Starts the client with its main window, checks that the tray icon has no place while no
// notification area runs, then starts trayer and waits for the icon to get one.
void checkIconDocksLater()
{
    testsupport::TempProgramFolder folder{testsupport::TempProgramFolder::Seed::Defaults};
    apptest::Client client{folder};
    core::TMainFrm& main = client.startWithMainWindow();
    // A notification area already running would make the later docking prove nothing.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "a notification area runs before the test starts one";
    auto* icon = main.trayIcon().findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    // An empty geometry is taken as the icon not being docked anywhere.
    EXPECT_TRUE(icon->geometry().isEmpty()) << "docked with no notification area";

    QProcess tray;
    // trayer gets a strip 120 by 28 pixels on the bottom edge of the screen.
    tray.start(QStandardPaths::findExecutable(QStringLiteral("trayer")),
               {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--widthtype"),
                QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                QStringLiteral("28")});
    ASSERT_TRUE(tray.waitForStarted());
    // The icon must gain a non-empty geometry within 60000 ms of trayer starting.
    EXPECT_TRUE(testsupport::waitUntil([&]() -> bool { return !icon->geometry().isEmpty(); }, 60000))
        << "the icon never appeared in the notification area started after the program";
    apptest::reportChecked("the icon is in the notification area");
    // trayer is killed and waited for, so it does not outlive the check.
    tray.kill();
    tray.waitForFinished();
}

} // namespace

TEST(TrayOnX11, TheIconAppearsInANotificationAreaStartedLater)
{
    // Under an X server the check runs here; otherwise trayer must be installed before
    // runOnXServer is called.
    if (apptest::onXServer())
        return checkIconDocksLater();
    QUORVALE_NEEDS(apptest::haveTool("trayer"), "trayer");
    apptest::runOnXServer(1);
}
