#pragma once
// The labels of the conference dialogs: named components that show their text as plain text
// (names from the server never become markup).

#include <QLabel>
#include <QRect>

#include "platform/widgets/make.h"

namespace conversations {

inline QLabel* textLabel(QWidget* parent, const char* name, QRect geometry, const char* text)
{
    auto* label = platform::make<QLabel>(parent, name, geometry);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromLatin1(text));
    return label;
}

} // namespace conversations
