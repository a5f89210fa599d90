/*
 * Shows m_picture, keeping m_source as the picture last set and m_masked as a cached copy of
 * m_picture with the transparent colour made fully transparent. Each change to the picture, the
 * transparent flag or the transparent colour clears the cache, and the next transparent paint
 * rebuilds it. Repaints are requested through UpdateInView; with autoSize a new picture resizes
 * the control and places its parent's aligned children again.
 */
#include "platform/widgets/image.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/colors.h"
#include "platform/widgets/mouse_events.h"
#include "platform/widgets/view_update.h"

namespace platform {

Image::Image(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves arrive without a pressed button, as they do at an image of the component library;
    // the signals are made on first use of mouse() (a long list has thousands of images).
    setMouseTracking(true);
}

MouseEvents* Image::mouse()
{
    return MouseEvents::of(this);
}

void Image::setPicture(const QImage& picture)
{
    // Converting to 24 bits makes the transparent-colour test in paintEvent compare plain RGB.
    m_source = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB888);
    m_picture = m_source;
    // A new picture takes the Transparent property and goes back to the automatic colour mode,
    // dropping a fixed colour.
    m_pictureTransparent = m_transparent;
    m_mode = TransparentMode::Auto;
    pictureChanged();
}

void Image::setDerivedPicture(const QImage& picture)
{
    // Only the shown picture changes; the source, the transparency flag and the mode stay.
    m_picture = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB888);
    pictureChanged();
}

void Image::setStretch(bool stretch)
{
    m_stretch = stretch;
    UpdateInView(this);
}

void Image::setCenter(bool center)
{
    m_center = center;
    UpdateInView(this);
}

void Image::setAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    pictureChanged();
}

void Image::setTransparent(bool transparent)
{
    m_transparent = transparent;
    m_pictureTransparent = transparent;
    m_masked = QImage();
    UpdateInView(this);
}

void Image::setTransparentColor(TColor color)
{
    m_pictureTransparent = true;
    m_mode = TransparentMode::Fixed;
    m_fixedColor = color;
    m_masked = QImage();
    UpdateInView(this);
}

TColor Image::transparentColor() const
{
    if (m_mode == TransparentMode::Fixed)
        return m_fixedColor;
    // Without a picture there is no bottom-left pixel, so 0 is returned.
    if (m_picture.isNull())
        return 0;
    return QColorToColor(m_picture.pixelColor(0, m_picture.height() - 1));
}

void Image::pictureChanged()
{
    m_masked = QImage();
    if (m_autoSize && !m_picture.isNull()) {
        resize(m_picture.size());
        // The control's size changed, so aligned siblings are placed again.
        if (QWidget* parent = parentWidget())
            RealignControls(parent);
    }
    UpdateInView(this);
}

bool Image::event(QEvent* event)
{
    // The painting a control asks for when it is shown: none while it is out of view.
    return SkipsUpdateOutOfView(this, event) || QWidget::event(event);
}

void Image::paintEvent(QPaintEvent* /*event*/)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    // Stretch takes precedence over centring. Centring a 40x20 picture in a 100x50 control puts it
    // at (30,15); a picture larger than the control gets negative offsets and is cut evenly.
    QRect target(QPoint(0, 0), m_picture.size());
    if (m_stretch)
        target = rect();
    else if (m_center)
        target.moveTopLeft(QPoint((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2));
    if (!m_pictureTransparent) {
        painter.drawImage(target, m_picture);
        return;
    }
    if (m_masked.isNull()) {
        // Only the RGB bits are compared; matching pixels become 0, fully transparent.
        const QRgb key = ToQColor(transparentColor()).rgb() & 0xFFFFFF;
        m_masked = m_picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < m_masked.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_masked.scanLine(y));
            for (int x = 0; x < m_masked.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
    }
    painter.drawImage(target, m_masked);
}

} // namespace platform
