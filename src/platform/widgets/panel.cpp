#include "platform/widgets/panel.h"

#include <QPainter>

#include "platform/colors.h"
#include "platform/widgets/form_look.h"
#include "platform/widgets/mouse_events.h"
#include "platform/widgets/view_update.h"

namespace platform {

namespace {
// One bevel of one pixel: light top-left and dark bottom-right when raised, the other way
// round when lowered. Returns the rectangle inside it.
QRect drawBevel(QPainter& painter, QRect r, Panel::Bevel bevel)
{
    if (bevel == Panel::Bevel::None || r.width() < 2 || r.height() < 2)
        return r;
    const QColor light = ToQColor(clBtnHighlight);
    const QColor dark = ToQColor(clBtnShadow);
    const QColor topLeft = bevel == Panel::Bevel::Raised ? light : dark;
    const QColor bottomRight = bevel == Panel::Bevel::Raised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    return r.adjusted(1, 1, -1, -1);
}
} // namespace

Panel::Panel(QWidget* parent) : QWidget(parent), m_color(clBtnFace)
{
    SetControlColorProperty(this, m_color);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

MouseEvents* Panel::mouse()
{
    return MouseEvents::of(this);
}

void Panel::setColor(TColor color)
{
    m_color = color;
    SetControlColorProperty(this, color);
    UpdateInView(this);
}

void Panel::setBevelOuter(Bevel bevel)
{
    m_outer = bevel;
    UpdateInView(this);
}

void Panel::setBevelInner(Bevel bevel)
{
    m_inner = bevel;
    UpdateInView(this);
}

void Panel::setCaption(const QString& caption)
{
    m_caption = caption;
    UpdateInView(this);
}

bool Panel::event(QEvent* event)
{
    // The painting a control asks for when it is shown: none while it is out of view.
    return SkipsUpdateOutOfView(this, event) || QWidget::event(event);
}

void Panel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    QRect r = rect();
    r = drawBevel(painter, r, m_outer);
    r = drawBevel(painter, r, m_inner);
    painter.fillRect(r, ToQColor(m_color));
    if (!m_caption.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_caption);
    }
}

} // namespace platform
