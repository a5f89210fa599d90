/*
 * Draws a viewer's document surface and relays its input to that viewer. A paint fills the area to
 * repaint with the background first, using the tiled picture or else the colour, then has the
 * viewer paint the document over it; nothing is drawn while the viewer suspends painting. Mouse
 * presses, moves, releases and double clicks reach the viewer's Doc* methods in panel coordinates.
 * Drag events go to its OnDragOver and OnDragDrop handlers, each inside platform::guarded.
 */
#include "html/viewer/paint_panel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "html/utils/transparency.h"
#include "html/viewer/html_view.h"
#include "html/viewer/scroll_bar_32.h"
#include "platform/colors.h"
#include "platform/exception.h"
#include "platform/exception.h"

namespace html {

namespace {

// The remainder is moved into 0..b-1 for a negative a too: floorMod(-5, 4) is 3, where -5 % 4 is
// -1. b must be positive; tileBackground only calls it with a tile size above 0.
int floorMod(int a, int b)
{
    const int m = a % b;
    return m < 0 ? m + b : m;
}

} // namespace

TPaintPanel::TPaintPanel(THtmlView* Viewer) : QWidget(Viewer), m_viewer(Viewer)
{
    // Moves reach DocMouseMove with no button held as well, not only during a drag.
    setMouseTracking(true);
    // Qt does not clear the panel before a paint, and DrawBackground covers the whole clip
    // rectangle in every path, so no stale pixels remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void TPaintPanel::SetDropForwarding(bool On) { setAcceptDrops(On); }

void TPaintPanel::paintEvent(QPaintEvent* Event)
{
    // m_painting drops a paint event that arrives while one is still being drawn, for instance one
    // raised during UpdateBorder or PaintDocument.
    if (m_viewer->PaintingSuspended() || m_painting)
        return;
    m_painting = true;
    platform::guarded([&] {
        m_viewer->UpdateBorder();
        const QRect clip = Event->rect();
        QPainter canvas(this);
        canvas.setClipRect(clip);
        DrawBackground(canvas, clip);
        m_viewer->PaintDocument(canvas, clip);
    });
    m_painting = false;
}

void TPaintPanel::DrawBackground(QPainter& Canvas, const QRect& Clip)
{
    const TSectionList& list = m_viewer->SectionList();
    const QColor colour = platform::ToQColor(list.Background);
    if (list.ImagesShown && (list.BackgroundPicture.IsBitmap() || list.BackgroundPicture.GpImage())) {
        bool tiled = false;
        try {
            tiled = tileBackground(Canvas, Clip);
        } catch (const platform::Exception&) {
            // A picture that cannot be tiled: the colour shows instead.
            tiled = false;
        }
        if (tiled)
            return;
    }
    Canvas.fillRect(Clip, colour);
}

// The tile at document (0, 0) sits at panel (-horizontal position, -vertical position), so the
// pattern moves with the document. Transparent pictures show the background colour through.
bool TPaintPanel::tileBackground(QPainter& Canvas, const QRect& Clip)
{
    const TSectionList& list = m_viewer->SectionList();
    const Picture& picture = list.BackgroundPicture;
    QImage tile;
    bool seeThrough = false;
    if (const QImage* bitmap = picture.Bitmap()) {
        if (!list.BackgroundMask.isNull()) {
            tile = MaskedImage(*bitmap, list.BackgroundMask, bitmap->rect());
            seeThrough = true;
        } else {
            tile = *bitmap;
        }
    } else if (platform::TGpImage* png = picture.GpImage()) {
        tile = png->Image();
        seeThrough = true;
    }
    // With no usable picture, returning false makes DrawBackground fill the clip with the colour.
    if (tile.isNull() || tile.width() <= 0 || tile.height() <= 0)
        return false;
    if (seeThrough)
        Canvas.fillRect(Clip, platform::ToQColor(list.Background));
    const QPixmap pixmap = QPixmap::fromImage(tile);
    // The offset is where in the tile the clip's top-left corner falls: with clip left 10,
    // horizontal position 100 and a 64-pixel tile, (10 + 100) mod 64 = 46, so the pattern
    // continues from document x 110.
    const QPoint offset(floorMod(Clip.left() + m_viewer->HScrollPos(), tile.width()),
                        floorMod(Clip.top() + m_viewer->VScrollPos(), tile.height()));
    Canvas.drawTiledPixmap(Clip, pixmap, offset);
    return true;
}

void TPaintPanel::mousePressEvent(QMouseEvent* Event)
{
    platform::guarded([&] {
        const QPoint p = Event->position().toPoint();
        m_viewer->DocMouseDown(Event->button(), Event->modifiers(), p.x(), p.y());
    });
}

void TPaintPanel::mouseMoveEvent(QMouseEvent* Event)
{
    platform::guarded([&] {
        const QPoint p = Event->position().toPoint();
        m_viewer->DocMouseMove(Event->buttons(), Event->modifiers(), p.x(), p.y());
    });
}

void TPaintPanel::mouseReleaseEvent(QMouseEvent* Event)
{
    platform::guarded([&] {
        const QPoint p = Event->position().toPoint();
        m_viewer->DocMouseUp(Event->button(), Event->modifiers(), p.x(), p.y());
    });
}

void TPaintPanel::mouseDoubleClickEvent(QMouseEvent* Event)
{
    platform::guarded([&] {
        const QPoint p = Event->position().toPoint();
        // Only a left double click goes to DocDoubleClick; a double click of any other button is
        // passed on as a second press.
        if (Event->button() == Qt::LeftButton)
            m_viewer->DocDoubleClick(Event->modifiers(), p.x(), p.y());
        else
            m_viewer->DocMouseDown(Event->button(), Event->modifiers(), p.x(), p.y());
    });
}

// Entering is the first move: the drag-over handler decides both.
void TPaintPanel::dragEnterEvent(QDragEnterEvent* Event)
{
    dragMoveEvent(Event);
}

void TPaintPanel::dragMoveEvent(QDragMoveEvent* Event)
{
    // accept starts false, so the drag is ignored when there is no OnDragOver handler or when the
    // handler leaves it false.
    bool accept = false;
    platform::guarded([&] {
        if (m_viewer->OnDragOver()) {
            accept = true;
            const QPoint p = Event->position().toPoint();
            m_viewer->OnDragOver()(m_viewer, Event->source(), p.x(), p.y(), accept);
        }
    });
    if (accept)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TPaintPanel::dropEvent(QDropEvent* Event)
{
    platform::guarded([&] {
        // The drop is accepted only when an OnDragDrop handler exists and has been called.
        if (m_viewer->OnDragDrop()) {
            const QPoint p = Event->position().toPoint();
            m_viewer->OnDragDrop()(m_viewer, Event->source(), p.x(), p.y());
            Event->acceptProposedAction();
        }
    });
}

} // namespace html
