#pragma once
// Pictures for looking at them: saved as PNG files when QUORVALE_FORM_PNG_DIR names a folder,
// nothing otherwise.

#include <QDir>
#include <QImage>
#include <QPixmap>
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

} // namespace testsupport
