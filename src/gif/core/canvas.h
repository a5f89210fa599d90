#pragma once
// A drawing surface that outlives a single paint call: a bitmap with its canvas. Painters of
// animations keep drawing on it between window repaints; a widget shows it and repaints when it
// changes. The canvas hands out a device-context handle that goes away when the canvas is
// released or destroyed, so a painter can tell that its target is gone without touching it.

#include <functional>
#include <memory>

#include <QImage>

#include "gif/core/graphics.h"
#include "platform/canvas.h"

namespace gif {

// A handle that expires when the canvas's device context is released.
using TCanvasHandle = std::weak_ptr<const void>;

class TCanvas {
public:
    // An empty canvas (no surface).
    TCanvas() = default;
    // A surface of the given size filled with the colour.
    TCanvas(int width, int height, platform::TColor fill = 0xFFFFFF);
    explicit TCanvas(QImage surface);
    ~TCanvas() = default;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    QImage& Surface() { return m_surface; }
    const QImage& Surface() const { return m_surface; }
    int Width() const { return m_surface.width(); }
    int Height() const { return m_surface.height(); }
    TRect ClipRect() const { return TRect{0, 0, Width(), Height()}; }

    // The device context of the canvas, made when first asked for after a release.
    TCanvasHandle Handle();
    // Gives the device context back (a window's context after painting, say): handles taken
    // before expire.
    void ReleaseHandle() { m_handle.reset(); }
    // Expires only when the canvas object itself is destroyed.
    TCanvasHandle Alive() const { return m_alive; }

    // Stretches the source rectangle of an image onto the destination rectangle.
    void CopyRect(const TRect& dest, const QImage& source, const TRect& sourceRect);
    void FillRect(const TRect& rect, platform::TColor color);
    // The part of the surface under a rectangle, as an image of the rectangle's size (parts
    // outside the surface stay white).
    QImage Copy(const TRect& rect) const;

    // Called after every drawing on the canvas.
    std::function<void()> OnChange;
    void Changed()
    {
        if (OnChange)
            OnChange();
    }

private:
    QImage m_surface;
    std::shared_ptr<const void> m_handle;
    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);
};

} // namespace gif
