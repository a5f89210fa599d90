#pragma once
// Escape closes a window the way it closes a dialog: the window's own close (its close event
// runs as for the title bar's close button).

#include <functional>

class QWidget;

namespace core {

// Escape pressed anywhere in window closes it; allowed (when set) is asked first and may keep
// the window open.
void CloseOnEscape(QWidget* window, std::function<bool()> allowed = {});
// Escape pressed anywhere in window runs action (a window whose close would end work in
// progress only hides).
void OnEscape(QWidget* window, std::function<void()> action);

} // namespace core
