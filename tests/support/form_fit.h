#pragma once
// What a person sees of a window's controls: each lies inside the control that holds it (none
// cut off by its holder), and each caption fits its control (none cut off by its own edge).

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include "platform/widgets/label.h"

namespace testsupport {

namespace detail {

inline void outOfBounds(const QWidget* holder, std::vector<std::string>& out)
{
    for (const QWidget* w : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || w->isHidden())
            continue;
        if (!holder->rect().contains(w->geometry()))
            out.push_back(holder->objectName().toStdString() + ">" + w->objectName().toStdString() + " " +
                          w->metaObject()->className());
        // What a scroll area or a combo box holds is theirs to place.
        if (!w->inherits("QAbstractScrollArea") && !w->inherits("QComboBox"))
            outOfBounds(w, out);
    }
}

// Whether text in font needs more than a control of size, wrapped at its width when wrap is set.
inline bool textOverflows(const QFont& font, const QString& text, bool wrap, QSize size)
{
    const QFontMetrics metrics(font);
    const QRect needed = wrap ? metrics.boundingRect(QRect(0, 0, size.width(), 10000), Qt::TextWordWrap, text)
                              : QRect(0, 0, metrics.horizontalAdvance(text), metrics.height());
    return needed.width() > size.width() || needed.height() > size.height();
}

} // namespace detail

// Controls shown that stick out of their holder (they would be cut off), as "holder>control class".
inline std::vector<std::string> controlsOutsideTheirHolder(const QWidget& root)
{
    std::vector<std::string> out;
    detail::outOfBounds(&root, out);
    return out;
}

// Captions shown wider or taller than their control (they would be cut off), as "control: caption".
inline std::vector<std::string> clippedCaptions(const QWidget& root)
{
    std::vector<std::string> out;
    const auto clipped = [&out](const QWidget* w, const QString& text) {
        out.push_back(w->objectName().toStdString() + ": " + text.toStdString());
    };
    for (const QAbstractButton* b : root.findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        // A push button's size hint has a minimum width of the style's; its caption needs less.
        const int needed = b->inherits("QPushButton") ? QFontMetrics(b->font()).horizontalAdvance(b->text()) + 12
                                                      : b->sizeHint().width();
        if (needed > b->width())
            clipped(b, b->text());
    }
    for (const QLabel* l : root.findChildren<QLabel*>()) {
        if (l->isVisible() && !l->text().isEmpty() && detail::textOverflows(l->font(), l->text(), l->wordWrap(), l->size()))
            clipped(l, l->text());
    }
    for (const platform::Label* l : root.findChildren<platform::Label*>()) {
        if (l->isVisible() && !l->caption().isEmpty()
            && detail::textOverflows(l->font(), l->shownText(), l->wordWrap(), l->size()))
            clipped(l, l->caption());
    }
    return out;
}

} // namespace testsupport
