#pragma once
// Files of test bytes: random bytes of a seed, a file's bytes, and its MD5 by coreutils'
// md5sum (an independent check).

#include <string>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>

namespace testsupport {

inline QByteArray randomBytes(qsizetype size, quint32 seed = 7)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(generator.generate() & 0xFF);
    return bytes;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The 32 hexadecimal digits md5sum prints for the file (empty when it cannot run).
inline std::string md5sum(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("md5sum"), {path});
    if (!process.waitForFinished(30000))
        return {};
    return process.readAllStandardOutput().left(32).toStdString();
}

} // namespace testsupport
