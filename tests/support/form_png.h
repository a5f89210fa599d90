#pragma once
// Pictures of forms for looking at them: saved as PNG files when QUORVALE_FORM_PNG_DIR names
// a folder, nothing otherwise.

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

inline void saveFormPng(QWidget& form, const char* name)
{
    const QByteArray dir = qgetenv("QUORVALE_FORM_PNG_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    form.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
}

} // namespace testsupport
