#pragma once
// Tests of what a desktop sees of the client on a real X server. The test program runs the one
// test a second time on an Xvfb of its own under the xcb platform; that second run opens the
// client's windows, checks them, and writes one line per check done.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include "support/needs.h"
#include "support/wait.h"

namespace apptest {

inline constexpr const char* OnXServerVariable = "QUORVALE_ON_X_SERVER";
inline constexpr const char* CheckedLine = "checked on the X server: ";

// True in the run on the X server.
inline bool onXServer()
{
    return qEnvironmentVariableIsSet(OnXServerVariable);
}

// In the run on the X server: one check done (what, for the first run to count).
inline void reportChecked(const std::string& what)
{
    std::printf("%s%s\n", CheckedLine, what.c_str());
    std::fflush(stdout);
}

// A tool of the install the test needs on the desktop (xprop, a notification area): by name.
inline bool haveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty() ||
           !QStandardPaths::findExecutable(QLatin1String(name), {QStringLiteral("/usr/sbin")}).isEmpty();
}

// The current test run again on a new Xvfb; it passes when that run passes with checks lines.
inline void runOnXServer(int checks)
{
    QUORVALE_NEEDS(haveTool("Xvfb"), "Xvfb");
    QProcess server;
    server.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        number += server.readAllStandardOutput();
        return number.contains('\n');
    }, 30000));

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(OnXServerVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    ASSERT_TRUE(run.waitForStarted());
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.state() == QProcess::NotRunning; }, 240000));
    const std::string output = QString::fromLocal8Bit(run.readAll()).toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(run.exitCode(), 0) << output;
    int done = 0;
    for (std::size_t at = output.find(CheckedLine); at != std::string::npos; at = output.find(CheckedLine, at + 1))
        ++done;
    EXPECT_EQ(done, checks) << output;
    server.kill();
    server.waitForFinished();
}

} // namespace apptest
