#pragma once
// Makes a form's component: a child widget of parent with its object name (so skins and tests
// find it by name) and, when given, its geometry and alignment.

#include <QLatin1String>
#include <QRect>
#include <QWidget>

#include "platform/widgets/align.h"

namespace platform {

template <typename T>
T* make(QWidget* parent, const char* name, QRect geometry = {}, Align align = Align::None)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    if (!geometry.isNull())
        w->setGeometry(geometry);
    if (align != Align::None)
        SetAlign(w, align);
    return w;
}

} // namespace platform
