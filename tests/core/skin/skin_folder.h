#pragma once
// A skin folder for the skin tests: the pictures of tests/data/skin ("tile.jpg", "broken.jpg",
// "pics/grad.jpg") in a temporary folder, and scripts written by the test.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/temp_program_folder.h"

class SkinFolder {
public:
    SkinFolder()
    {
        const QString data = testsupport::testData(QStringLiteral("skin"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("pics")));
        for (const char* f : {"tile.jpg", "broken.jpg", "pics/grad.jpg"})
            QFile::copy(data + QLatin1Char('/') + QLatin1String(f), m_dir.filePath(QLatin1String(f)));
    }
    QString path() const { return m_dir.path(); }
    QString file(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    // A script file holding text.
    QString script(const QByteArray& text) const
    {
        const QString file = m_dir.filePath(QStringLiteral("script%1.txt").arg(++m_count));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return file;
    }

private:
    QTemporaryDir m_dir;
    mutable int m_count = 0;
};
