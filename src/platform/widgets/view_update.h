#pragma once
// Repainting only what can be seen. A control that its ancestors clip away entirely (a contact
// entry scrolled out of the list's view) needs no painting now: whatever brings it into view
// (scrolling, a parent growing) repaints the area it uncovers. Marking such a control for
// painting is not free either: each paint weighs every marked control against all its
// siblings, so thousands of marked entries of a long list would cost each paint a long stall.

class QEvent;
class QWidget;

namespace platform {

// Whether any part of control lies within every one of its ancestors, up to its window.
bool InView(const QWidget* control);

// control->update() when some part of it can be seen; nothing otherwise.
void UpdateInView(QWidget* control);

// For a control's event(): true for the painting a control asks for when it is shown while it
// is out of view, which the control then takes as handled without painting.
bool SkipsUpdateOutOfView(const QWidget* control, const QEvent* event);

} // namespace platform
