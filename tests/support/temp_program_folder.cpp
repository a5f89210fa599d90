/*
 * Makes a temporary program folder and points QUORVALE_HOME at it for the object's life, restoring
 * the earlier value, or its absence, in the destructor. write and read resolve paths below the
 * folder, and testData builds paths under the configured test data folder.
 */
#include "support/temp_program_folder.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/copy_tree.h"

namespace testsupport {

TempProgramFolder::TempProgramFolder(Seed seed)
    : m_previousHome(qgetenv("QUORVALE_HOME")), m_hadHome(qEnvironmentVariableIsSet("QUORVALE_HOME"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary program folder");
    if (seed == Seed::Defaults)
        copyTree(QStringLiteral(QUORVALE_DEFAULT_FOLDER), m_dir.path());
    // Set last, so a throw above leaves the environment unchanged.
    qputenv("QUORVALE_HOME", m_dir.path().toLocal8Bit());
}

TempProgramFolder::~TempProgramFolder()
{
    if (m_hadHome)
        qputenv("QUORVALE_HOME", m_previousHome);
    else
        qunsetenv("QUORVALE_HOME");
}

void TempProgramFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString target = file(relative);
    QDir().mkpath(QFileInfo(target).path());
    QFile f(target);
    // A short write fails just like a failed open.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + target.toStdString());
}

QByteArray TempProgramFolder::read(const QString& relative) const
{
    QFile f(file(relative));
    // A missing or unreadable file reads as empty, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString testData(const QString& relative)
{
    return QStringLiteral(QUORVALE_TEST_DATA_DIR) + QLatin1Char('/') + relative;
}

} // namespace testsupport
