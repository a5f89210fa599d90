// On a real X server the windows of a signed-in client (the main window in either look, a
// conversation window, a dialog) carry the program's process id as _NET_WM_PID, read back from
// the X server as desktop tools read it (xprop).
#include <gtest/gtest.h>

#include <string>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include "app_client.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "core/forms/add_ctn_frm.h"
#include "on_x_server.h"
#include "support/demo_server.h"
#include "support/wait.h"

namespace {

// _NET_WM_PID of the native window of widget as the X server holds it, as xprop prints it.
std::string processIdOnServer(const QWidget& widget)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(widget.winId()), QStringLiteral("_NET_WM_PID")});
    xprop.waitForFinished(30000);
    return xprop.readAllStandardOutput().trimmed().toStdString();
}

// A client signed in to the demo server, its windows opened one by one and each window's
// property compared with the process id.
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
        apptest::reportChecked(what);
    }
    // The other look makes the main window's native window again.
    main.applyWindowLook(!main.themed());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 30000));
    EXPECT_EQ(processIdOnServer(main), expected) << "main window in its other look";
    apptest::reportChecked("main window in its other look");
}

} // namespace

TEST(WindowPidOnX11, ClientWindowsCarryTheProcessId)
{
    if (apptest::onXServer())
        return checkClientWindows();
    QUORVALE_NEEDS(apptest::haveTool("xprop"), "xprop");
    apptest::runOnXServer(4);
}
