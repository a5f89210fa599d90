#pragma once
// What the viewer shares between all its controls: the screen's colour setup (depth and the
// 256-colour palette), the three small pictures (default, error and the error picture's
// mask), the five cursors (link hand, thin text cursor, panning up and down, up, down) and
// the image cache. Created on first use and freed when the last viewer lets go of it.

#include <array>
#include <memory>
#include <optional>

#include <QCursor>
#include <QImage>
#include <QPoint>

#include "html/images/image_cache.h"
#include "html/images/image_loading.h"

namespace html {

class ViewerResources {
public:
    // The screen's bits per pixel (times planes) decide ColorBits: below 5 gives 4, above 8
    // gives 24, else 8 (with the shared palette).
    explicit ViewerResources(int screenDepth);
    ~ViewerResources();
    ViewerResources(const ViewerResources&) = delete;
    ViewerResources& operator=(const ViewerResources&) = delete;

    // The resources of the running program, made from the primary screen's depth.
    static std::shared_ptr<ViewerResources> Shared();

    int ColorBits() const { return m_colors.ColorBits; }
    const ColorSetup& Colors() const { return m_colors; }
    const QList<QRgb>& Palette() const { return m_colors.Palette; }

    // The default picture (1002), the error picture (1001) and its mask (1005).
    const QImage& DefaultBitmap() const { return m_defaultBitmap; }
    const QImage& ErrorBitmap() const { return m_errorBitmap; }
    const QImage& ErrorBitmapMask() const { return m_errorMask; }

    // Cursors 1 (link hand), 2 (thin text cursor), 3 (panning), 4 (panning up), 5 (panning
    // down); anything else gives the arrow.
    QCursor Cursor(int Index) const;
    static QImage CursorImage(int Index);
    static QPoint CursorHotSpot(int Index);

    TStringBitmapList& Cache() { return m_cache; }

    static QList<QRgb> BuildSharedPalette();
    static int ColorBitsForDepth(int depth);

private:
    ColorSetup m_colors;
    QImage m_defaultBitmap;
    QImage m_errorBitmap;
    QImage m_errorMask;
    mutable std::array<std::optional<QCursor>, 5> m_cursors;
    TStringBitmapList m_cache;
};

} // namespace html
