// `cmake --install` into a prefix of the test's own: the program, its default program folder,
// the desktop entry and the icons in the XDG places; the installed program seeds a new
// user's program folder from its installed share/quorvale.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/autostart.h"
#include "support/wait.h"

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value of key in a desktop entry's text.
QString entryValue(const QString& entry, const QString& key)
{
    for (const QString& line : entry.split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    return {};
}

} // namespace

TEST(Install, PutsTheProgramItsFolderAndItsDesktopEntryInTheXdgPlaces)
{
    QTemporaryDir prefixDir;
    ASSERT_TRUE(prefixDir.isValid());
    const QString prefix = prefixDir.filePath(QStringLiteral("usr"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(QUORVALE_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(QUORVALE_BINARY_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString program = prefix + QStringLiteral("/bin/quorvale");
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    for (const char* file : {"Config.ini", "help.html", "adv.jpg", "ircfav.lst", "Skins/Default/Skin.ini",
                             "Emoticons/default/emoticons.txt", "sounds/Default/sounds.txt"})
        EXPECT_TRUE(QFileInfo(prefix + "/share/quorvale/" + file).isFile()) << file;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/quorvale.png").arg(size)).isFile())
            << size;

    // The menu entry runs the installed program, written as the autostart entry writes it.
    const QString entry = readText(prefix + QStringLiteral("/share/applications/quorvale.desktop"));
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_EQ(entryValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entryValue(entry, QStringLiteral("Name")), QStringLiteral("Quorvale Messenger"));
    EXPECT_EQ(entryValue(entry, QStringLiteral("Icon")), QStringLiteral("quorvale"));
    EXPECT_EQ(entryValue(entry, QStringLiteral("Exec")) + QStringLiteral(" -silent"),
              platform::Autostart::execLine(program));

    // A new user: the installed program fills the program folder from the installed defaults.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QUORVALE_HOME"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(program, {QStringLiteral("-silent")});
    ASSERT_TRUE(run.waitForStarted());
    const QString seeded = home.filePath(QStringLiteral("data/quorvale"));
    const QStringList files = {QStringLiteral("Config.ini"), QStringLiteral("help.html"),
                               QStringLiteral("Skins/Default/Skin.ini"), QStringLiteral("sounds/Default/sounds.txt")};
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return std::all_of(files.begin(), files.end(),
                               [&](const QString& file) { return QFileInfo(seeded + "/" + file).isFile(); });
        },
        30000));
    run.kill();
    run.waitForFinished();
    for (const QString& file : files)
        EXPECT_EQ(readText(seeded + "/" + file), readText(prefix + "/share/quorvale/" + file)) << file.toStdString();
}
