/*
 * Decides whether any part of a widget is visible by clipping its rectangle against each ancestor
 * up to the window, and uses that to skip update requests for controls that are clipped away.
 */
#include "platform/widgets/view_update.h"

#include <QEvent>
#include <QWidget>

namespace platform {

bool InView(const QWidget* control)
{
    QRect rect = control->rect();
    // For example, a 20-high child at y=500 in a 300-high parent clips to empty, giving false.
    for (const QWidget* w = control; !w->isWindow();) {
        rect.translate(w->pos());
        w = w->parentWidget();
        if (!w)
            break;
        rect &= w->rect();
        if (rect.isEmpty())
            return false;
    }
    return !rect.isEmpty();
}

void UpdateInView(QWidget* control)
{
    if (control->isVisible() && InView(control))
        control->update();
}

bool SkipsUpdateOutOfView(const QWidget* control, const QEvent* event)
{
    return event->type() == QEvent::UpdateLater && !InView(control);
}

} // namespace platform
