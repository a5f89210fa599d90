// The main window's pop-up notices.
#include <algorithm>

#include "core/main/main_frm.h"
#include "platform/window.h"

namespace core {

namespace {

// The top of the notice at place index of the stack: the oldest at the bottom of the work
// area, each later one above it.
int stackTop(const QRect& work, std::size_t index)
{
    return work.bottom() + 1 - TPopupFrm::FormHeight * (static_cast<int>(index) + 1);
}

} // namespace

void TMainFrm::ShowPopup(const std::string& text)
{
    auto* popup = new TPopupFrm(this);
    popup->setText(text);
    // Bottom right of the work area, above the notices still shown.
    const QRect work = platform::WorkArea(this);
    popup->move(work.right() + 1 - TPopupFrm::FormWidth, stackTop(work, m_windows.popups.size()));
    m_windows.popups.push_back(popup);
    popup->show();
}

void TMainFrm::RemovePopup(TPopupFrm* popup)
{
    const auto it = std::find(m_windows.popups.begin(), m_windows.popups.end(), popup);
    if (it == m_windows.popups.end())
        return;
    m_windows.popups.erase(it);
    // Called from the notice's own timer handler.
    popup->deleteLater();
    // The notices above the one that went move down into the gap, so that the next one has
    // a free place on top.
    const QRect work = platform::WorkArea(this);
    for (std::size_t i = 0; i < m_windows.popups.size(); ++i)
        m_windows.popups[i]->move(m_windows.popups[i]->x(), stackTop(work, i));
}

} // namespace core
