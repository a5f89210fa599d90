#pragma once
// The message boxes on screen, as a user sees them.

#include <vector>

#include <QApplication>
#include <QMessageBox>

namespace testsupport {

inline std::vector<QMessageBox*> openBoxes()
{
    std::vector<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes.push_back(box);
    return boxes;
}

} // namespace testsupport
