#pragma once
// The component library's Align property for any widget. Aligned children of a parent are
// placed on every resize of the parent: first every top-aligned child (stacked downwards at
// full width), then bottom (stacked upwards), left, right (at the height that is left), and
// client (the rest), each kind in creation order (the order of the parent's children). Hidden
// children take no room. Unaligned children keep their geometry.

#include <QWidget>

namespace platform {

enum class Align { None, Top, Bottom, Left, Right, Client };

// Sets the alignment of control and places the aligned children of its parent again.
void SetAlign(QWidget* control, Align align);
Align GetAlign(const QWidget* control);

// Places the aligned children of parent now. Runs by itself on resizes of the parent, on
// showing or hiding an aligned child and on resizes of an aligned child; call it after
// changing geometry of a window that is not shown yet (Qt sends no resize events then).
void RealignControls(QWidget* parent);

// Width and height as the library's properties set them: the control is resized and its
// parent's aligned children are placed again.
void SetWidth(QWidget* control, int width);
void SetHeight(QWidget* control, int height);

} // namespace platform
