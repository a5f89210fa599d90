#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

QString defaultFolder()
{
    // A relative XDG_CONFIG_HOME is not to be used: fall back to ~/.config.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !config.isEmpty() && QDir::isAbsolutePath(config) ? config : QDir::homePath() + "/.config";
    return QDir::cleanPath(base + "/autostart");
}

} // namespace

Autostart::Autostart() : m_folder(defaultFolder()) {}

Autostart::Autostart(QString folder) : m_folder(std::move(folder)) {}

QString Autostart::entryPath() const
{
    return m_folder + "/" + FileName;
}

bool Autostart::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // An entry the desktop's session settings switched off is there but does not run.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(4096).trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

QString Autostart::execLine(const QString& program)
{
    QString quoted;
    for (const QChar c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    QString exec = '"' + quoted + "\" -silent";
    exec.replace('%', QStringLiteral("%%"));
    // The value is a desktop entry string first: its backslashes are escaped once more, and a
    // line break could not be held at all.
    exec.replace('\\', QStringLiteral("\\\\"));
    exec.replace('\n', QStringLiteral("\\n"));
    exec.replace('\r', QStringLiteral("\\r"));
    return exec;
}

QByteArray Autostart::entryText(const QString& program)
{
    QString text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += QString("Name=") + EntryName + "\n";
    text += "Exec=" + execLine(program) + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text.toUtf8();
}

bool Autostart::enable(const QString& program) const
{
    if (!QDir().mkpath(m_folder))
        return false;
    QSaveFile file(entryPath());
    const QByteArray bytes = entryText(program);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool Autostart::disable() const
{
    if (!QFileInfo::exists(entryPath()))
        return true;
    return QFile::remove(entryPath());
}

} // namespace platform
