// On a real X server (Xvfb, when the machine has it) the windows of a signed-in client (the main
// window in either look, a conversation window, a dialog) carry the program's process id as _NET_WM_PID, read
// back from the X server as desktop tools read it (xprop). The test runs itself a second time
// on that server: the second run opens the windows and reads their property.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <string>

#include "app_client.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "core/forms/add_ctn_frm.h"
#include "support/demo_server.h"
#include "support/wait.h"

namespace {

constexpr const char* ChildVariable = "QUORVALE_WINDOW_PID_CHILD";
constexpr const char* CheckedLine = "window checked: ";

// _NET_WM_PID of the native window of widget as the X server holds it, as xprop prints it.
std::string processIdOnServer(const QWidget& widget)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(widget.winId()), QStringLiteral("_NET_WM_PID")});
    xprop.waitForFinished(30000);
    return xprop.readAllStandardOutput().trimmed().toStdString();
}

// The run on the X server: a client signed in to the demo server, its windows opened one by
// one and each window's property compared with the process id.
void checkClientWindows()
{
    testsupport::DemoServer server{testsupport::DemoServer::sampleAccounts()};
    server.setBotEnabled(false);
    ASSERT_TRUE(server.listen());
    apptest::SignedInClient alice{"127.0.0.1", server.port(), "alice"};
    core::TMainFrm& main = alice.main();
    ASSERT_TRUE(testsupport::waitUntil([&] { return main.isVisible(); }, 30000));
    main.MakeChat("bob");
    conversations::TChat* chat = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        chat = alice.client.app->chatWindows()->FindChatWindow("bob");
        return chat != nullptr;
    }, 30000));
    main.links().showAddContact();
    QWidget* dialog = alice.client.app->addCtnFrm();
    ASSERT_NE(dialog, nullptr);

    const std::string expected = "_NET_WM_PID(CARDINAL) = " + std::to_string(QCoreApplication::applicationPid());
    const std::pair<const char*, QWidget*> windows[] = {{"main window", &main}, {"conversation", chat}, {"dialog", dialog}};
    for (const auto& [what, window] : windows) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
        EXPECT_EQ(processIdOnServer(*window), expected);
        std::printf("%s%s\n", CheckedLine, what);
    }
    // The other look makes the main window's native window again.
    main.applyWindowLook(!main.themed());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 30000));
    EXPECT_EQ(processIdOnServer(main), expected) << "main window in its other look";
    std::printf("%smain window in its other look\n", CheckedLine);
    std::fflush(stdout);
}

} // namespace

TEST(WindowPidOnX11, ClientWindowsCarryTheProcessId)
{
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        checkClientWindows();
        return;
    }
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "no Xvfb or xprop";
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        number += server.readAllStandardOutput();
        return number.contains('\n');
    }, 30000));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(ChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WindowPidOnX11.ClientWindowsCarryTheProcessId")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(testsupport::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 240000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output.count(QLatin1String(CheckedLine)), 4) << output.toStdString();
    server.kill();
    server.waitForFinished();
}
