/*
 * Binds Escape with a QShortcut owned by the window, so the binding lives and dies with it.
 * CloseOnEscape builds on OnEscape and calls close(), which sends the window's close event.
 */
#include "core/forms/close_on_escape.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "platform/exception.h"

namespace core {

void OnEscape(QWidget* window, std::function<void()> action)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setObjectName(QStringLiteral("CloseOnEscape"));
    // A window-wide context fires while focus is on any child of the window.
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window,
                     [action = std::move(action)] { platform::guarded([&] { action(); }); });
}

void CloseOnEscape(QWidget* window, std::function<bool()> allowed)
{
    OnEscape(window, [window, allowed = std::move(allowed)] {
        if (!allowed || allowed())
            window->close();
    });
}

} // namespace core
