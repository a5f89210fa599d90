#pragma once
// The component library's scroll box: a scrolling area whose controls live on client(), with
// the library's Align for them and a background colour or a tiled brush bitmap. The area
// scrolls over the room its controls take: top- and bottom-aligned controls add their
// heights, left- and right-aligned ones their widths, unaligned controls reach as far as
// their right and bottom edges; it never gets smaller than what is visible.

#include <QImage>
#include <QScrollArea>

#include "platform/canvas.h"
#include "platform/widgets/align.h"

namespace platform {

class ScrollBox;

// The widget that carries the scroll box's controls and paints its background.
class ScrollBoxClient final : public QWidget {
    Q_OBJECT
public:
    explicit ScrollBoxClient(ScrollBox* box);

    // Sizes the client to the visible area or to the room its controls need, if larger.
    void fitToContents();
    // While held, moves and resizes of the controls do not size the client (the aligner holds
    // it while it places them, so placing n controls costs n steps, not n * n).
    void holdFit(bool hold) { m_hold = hold; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScrollBox* m_box;
    bool m_fitting = false;
    bool m_hold = false;
};

class ScrollBox final : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollBox(QWidget* parent = nullptr);

    // The parent for the scroll box's controls.
    ScrollBoxClient* client() const { return m_client; }

    // Background colour (default clBtnFace), used where no brush bitmap is set.
    TColor color() const { return m_color; }
    void setColor(TColor color);
    // The brush bitmap: tiled over the whole client from its top-left corner. A null image
    // returns to the plain colour.
    const QImage& brushBitmap() const { return m_brush; }
    void setBrushBitmap(const QImage& bitmap);

    Align align() const { return GetAlign(this); }
    void setAlign(Align align) { SetAlign(this, align); }

    // Places the controls again and recomputes the scrolling range.
    void updateRange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ScrollBoxClient;
    ScrollBoxClient* m_client;
    TColor m_color;
    QImage m_brush;
};

} // namespace platform
