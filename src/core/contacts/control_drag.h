#pragma once
// Dragging one control onto another, the way the contact list's controls do it: a control in
// automatic drag mode starts a drag when the left button is pressed on it and the mouse then
// moves a few pixels; while it moves, the control under the mouse is asked whether it accepts
// the dragged control (drag over), and releasing the button over a control that accepts it
// drops it there (drag drop; called from the event loop right after the release, so that it
// may free any control). Escape, or the dragged control going away, cancels the drag.
//
// The drag is run inside the normal event loop from the dragged control's own mouse events
// (the press grabs the mouse), so no nested loop runs while dragging.

#include <functional>
#include <unordered_map>
#include <unordered_set>

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <QWidget>

namespace core {

class ControlDrag final : public QObject {
    Q_OBJECT
public:
    // Sender: the control under the mouse; source: the dragged control; pos: the mouse in
    // the sender's coordinates.
    using DragOverHandler = std::function<bool(QWidget* sender, QWidget* source, QPoint pos)>;
    using DragDropHandler = std::function<void(QWidget* sender, QWidget* source, QPoint pos)>;

    // Pixels the mouse must move with the button held before a drag starts.
    static constexpr int DragThreshold = 5;

    explicit ControlDrag(QObject* parent = nullptr);
    ~ControlDrag() override;

    // Drag mode automatic for control.
    void setAutomaticDrag(QWidget* control);
    // A press on handle (a control drawn over source, such as the label of a picture) starts
    // a drag of source, as a press on source itself does.
    void setDragHandle(QWidget* handle, QWidget* source);
    // The drag-over and drag-drop handlers of control. A control without them accepts nothing.
    void setDropTarget(QWidget* control, DragOverHandler over, DragDropHandler drop);

    bool dragging() const { return m_dragging; }
    QWidget* source() const { return m_source; }

    // The control a drop at the global point would go to: the visible control on top there.
    static QWidget* controlAt(QPoint globalPos, QWidget* source);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Target {
        DragOverHandler over;
        DragDropHandler drop;
    };
    void forget(QObject* control);
    // The target control under globalPos and whether it accepts the source.
    QWidget* acceptingTarget(QPoint globalPos, bool& accepted);
    void startDrag();
    void moveDrag(QPoint globalPos);
    void dropAt(QPoint globalPos);
    void endDrag();
    // The control a press on watched drags (null: none).
    QWidget* sourceOfPress(QObject* watched) const;
    void watch(QWidget* control);

    // Sees the application's key presses while a drag runs (Escape cancels).
    class EscapeWatch;
    EscapeWatch* m_escape;
    std::unordered_set<const QObject*> m_automatic;
    std::unordered_map<const QObject*, Target> m_targets;
    std::unordered_map<const QObject*, QPointer<QWidget>> m_handles; // handle -> dragged control
    QPointer<QWidget> m_pressed; // the control the press went to (the source or a handle)
    QPointer<QWidget> m_source;  // the control that is dragged once m_dragging
    QPoint m_pressPos;           // global position of the press
    bool m_dragging = false;
    bool m_cursorSet = false;
};

} // namespace core
