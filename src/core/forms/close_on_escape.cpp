#include "core/forms/close_on_escape.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "platform/exception.h"

namespace core {

void CloseOnEscape(QWidget* window, std::function<bool()> allowed)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setObjectName(QStringLiteral("CloseOnEscape"));
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, [window, allowed = std::move(allowed)] {
        platform::guarded([&] {
            if (!allowed || allowed())
                window->close();
        });
    });
}

} // namespace core
