#pragma once
// What a file looked like when it was read: its size and its last change (-1 and none when it
// did not exist). A cache keeps it beside what it made of the file, and reads the file again
// once the stamp differs.

#include <QDateTime>
#include <QFileInfo>
#include <QString>

namespace platform {

struct FileStamp {
    qint64 Size = -1;
    QDateTime Modified;

    static FileStamp Of(const QString& path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            return {};
        return {info.size(), info.lastModified()};
    }
    bool operator==(const FileStamp& other) const { return Size == other.Size && Modified == other.Modified; }
};

} // namespace platform
