/*
 * Turns a widget's raw mouse events into signals through one filter object that is a child of the
 * widget. of() looks for an existing child of this type before creating one, so repeated calls
 * share one filter per control. The filter never consumes events; it only remembers whether the
 * left button went down on the control, to decide on click.
 */
#include "platform/widgets/mouse_events.h"

#include <QMouseEvent>
#include <QWidget>

namespace platform {

MouseEvents::MouseEvents(QWidget* control) : QObject(control), m_control(control)
{
    setObjectName(QStringLiteral("platformMouseEvents"));
    // Tracking lets mouseMove fire with no button held.
    control->setMouseTracking(true);
    control->installEventFilter(this);
}

MouseEvents* MouseEvents::of(QWidget* control)
{
    for (QObject* child : control->children())
        if (auto* events = qobject_cast<MouseEvents*>(child))
            return events;
    // Parented to the control, so it is deleted with it.
    return new MouseEvents(control);
}

bool MouseEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_control)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton)
            m_leftPressed = true;
        emit mouseDown(e->button(), e->modifiers(), e->position().toPoint());
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        emit mouseMove(e->buttons(), e->modifiers(), e->position().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        // A click needs a left release inside the control after a left press seen here. For
        // example, pressing, dragging out and releasing at (-5, 3) gives mouseUp but no click.
        const bool clicked = e->button() == Qt::LeftButton && m_leftPressed && m_control->rect().contains(pos);
        if (e->button() == Qt::LeftButton)
            m_leftPressed = false;
        // click is emitted before mouseUp.
        if (clicked)
            emit click();
        emit mouseUp(e->button(), e->modifiers(), pos);
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit dblClick();
        break;
    case QEvent::Enter:
        emit mouseEnter();
        break;
    case QEvent::Leave:
        emit mouseLeave();
        break;
    case QEvent::Hide:
        // A hidden control forgets its press, so a later release there does not count as a click.
        m_leftPressed = false;
        break;
    default:
        break;
    }
    return false;
}

} // namespace platform
