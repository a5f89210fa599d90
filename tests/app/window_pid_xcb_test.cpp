// On a real X server (Xvfb, when the machine has it) every mapped window of the program carries
// the program's process id as _NET_WM_PID, as desktop tools read it (xprop).
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/temp_program_folder.h"
#include "support/wait.h"

namespace {

QString run(const QString& program, const QStringList& arguments, const QString& display)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The mapped windows that have a name, from the top of the tree: id and name.
std::vector<std::pair<QString, QString>> namedMappedWindows(const QString& display)
{
    std::vector<std::pair<QString, QString>> windows;
    const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, display);
    static const QRegularExpression line(QStringLiteral(R"re((0x[0-9a-f]+) "([^"]*)")re"));
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const auto match = it.next();
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), match.captured(1)}, display);
        if (info.contains(QStringLiteral("Map State: IsViewable")))
            windows.emplace_back(match.captured(1), match.captured(2));
    }
    return windows;
}

} // namespace

TEST(WindowPidOnX11, EveryMappedWindowCarriesTheProcessId)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "no Xvfb, xprop or xwininfo: the property the code sets is checked offscreen instead";
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        number += server.readAllStandardOutput();
        return number.contains('\n');
    }, 30000));
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    testsupport::TempProgramFolder folder{testsupport::TempProgramFolder::Seed::Defaults};
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVALE_HOME"), folder.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUORVALE_BINARY_DIR "/src/app/quorvale"), {});
    ASSERT_TRUE(program.waitForStarted());
    // The login window comes up after the splash window.
    std::vector<std::pair<QString, QString>> windows;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        windows = namedMappedWindows(display);
        for (const auto& [id, name] : windows)
            if (name.contains(QStringLiteral("Sign In")) || name.contains(QStringLiteral("Login")))
                return true;
        return false;
    }, 60000)) << windows.size();
    const QString pid = QString::number(program.processId());
    for (const auto& [id, name] : windows) {
        const QString property =
            run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_PID")}, display);
        EXPECT_EQ(property.trimmed(), QStringLiteral("_NET_WM_PID(CARDINAL) = ") + pid) << name.toStdString();
    }
    program.kill();
    program.waitForFinished();
    server.kill();
    server.waitForFinished();
}
