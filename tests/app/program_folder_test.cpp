// The program started with QUORVALE_HOME naming a folder that is not there: a folder that can
// be made is made from the defaults and the program says so on its error output; one that
// cannot is said on the error output (and in a message box) instead of the program ending
// without a word.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/wait.h"

namespace {

struct Start {
    QString home;           // QUORVALE_HOME
    const char* said;       // what the error output holds
    bool seeded;            // the folder holds the default Config.ini
};

} // namespace

TEST(ProgramFolderStart, AMissingQuorvaleHomeIsMadeOrSaid)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile plain(dir.filePath(QStringLiteral("plain.txt")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    const Start starts[] = {
        {dir.filePath(QStringLiteral("new \u0444\u043e\u043b\u0434\u0435\u0440/\u6587\u4ef6")),
         "it has been made from the defaults", true},
        {dir.filePath(QStringLiteral("plain.txt/home")), "it does not exist and cannot be created", false},
        {dir.filePath(QStringLiteral("plain.txt")), "it is not a folder", false},
    };
    for (const Start& r : starts) {
        SCOPED_TRACE(r.home.toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVALE_HOME"), r.home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUORVALE_BINARY_DIR "/src/app/quorvale"), {QStringLiteral("-silent")});
        ASSERT_TRUE(program.waitForStarted());
        QByteArray said;
        const bool told = testsupport::waitUntil(
            [&] {
                said += program.readAllStandardError();
                return said.contains(r.said);
            },
            60000);
        program.kill();
        program.waitForFinished();
        EXPECT_TRUE(told) << said.toStdString();
        EXPECT_TRUE(said.contains(QFile::encodeName(r.home))) << said.toStdString();
        EXPECT_EQ(QFileInfo(r.home + QStringLiteral("/Config.ini")).isFile(), r.seeded);
    }
}
