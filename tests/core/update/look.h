#pragma once
// Pictures of the update and about windows: grabbed for checks, and saved as PNG files when
// QUORVALE_FORM_PNG_DIR names a folder.

#include <QDir>
#include <QImage>
#include <QRect>
#include <QWidget>
#include "support/form_png.h"

inline QImage grabLook(QWidget& form, const char* name)
{
    return testsupport::grabFormPng(form, name, QImage::Format_RGB32);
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
