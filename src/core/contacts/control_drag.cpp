/*
 * Runs a drag of one registered control onto another from the mouse events that reach the
 * registered controls through this object's event filter. setAutomaticDrag, setDragHandle and
 * setDropTarget fill three maps keyed by control, and watch ties each control's destruction to
 * forget. A left press records the source and the pressed control. A move past DragThreshold calls
 * startDrag, and each later move asks the target's over handler so the cursor can change. A
 * release calls dropAt. endDrag resets the shared state (m_dragging, m_source, m_pressed, the
 * override cursor and the application-wide Escape filter), and every path that ends a drag goes
 * through it.
 */
#include "core/contacts/control_drag.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/exception.h"

namespace core {

// Installed on the whole application only between startDrag and endDrag, so it sees key presses
// whichever control has the focus.
class ControlDrag::EscapeWatch final : public QObject {
public:
    explicit EscapeWatch(ControlDrag* drag) : QObject(drag), m_drag(drag) {}

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        // Returning true for Escape keeps the key from reaching the focused control; every other
        // event passes on untouched.
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        m_drag->endDrag();
        return true;
    }

private:
    ControlDrag* m_drag;
};

// m_escape is owned as a child of this object and is not installed anywhere until a drag starts.
ControlDrag::ControlDrag(QObject* parent) : QObject(parent), m_escape(new EscapeWatch(this)) {}

ControlDrag::~ControlDrag()
{
    // Restores the override cursor and removes the application filter if a drag is still running
    // when this object goes away.
    endDrag();
}

void ControlDrag::watch(QWidget* control)
{
    // Connects destroyed only on the first registration of a control in any of the three maps. For
    // example, setAutomaticDrag followed by setDropTarget on the same control gives one
    // connection, so forget runs once.
    if (m_automatic.count(control) == 0 && m_targets.count(control) == 0 && m_handles.count(control) == 0)
        connect(control, &QObject::destroyed, this, &ControlDrag::forget);
}

void ControlDrag::setAutomaticDrag(QWidget* control)
{
    watch(control);
    m_automatic.insert(control);
    // The filter is what lets presses on this control start a drag; see eventFilter.
    control->installEventFilter(this);
}

void ControlDrag::setDragHandle(QWidget* handle, QWidget* source)
{
    watch(handle);
    m_handles[handle] = source;
    handle->installEventFilter(this);
}

void ControlDrag::setDropTarget(QWidget* control, DragOverHandler over, DragDropHandler drop)
{
    watch(control);
    m_targets[control] = Target{std::move(over), std::move(drop)};
}

void ControlDrag::forget(QObject* control)
{
    // Drops the control from every role, so a freed control is never looked up again.
    m_automatic.erase(control);
    m_targets.erase(control);
    m_handles.erase(control);
    // A dragged (or pressed) control that goes away ends its drag: its release will never
    // arrive.
    if (m_source.isNull() || m_source.data() == control || m_pressed.data() == control)
        endDrag();
}

QWidget* ControlDrag::sourceOfPress(QObject* watched) const
{
    // An automatic control drags itself, and a handle drags the control it was registered with.
    // The QPointer gives null when that control is gone, so the press starts nothing.
    if (m_automatic.count(watched))
        return static_cast<QWidget*>(watched);
    const auto handle = m_handles.find(watched);
    return handle == m_handles.end() ? nullptr : handle->second.data();
}

QWidget* ControlDrag::controlAt(QPoint globalPos, QWidget* source)
{
    // widgetAt is tried first. When it finds nothing, the point is looked up inside the source's
    // window, and the window itself is taken where no child lies under the point.
    QWidget* control = QApplication::widgetAt(globalPos);
    if (!control && source) {
        QWidget* window = source->window();
        const QPoint local = window->mapFromGlobal(globalPos);
        if (window->rect().contains(local)) {
            control = window->childAt(local);
            if (!control)
                control = window;
        }
    }
    return control;
}

QWidget* ControlDrag::acceptingTarget(QPoint globalPos, bool& accepted)
{
    accepted = false;
    QWidget* control = controlAt(globalPos, m_source);
    if (!control)
        return nullptr;
    // A control that takes no drops of its own (a label, a picture drawn over an entry) passes
    // the drop to the nearest control holding it that does, as mouse presses pass to parents.
    for (QWidget* up = control; up; up = up->isWindow() ? nullptr : up->parentWidget()) {
        // Example: a drop lands on a label inside an entry panel, and only the panel is
        // registered; the walk finds the panel. The walk stops at the window, so a drop never
        // passes to a control in another window.
        if (m_targets.count(up)) {
            control = up;
            break;
        }
    }
    const auto it = m_targets.find(control);
    if (it == m_targets.end() || !it->second.over)
        return control;
    // Copy the handler: it may change the registrations.
    const DragOverHandler over = it->second.over;
    // The handler gets the point in the target's own coordinates; accepted stays false for a
    // control without an over handler.
    accepted = over(control, m_source, control->mapFromGlobal(globalPos));
    return control;
}

