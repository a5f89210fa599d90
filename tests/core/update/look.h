#pragma once
// Pictures of the update and about windows: grabbed for checks, and saved as PNG files when
// QUORVALE_FORM_PNG_DIR names a folder.

#include <QDir>
#include <QImage>
#include <QRect>
#include <QWidget>

inline QImage grabLook(QWidget& form, const char* name)
{
    const QImage image = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QByteArray dir = qgetenv("QUORVALE_FORM_PNG_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
    }
    return image;
}

inline void saveLook(QWidget& form, const char* name)
{
    grabLook(form, name);
}

// Whether a pixel of exactly that colour lies in rect.
inline bool hasColour(const QImage& image, const QRect& rect, QColor colour)
{
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}
