#pragma once
// A control made as a form's component list makes it: on its parent, with its component name
// as object name, and optionally its place and alignment.

#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/widgets/align.h"

namespace platform {

template <typename T>
T* makeControl(QWidget* parent, const char* name, QRect geometry = {}, Align align = Align::None)
{
    auto* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    if (!geometry.isNull())
        control->setGeometry(geometry);
    if (align != Align::None)
        SetAlign(control, align);
    return control;
}

} // namespace platform