void ControlDrag::startDrag()
{
    m_dragging = true;
    // The cursor starts as forbidden until the first moveDrag finds a target that accepts.
    QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
    m_cursorSet = true;
    // Removed again in endDrag; m_dragging is what tells endDrag that it is installed.
    qApp->installEventFilter(m_escape);
}

void ControlDrag::moveDrag(QPoint globalPos)
{
    bool accepted = false;
    acceptingTarget(globalPos, accepted);
    if (m_cursorSet)
        QGuiApplication::changeOverrideCursor(accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void ControlDrag::dropAt(QPoint globalPos)
{
    bool accepted = false;
    QWidget* target = acceptingTarget(globalPos, accepted);
    // Kept before endDrag, which clears m_source.
    QPointer<QWidget> source = m_source;
    endDrag();
    if (!accepted || !target || source.isNull())
        return;
    const auto it = m_targets.find(target);
    if (it == m_targets.end() || !it->second.drop)
        return;
    // The drop is handled once the release has been delivered, so that the handler may free
    // the dragged control or the target.
    QPointer<QWidget> targetRef = target;
    // Queued, so it runs after the release event has returned. Both pointers are rechecked when it
    // runs, and the target is looked up again because its registration may have been removed
    // meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, targetRef, source, pos = target->mapFromGlobal(globalPos)] {
            platform::guarded([&] {
                if (targetRef.isNull() || source.isNull())
                    return;
                const auto found = m_targets.find(targetRef.data());
                if (found == m_targets.end() || !found->second.drop)
                    return;
                const DragDropHandler drop = found->second.drop;
                drop(targetRef, source, pos);
            });
        },
        Qt::QueuedConnection);
}

void ControlDrag::endDrag()
{
    // qApp may already be gone when this runs from the destructor at shutdown.
    if (m_dragging && qApp)
        qApp->removeEventFilter(m_escape);
    m_dragging = false;
    m_source = nullptr;
    m_pressed = nullptr;
    // Each setOverrideCursor is matched by one restore, so the application's cursor stack stays
    // balanced however often a drag ends.
    if (m_cursorSet) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

bool ControlDrag::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Only mouse press, move and release matter; other events go on unchanged.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    // After the press, only the control it went to sees the rest of the gesture.
    if (type != QEvent::MouseButtonPress && (m_pressed.isNull() || watched != m_pressed.data()))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint globalPos = mouse->globalPosition().toPoint();
    platform::guarded([&] {
        switch (type) {
        case QEvent::MouseButtonPress:
            // A press while a drag is running, or with another button, leaves the current state
            // alone. A press on an unregistered role records nothing.
            if (mouse->button() == Qt::LeftButton && !m_dragging) {
                QWidget* source = sourceOfPress(watched);
                if (!source)
                    break;
                m_source = source;
                m_pressed = static_cast<QWidget*>(watched);
                m_pressPos = globalPos;
            }
            break;
        case QEvent::MouseMove:
            // A move without the left button means the release was missed, so the drag is
            // cancelled.
            if (!(mouse->buttons() & Qt::LeftButton)) {
                endDrag();
                break;
            }
            // Example: press at (100,100), move to (103,101): 3+1 = 4 < 5, so there is no drag
            // yet. At (103,102), 3+2 = 5 and the drag starts.
            if (!m_dragging && (globalPos - m_pressPos).manhattanLength() < DragThreshold)
                break;
            if (!m_dragging)
                startDrag();
            moveDrag(globalPos);
            break;
        case QEvent::MouseButtonRelease:
            if (mouse->button() != Qt::LeftButton)
                break;
            // A release without a drag was a plain click: only the press record is cleared.
            if (m_dragging) {
                dropAt(globalPos);
            } else {
                m_source = nullptr;
                m_pressed = nullptr;
            }
            break;
        default:
            break;
        }
    });
    // Always false, so the controls still get their own clicks and double clicks.
    return false;
}

} // namespace core
