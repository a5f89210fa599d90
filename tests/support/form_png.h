#pragma once
// Pictures for looking at them: saved as PNG files when QUORVALE_FORM_PNG_DIR names a folder,
// nothing otherwise. Pictures that a comparison found different are saved in the test's own
// temporary folder, for a look at why.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QString>
#include <QWidget>

namespace testsupport {

inline void savePng(const QImage& image, const QString& name)
{
    const QByteArray dir = qgetenv("QUORVALE_FORM_PNG_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
}

inline void savePng(const QImage& image, const char* name)
{
    savePng(image, QString::fromUtf8(name));
}

inline void saveFormPng(QWidget& form, const char* name)
{
    if (!qEnvironmentVariableIsEmpty("QUORVALE_FORM_PNG_DIR"))
        savePng(form.grab().toImage(), name);
}

// A grab of form in format, saved as above.
inline QImage grabFormPng(QWidget& form, const char* name, QImage::Format format)
{
    const QImage image = form.grab().toImage().convertToFormat(format);
    savePng(image, name);
    return image;
}

// Whether shown and expected are the same picture; when they are not, both are saved in the
// test's temporary folder as name + "_shown.png" and name + "_expected.png".
inline bool samePicture(const QImage& shown, const QImage& expected, QString name)
{
    if (shown == expected)
        return true;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    const QString folder = QString::fromStdString(::testing::TempDir());
    shown.save(folder + QLatin1Char('/') + name + QStringLiteral("_shown.png"));
    expected.save(folder + QLatin1Char('/') + name + QStringLiteral("_expected.png"));
    return false;
}

} // namespace testsupport
