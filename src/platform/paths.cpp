/*
 * Finds the program folder and turns relative paths into file names. ChooseProgramFolder takes
 * $QUORVALE_HOME as given, creating and seeding it when missing. Otherwise it uses an XDG data
 * folder, seeded from DefaultProgramFolder() whenever Config.ini is absent. Seeding copies only
 * files not already present. JoinPath matches each component without regard to case while the path
 * so far exists. ProgramFolder repeats the whole choice, seeding included, on each call.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/text.h"

namespace platform {

namespace {

// Copies the default program folder into an empty target, file by file, keeping what exists.
void seedFrom(const QString& source, const QString& target)
{
    // A missing default folder leaves the target untouched, not even created.
    QDir src(source);
    if (!src.exists())
        return;
    QDir().mkpath(target);
    // Hidden entries are included so dot-files are seeded too. Subfolders recurse under the same
    // keep-what-exists rule, so a user's edited copy is never overwritten.
    const auto entries = src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& e : entries) {
        const QString to = target + QLatin1Char('/') + e.fileName();
        if (e.isDir())
            seedFrom(e.filePath(), to);
        else if (!QFileInfo::exists(to))
            QFile::copy(e.filePath(), to);
    }
}

// The existing entry of dir whose name equals name without regard to case; exact spelling first.
QString findEntry(const QString& dir, const QString& name)
{
    // The exact spelling costs one check instead of a listing. With several case variants, the
    // first in listing order wins. With no match, the given spelling comes back, naming a path
    // still to be made.
    if (QFileInfo::exists(dir + QLatin1Char('/') + name))
        return name;
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return name;
}

} // namespace

QString DefaultProgramFolder()
{
    // An installed program has it beside its own folder (<prefix>/share/quorvale for
    // <prefix>/bin/quorvale); one run from the build tree takes the source tree's.
    if (QCoreApplication::instance()) {
        // The build-time path from the binary's folder is joined and cleaned, so its ".." parts
        // resolve; Config.ini decides whether it is a real install.
        const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                                  QStringLiteral(QUORVALE_INSTALLED_SHARE_FROM_BIN));
        if (QFileInfo(installed + QStringLiteral("/Config.ini")).isFile())
            return installed;
    }
    return QStringLiteral(QUORVALE_SHARE_DIR);
}

ProgramFolderChoice ChooseProgramFolder()
{
    ProgramFolderChoice choice;
    const QByteArray home = qgetenv("QUORVALE_HOME");
    // An unset and an empty QUORVALE_HOME both take the XDG route.
    if (home.isEmpty()) {
        QString base = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.local/share");
        choice.path = QDir::cleanPath(base + QStringLiteral("/quorvale"));
        // Seeding runs again on every call until Config.ini exists. Since it never overwrites, a
        // partly seeded folder is completed.
        if (!QFileInfo::exists(choice.path + QStringLiteral("/Config.ini")))
            seedFrom(DefaultProgramFolder(), choice.path);
        return choice;
    }
    choice.path = QDir::cleanPath(QString::fromLocal8Bit(home));
    const QFileInfo info(choice.path);
    // An existing folder is used without seeding, even when empty.
    if (info.isDir())
        return choice;
    // Nothing of the user's can be in a folder that is not there: it is made as a first start
    // makes the usual one.
    if (info.exists() || !QDir().mkpath(choice.path)) {
        choice.problem = "Cannot use the program folder " + ToUtf8(choice.path) + " (QUORVALE_HOME): " +
                         (info.exists() ? "it is not a folder" : "it does not exist and cannot be created");
        return choice;
    }
    seedFrom(DefaultProgramFolder(), choice.path);
    choice.created = true;
    return choice;
}

QString ProgramFolder()
{
    return ChooseProgramFolder().path;
}

QString DownloadFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return QDir::cleanPath(downloads);
    return QDir::homePath();
}

QString JoinPath(const QString& base, const QString& relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(rel);
    QString path = base;
    // Trailing separators are dropped so each join adds one, but a lone "/" is kept.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // existing says whether the path so far is a real folder. After the first missing component,
    // the rest keep their spelling without further listings.
    bool existing = QFileInfo(path).isDir();
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            // ".." is taken textually: "/a/b" becomes "/a". Existence is then checked again.
            path = QFileInfo(path).path();
            existing = QFileInfo(path).isDir();
            continue;
        }
        // With base "/d" holding "emoticons", "Emoticons\default" resolves "Emoticons" to
        // "emoticons" and then looks for "default" inside it.
        const QString name = existing ? findEntry(path, part) : part;
        path += QLatin1Char('/') + name;
        existing = existing && QFileInfo(path).isDir();
    }
    return path;
}

QString JoinPath(const QString& base, std::string_view relativeUtf8)
{
    return JoinPath(base, FromUtf8(relativeUtf8));
}

std::optional<QString> SafeFileName(std::string_view ansiName)
{
    // Bytes, not characters, are checked. Bytes from 0x80 up pass, so UTF-8 names keep their
    // letters, while a NUL byte falls under the control range.
    if (ansiName.empty() || ansiName == "." || ansiName == "..")
        return std::nullopt;
    for (char c : ansiName) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '/' || c == '\\' || c == ':')
            return std::nullopt;
    }
    return FromUtf8(ansiName);
}

} // namespace platform
