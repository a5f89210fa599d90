#pragma once
// The mouse events of the component library's controls (OnMouseDown, OnMouseMove,
// OnMouseUp, OnClick, OnDblClick, and entering and leaving) as signals, for any widget.
// Mouse tracking is switched on, so moves arrive without a pressed button: an image button
// made of a normal and a hover picture at the same place swaps them on mouseMove.

#include <QObject>
#include <QPoint>

class QWidget;

namespace platform {

class MouseEvents final : public QObject {
    Q_OBJECT
public:
    // The control's mouse events, created on first use (owned by the control).
    static MouseEvents* of(QWidget* control);

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    // A left press and release both on the control.
    void click();
    void dblClick();
    void mouseEnter();
    void mouseLeave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MouseEvents(QWidget* control);
    QWidget* m_control;
    bool m_leftPressed = false;
};

} // namespace platform
