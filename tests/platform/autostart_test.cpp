/*
 * Tests Autostart, which writes and removes a desktop entry file so the program starts with the
 * session. parseExec undoes the desktop-entry escaping, so each execLine result is checked by
 * reading it back into arguments. ScopedEnv swaps environment variables for the folder test and
 * restores them when it is destroyed. Most tests pass a temporary folder to the constructor; the
 * default constructor derives the folder from XDG_CONFIG_HOME or HOME.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/autostart.h"

using platform::Autostart;

namespace {

// Sets an environment variable for the life of the object (unset: removed), then restores it.
class ScopedEnv {
public:
    // m_had and m_old are read before anything changes, so the destructor can tell an unset
    // variable from an empty one and restore the variable exactly.
    ScopedEnv(const char* name, const QByteArray* value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)),
                                                            m_old(qgetenv(name))
    {
        // A null pointer means unset, while a pointer to an empty array sets the variable to
        // empty.
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// The desktop entry rules, read the other way: a string value's escapes, then "%%" (expanded
// over the whole line, as launchers do), then the Exec quoting. Returns the arguments.
QStringList parseExec(const QString& value)
{
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        // First pass, the string-value escapes: \n, \r and \s become a newline, a carriage return
        // and a space, and any other escaped character stands for itself. A trailing lone
        // backslash is kept.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == 'n' ? QChar('\n') : next == 'r' ? QChar('\r') : next == 's' ? QChar(' ') : next;
        } else {
            unescaped += value[i];
        }
    }
    // "%%" becomes "%" over the whole line, after the escape pass and before the quotes are read.
    unescaped.replace(QStringLiteral("%%"), QStringLiteral("%"));
    QStringList args;
    QString current;
    bool quoted = false;
    bool any = false;
    for (int i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            // Inside quotes, a backslash takes the next character literally; a stored \\$ is \$
            // after the first pass and $ here.
            if (c == '\\' && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == '"') {
            // any marks that a quoted part was seen, so "" still yields an empty argument.
            quoted = any = true;
        } else if (c == ' ') {
            // An unquoted space ends the current argument; a run of spaces yields none.
            if (any || !current.isEmpty())
                args << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        args << current;
    return args;
}

} // namespace

TEST(Autostart, ExecLineQuotesThePathAndAddsSilent)
{
    struct Case {
        const char* program;
        const char* exec;
    };
    const Case cases[] = {
        {"/usr/bin/quorvale", "\"/usr/bin/quorvale\" -silent"},
        {"/opt/Quorvale Messenger/quorvale", "\"/opt/Quorvale Messenger/quorvale\" -silent"},
        {"/home/a$b/x", "\"/home/a\\\\$b/x\" -silent"},
        {"/home/say \"hi\"/x", "\"/home/say \\\\\"hi\\\\\"/x\" -silent"},
        {"/home/back\\slash/x", "\"/home/back\\\\\\\\slash/x\" -silent"},
        {"/home/100%/x", "\"/home/100%%/x\" -silent"},
        {"/home/`cmd`/x", "\"/home/\\\\`cmd\\\\`/x\" -silent"},
    };
    for (const Case& c : cases) {
        const QString exec = Autostart::execLine(QString::fromUtf8(c.program));
        EXPECT_EQ(exec.toStdString(), c.exec) << c.program;
        // Read back as a session manager would, the program and "-silent" come out.
        EXPECT_EQ(parseExec(exec), (QStringList{QString::fromUtf8(c.program), QStringLiteral("-silent")})) << c.program;
    }
}

TEST(Autostart, EnableWritesTheEntryAndDisableRemovesIt)
{
    QTemporaryDir dir;
    // The explicit folder keeps every write inside the temporary directory.
    const Autostart autostart(dir.filePath("autostart"));
    EXPECT_FALSE(autostart.isEnabled());
    ASSERT_TRUE(autostart.enable("/usr/bin/quorvale"));
    EXPECT_TRUE(autostart.isEnabled());
    QFile file(dir.filePath("autostart/quorvale.desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Quorvale Messenger\n"
                                            "Exec=\"/usr/bin/quorvale\" -silent\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n");
    file.close();
    // Enabling again replaces the entry.
    ASSERT_TRUE(autostart.enable("/opt/q/quorvale"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_NE(file.readAll().indexOf("Exec=\"/opt/q/quorvale\" -silent\n"), -1);
    file.close();
    EXPECT_TRUE(autostart.disable());
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_FALSE(QFileInfo::exists(file.fileName()));
    // Nothing to remove is no failure.
    EXPECT_TRUE(autostart.disable());
}

TEST(Autostart, AnEntrySwitchedOffByTheSessionSettingsIsOff)
{
    QTemporaryDir dir;
    const Autostart autostart(dir.filePath("autostart"));
    struct Case {
        const char* extra;
        bool enabled;
    };
    // The appended X-GNOME line follows the =true line that enable wrote, so isEnabled must take
    // the later value.
    for (const Case& c : {Case{"Hidden=true\n", false}, Case{"X-GNOME-Autostart-enabled=false\n", false},
                          Case{"Hidden=false\n", true}, Case{"", true}}) {
        // Each case starts by rewriting the entry, which drops the line the previous case
        // appended.
        ASSERT_TRUE(autostart.enable("/usr/bin/quorvale"));
        QFile file(autostart.entryPath());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(c.extra);
        file.close();
        EXPECT_EQ(autostart.isEnabled(), c.enabled) << c.extra;
    }
    // Enabling writes a fresh entry that runs.
    ASSERT_TRUE(autostart.enable("/usr/bin/quorvale"));
    EXPECT_TRUE(autostart.isEnabled());
}

TEST(Autostart, AFolderThatCannotBeMadeLeavesTheOptionOff)
{
    QTemporaryDir dir;
    // A plain file named config makes config/autostart impossible to create, so enable must return
    // false.
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Autostart autostart(dir.filePath("config/autostart"));
    EXPECT_FALSE(autostart.enable("/usr/bin/quorvale"));
    EXPECT_FALSE(autostart.isEnabled());
}

TEST(Autostart, TheFolderFollowsXdgConfigHome)
{
    QTemporaryDir dir;
    const QByteArray home = dir.path().toUtf8();
    const ScopedEnv homeEnv("HOME", &home);
    {
        const QByteArray config = dir.filePath("cfg").toUtf8();
        const ScopedEnv env("XDG_CONFIG_HOME", &config);
        // With an absolute XDG_CONFIG_HOME, the folder is that path plus /autostart.
        EXPECT_EQ(Autostart().folder(), dir.filePath("cfg/autostart"));
        EXPECT_EQ(Autostart().entryPath(), dir.filePath("cfg/autostart/quorvale.desktop"));
    }
    // Unset, empty or relative: the home folder's ".config".
    const QByteArray empty;
    const QByteArray relative = "relative/cfg";
    // A null pointer (unset), an empty value and a relative value all fall back to HOME/.config,
    // with HOME set to the temporary directory above.
    for (const QByteArray* value : {static_cast<const QByteArray*>(nullptr), &empty, &relative}) {
        const ScopedEnv env("XDG_CONFIG_HOME", value);
        EXPECT_EQ(Autostart().folder(), dir.filePath(".config/autostart"));
    }
}
