#pragma once
// A program folder of the test's own: a fresh temporary folder, optionally seeded with the
// default program folder, that QUORVALE_HOME points at while the fixture lives.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class TempProgramFolder {
public:
    enum class Seed { Empty, Defaults };
    explicit TempProgramFolder(Seed seed = Seed::Empty);
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    QString path() const { return m_dir.path(); }
    // Absolute path of a file below the folder ("/" separated).
    QString file(const QString& relative) const { return m_dir.filePath(relative); }
    // Writes bytes to a file below the folder, creating its folders.
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousHome;
    bool m_hadHome;
};

// Absolute path of a file in tests/data.
QString testData(const QString& relative);

} // namespace testsupport
