/*
 * Implements a scroll area whose client widget grows to fit its children. The client filters each
 * widget child added to it and, when a child moves, resizes, shows or hides, resizes itself unless
 * held. ScrollBox refits and realigns on each of its own resizes. The client paints the background
 * from the box's brush image or colour, which it reads as a friend.
 */
#include "platform/widgets/scroll_box.h"

#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "platform/colors.h"
#include "platform/widgets/align.h"

namespace platform {

ScrollBoxClient::ScrollBoxClient(ScrollBox* box) : QWidget(nullptr), m_box(box)
{
    setObjectName(QString());
}

void ScrollBoxClient::fitToContents()
{
    // A call made while a fit is already running returns at once.
    if (m_fitting)
        return;
    m_fitting = true;
    int alignedHeight = 0;
    int alignedWidth = 0;
    int right = 0;
    int bottom = 0;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden())
            continue;
        switch (GetAlign(child)) {
        case Align::Top:
        case Align::Bottom:
            alignedHeight += child->height();
            break;
        case Align::Left:
        case Align::Right:
            alignedWidth += child->width();
            break;
        // A client-aligned control fills whatever room remains, so it adds nothing to the size.
        case Align::Client:
            break;
        case Align::None:
            right = std::max(right, child->x() + child->width());
            bottom = std::max(bottom, child->y() + child->height());
            break;
        }
    }
    const QSize visible = m_box->viewport()->size();
    // For example, a 300x200 viewport with top-aligned children 150 and 120 high and an unaligned
    // child reaching y=260 gives 300x270.
    const QSize wanted(std::max({visible.width(), alignedWidth, right}),
                       std::max({visible.height(), alignedHeight, bottom}));
    if (wanted != size())
        resize(wanted);
    m_fitting = false;
}

void ScrollBoxClient::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The image becomes a tiled brush anchored at the client's origin, so it scrolls with the
    // content.
    if (!m_box->m_brush.isNull())
        painter.fillRect(event->rect(), QBrush(QPixmap::fromImage(m_box->m_brush)));
    else
        painter.fillRect(event->rect(), ToQColor(m_box->m_color));
}

void ScrollBoxClient::childEvent(QChildEvent* event)
{
    // Each widget child is filtered so that its moves and resizes reach eventFilter.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    QWidget::childEvent(event);
}

bool ScrollBoxClient::eventFilter(QObject* watched, QEvent* event)
{
    // Only direct children are handled, and nothing happens while the aligner holds the fit.
    if (watched->parent() == this && !m_hold) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            fitToContents();
            break;
        default:
            break;
        }
    }
    return false;
}

ScrollBox::ScrollBox(QWidget* parent) : QScrollArea(parent), m_client(new ScrollBoxClient(this)), m_color(clBtnFace)
{
    // The area does not resize the client; fitToContents decides its size.
    setWidgetResizable(false);
    setWidget(m_client);
    m_client->resize(viewport()->size());
}

void ScrollBox::setColor(TColor color)
{
    m_color = color;
    m_client->update();
}

void ScrollBox::setBrushBitmap(const QImage& bitmap)
{
    m_brush = bitmap;
    m_client->update();
}

void ScrollBox::updateRange()
{
    m_client->fitToContents();
    // The client is fitted first, so realigning works with its new size.
    RealignControls(m_client);
}

void ScrollBox::resizeEvent(QResizeEvent* event)
{
    // The base class runs first, so the viewport has its new size before the fit reads it.
    QScrollArea::resizeEvent(event);
    updateRange();
}

} // namespace platform
