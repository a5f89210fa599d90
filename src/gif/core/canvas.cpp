/*
 * Keeps a QImage surface and draws on it with QPainter: a size-and-colour constructor, a
 * device-context handle made on first request, and copy, fill and read-back of rectangles.
 * CopyRect and Copy set the Source composition mode, so pixels they draw replace the target's
 * pixels instead of blending with them. Methods given a null surface or an empty rectangle return
 * without drawing.
 */
#include "gif/core/canvas.h"

#include <QPainter>

namespace gif {

TCanvas::TCanvas(int width, int height, platform::TColor fill)
    : m_surface(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32)
{
    m_surface.fill(platform::ColorToQColor(fill));
}

TCanvas::TCanvas(QImage surface) : m_surface(std::move(surface)) {}

TCanvasHandle TCanvas::Handle()
{
    // A new shared object is made only when none is held, so handles taken before a ReleaseHandle
    // stay expired rather than coming back to life.
    if (!m_handle)
        m_handle = std::make_shared<int>(0);
    return m_handle;
}

void TCanvas::CopyRect(const TRect& dest, const QImage& source, const TRect& sourceRect)
{
    if (m_surface.isNull() || source.isNull() || dest.IsEmpty() || sourceRect.IsEmpty())
        return;
    QPainter painter(&m_surface);
    // With smoothing off, a stretch repeats the nearest source pixels instead of filtering them.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(dest.toQRect(), source, sourceRect.toQRect());
}

void TCanvas::FillRect(const TRect& rect, platform::TColor color)
{
    if (m_surface.isNull() || rect.IsEmpty())
        return;
    QPainter painter(&m_surface);
    painter.fillRect(rect.toQRect(), platform::ColorToQColor(color));
}

QImage TCanvas::Copy(const TRect& rect) const
{
    // A 20×20 image for rect (10,20)-(30,40): the surface is drawn at (-10,-20), so surface pixel
    // (10,20) lands at (0,0), and areas the surface does not cover keep the white fill.
    QImage result(std::max(rect.Width(), 0), std::max(rect.Height(), 0), QImage::Format_RGB32);
    result.fill(Qt::white);
    if (!m_surface.isNull() && !result.isNull()) {
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(-rect.Left, -rect.Top), m_surface);
    }
    return result;
}

} // namespace gif
