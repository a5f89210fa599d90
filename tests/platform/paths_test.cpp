/*
 * Tests how the program folder is chosen and seeded, how paths with mixed separators and case are
 * resolved against the disk, and which file names are accepted as staying inside a folder.
 * EnvGuard swaps one environment variable for a scope and then restores it, so the home override,
 * XDG_DATA_HOME and HOME can be set case by case. The tests show this order of choice: the
 * override variable, then XDG_DATA_HOME/quorvale, then HOME/.local/share/quorvale. Seeded folders
 * are compared byte for byte with DefaultProgramFolder. The JoinPath tests build a small tree in a
 * temporary folder and check which spelling of each component wins.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/text.h"
#include "platform/paths.h"
#include "support/temp_program_folder.h"

using platform::JoinPath;
using platform::ProgramFolder;
using platform::SafeFileName;

namespace {

// Sets (or unsets, with nullptr) an environment variable for the life of the guard.
class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray* value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Puts back the state seen at construction: the old value, or unset if there was none.
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // Copying is deleted; a copy would restore the same variable a second time, possibly over a
    // newer guard's value.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    // Only the pointer is kept; callers pass string literals, which outlive the guard.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void touch(const QString& path)
{
    // Makes the parent folders first. An ASSERT inside this void helper returns only from touch,
    // not from the calling test.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(ProgramFolder, IsQuorvaleHomeWhenSet)
{
    testsupport::TempProgramFolder home;
    EXPECT_EQ(ProgramFolder(), home.path());
    // The trailing slash shows that ProgramFolder strips the separator from the variable's value.
    const QByteArray withSlash = (home.path() + QStringLiteral("/")).toLocal8Bit();
    EnvGuard guard("QUORVALE_HOME", &withSlash);
    EXPECT_EQ(ProgramFolder(), home.path()); // never ends in a separator
    // Nothing is copied into a folder given this way.
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("Config.ini"))));
}

TEST(ProgramFolder, AQuorvaleHomeThatIsNotThereIsMadeFromTheDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    touch(dir.filePath(QStringLiteral("plain.txt")));
    struct Case {
        QString home;
        bool created;
        const char* problem; // the end of the problem (empty: none)
    };
    // The cases run in order and share the disk. The first creates the nested folder with
    // non-ASCII names; the second finds it already there, so created is false.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("a/b \u0444/\u6587")), true, ""},
        {dir.filePath(QStringLiteral("a/b \u0444/\u6587")), false, ""}, // the second start uses it
        {dir.path(), false, ""},                                          // there, empty: as it stands
        {dir.filePath(QStringLiteral("plain.txt")), false, "it is not a folder"},
        {dir.filePath(QStringLiteral("plain.txt/x")), false, "it does not exist and cannot be created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home.toStdString());
        const QByteArray value = c.home.toLocal8Bit();
        EnvGuard guard("QUORVALE_HOME", &value);
        const platform::ProgramFolderChoice choice = platform::ChooseProgramFolder();
        EXPECT_EQ(choice.path, c.home);
        EXPECT_EQ(choice.created, c.created);
        // ends_with with an empty expected problem is always true, so the next check tests
        // emptiness separately.
        EXPECT_TRUE(choice.problem.ends_with(c.problem)) << choice.problem;
        EXPECT_EQ(choice.problem.empty(), std::string_view(c.problem).empty()) << choice.problem;
        if (c.created) {
            EXPECT_EQ(readAll(c.home + QStringLiteral("/Config.ini")),
                      readAll(platform::DefaultProgramFolder() + QStringLiteral("/Config.ini")));
        }
    }
    // No case copied the defaults into the existing temporary folder itself.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Config.ini"))));
}

TEST(ProgramFolder, XdgDataHomeIsSeededFromTheDefaults)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QByteArray dataPath = data.path().toLocal8Bit();
    EnvGuard noHome("QUORVALE_HOME", nullptr);
    EnvGuard xdg("XDG_DATA_HOME", &dataPath);

    const QString folder = ProgramFolder();
    EXPECT_EQ(folder, data.path() + QStringLiteral("/quorvale"));
    // Every default file is there, with the same bytes.
    const QString defaults = platform::DefaultProgramFolder();
    int files = 0;
    // QDir::Hidden includes dot-files; each copy's path swaps the defaults prefix for the chosen
    // folder.
    QDirIterator it(defaults, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString copy = folder + source.mid(defaults.size());
        EXPECT_EQ(readAll(copy), readAll(source)) << copy.toStdString();
        ++files;
    }
    // Requiring at least one file keeps an empty defaults folder from passing the loop vacuously.
    EXPECT_GT(files, 0);
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Config.ini")));

    // Later starts keep the user's changes.
    {
        QFile f(folder + QStringLiteral("/Config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[General]\r\nStayOnTop=1\r\n");
    }
    // Config.ini is present, so no reseeding happens and the edited bytes survive.
    EXPECT_EQ(ProgramFolder(), folder);
    EXPECT_EQ(readAll(folder + QStringLiteral("/Config.ini")), QByteArray("[General]\r\nStayOnTop=1\r\n"));

    // Without Config.ini the defaults are copied again, but only where no file is.
    const QString ircfav = folder + QStringLiteral("/ircfav.lst");
    {
        QFile f(ircfav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#mine\r\n");
    }
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Config.ini")));
    // The result is ignored; the call is made only for its reseeding side effect.
    ProgramFolder();
    EXPECT_EQ(readAll(folder + QStringLiteral("/Config.ini")), readAll(defaults + QStringLiteral("/Config.ini")));
    EXPECT_EQ(readAll(ircfav), QByteArray("#mine\r\n"));
}

TEST(ProgramFolder, FallsBackToTheHomeFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray homePath = home.path().toLocal8Bit();
    EnvGuard noHome("QUORVALE_HOME", nullptr);
    EnvGuard noXdg("XDG_DATA_HOME", nullptr);
    EnvGuard homeVar("HOME", &homePath);
    // With neither variable set, the folder is HOME/.local/share/quorvale, and it is seeded there
    // too.
    EXPECT_EQ(ProgramFolder(), home.path() + QStringLiteral("/.local/share/quorvale"));
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/.local/share/quorvale/Config.ini")));
}

class JoinPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The tree has "Skins/Blue" and "Skins/blue", which differ only in case, plus an
        // upper-case non-ASCII folder name.
        touch(m_dir.filePath(QStringLiteral("emoticons/Default/Smile.GIF")));
        touch(m_dir.filePath(QStringLiteral("Skins/Blue/Skin.ini")));
        touch(m_dir.filePath(QStringLiteral("Skins/blue/exact.ini")));
        touch(m_dir.filePath(QStringLiteral("CAF\u00c9/x.txt")));
        touch(m_dir.filePath(QStringLiteral("cache/Avatars/alice.jpg")));
    }
    QString base() const { return m_dir.path(); }
    QString at(const char* relative) const { return base() + QLatin1Char('/') + QLatin1String(relative); }
    QTemporaryDir m_dir;
};

TEST_F(JoinPathTest, FindsExistingComponentsWithoutRegardToCase)
{
    // Backslashes are separators, and each component is matched to an existing entry regardless of
    // case.
    EXPECT_EQ(JoinPath(base(), QStringLiteral("Emoticons\\default\\smile.gif")), at("emoticons/Default/Smile.GIF"));
    EXPECT_EQ(JoinPath(base(), QStringLiteral("EMOTICONS/DEFAULT/SMILE.GIF")), at("emoticons/Default/Smile.GIF"));
    EXPECT_EQ(JoinPath(base(), QStringLiteral("cache\\avatars\\ALICE.jpg")), at("cache/Avatars/alice.jpg"));
}

TEST_F(JoinPathTest, PrefersTheExactSpelling)
{
    // When several entries match without regard to case, the one spelt exactly as asked is chosen:
    // "blue" here, "Blue" in the next check.
    EXPECT_EQ(JoinPath(base(), QStringLiteral("skins\\blue\\exact.ini")), at("Skins/blue/exact.ini"));
    EXPECT_EQ(JoinPath(base(), QStringLiteral("skins\\Blue\\skin.ini")), at("Skins/Blue/Skin.ini"));
}

TEST_F(JoinPathTest, NewComponentsKeepTheirSpelling)
{
    // From the first component that does not exist, that component and everything after it keep
    // the spelling given.
    EXPECT_EQ(JoinPath(base(), QStringLiteral("Emoticons\\NewPack\\Wink.gif")), at("emoticons/NewPack/Wink.gif"));
    EXPECT_EQ(JoinPath(base(), QStringLiteral("profiles\\Bob\\config.ini")), at("profiles/Bob/config.ini"));
}

TEST_F(JoinPathTest, SeparatorsAndDots)
{
    // Runs of either separator collapse into one.
    EXPECT_EQ(JoinPath(base(), QStringLiteral("cache\\\\Avatars//alice.jpg")), at("cache/Avatars/alice.jpg"));
    // A leading separator makes the relative part absolute, so the base is dropped.
    EXPECT_EQ(JoinPath(base() + QStringLiteral("/"), QStringLiteral("\\cache")), QStringLiteral("/cache")); // absolute
    EXPECT_EQ(JoinPath(base() + QStringLiteral("//"), QStringLiteral("cache\\")), at("cache"));
    EXPECT_EQ(JoinPath(base(), QStringLiteral(".\\cache\\.\\avatars")), at("cache/Avatars"));
    // Each ".." removes one resolved component, back to the base; "CACHE" then resolves to the
    // existing "cache".
    EXPECT_EQ(JoinPath(base(), QStringLiteral("skins\\blue\\..\\..\\CACHE")), at("cache"));
    // An empty relative path gives the base unchanged.
    EXPECT_EQ(JoinPath(base(), QString()), base());
}

TEST_F(JoinPathTest, AnsiPathsFoldHighLetters)
{
    // Narrow text is taken as single bytes, with \xe9 becoming é as the expected path shows; it
    // then folds to match the existing upper-case É.
    EXPECT_EQ(JoinPath(base(), std::string_view("caf\xe9\\X.TXT")), base() + QStringLiteral("/CAF\u00c9/x.txt"));
    EXPECT_EQ(JoinPath(base(), std::string_view("EMOTICONS\\new\xe9")), base() + QStringLiteral("/emoticons/new\u00e9"));
}

struct SafeCase {
    std::string name;
    bool accepted;
};

class SafeFileNameTest : public ::testing::TestWithParam<SafeCase> {};

TEST_P(SafeFileNameTest, RefusesNamesThatLeaveTheFolder)
{
    const auto& p = GetParam();
    const auto result = SafeFileName(p.name);
    // An accepted name comes back as its FromUtf8 conversion, unchanged otherwise.
    EXPECT_EQ(result.has_value(), p.accepted);
    if (result) {
        EXPECT_EQ(*result, platform::FromUtf8(p.name));
    }
}

// "..." and ".hidden" are accepted while "." and ".." are refused; separators, a drive colon, NUL,
// tab, CR/LF and DEL are refused too.
INSTANTIATE_TEST_SUITE_P(Table, SafeFileNameTest,
    ::testing::Values(
        SafeCase{"alice", true},
        SafeCase{"alice.backup.jpg", true},
        SafeCase{"caf\xe9 \x80", true},
        SafeCase{"...", true},
        SafeCase{".hidden", true},
        SafeCase{"", false},
        SafeCase{".", false},
        SafeCase{"..", false},
        SafeCase{"../etc", false},
        SafeCase{"a/b", false},
        SafeCase{"..\\..\\boot.ini", false},
        SafeCase{"c:", false},
        SafeCase{std::string("a\0b", 3), false},
        SafeCase{"tab\there", false},
        SafeCase{"line\r\n", false},
        SafeCase{"del\x7f", false}));

TEST(SafeFileName, ResultStaysInsideTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"alice", "...", "x y"}) {
        const auto safe = SafeFileName(name);
        ASSERT_TRUE(safe.has_value());
        const QString path = JoinPath(dir.path(), *safe);
        // The joined path's parent is exactly the folder, so none of these names leads out of it.
        EXPECT_EQ(QFileInfo(path).absolutePath(), dir.path()) << name;
    }
}
