// The main window's pop-up notices.
#include <algorithm>

#include "core/main/main_frm.h"
#include "platform/window.h"

namespace core {

void TMainFrm::ShowPopup(const std::string& text)
{
    auto* popup = new TPopupFrm(this);
    popup->setText(text);
    // Bottom right of the work area, each notice above those still shown.
    const QRect work = platform::WorkArea(this);
    const int stacked = static_cast<int>(m_windows.popups.size()) * TPopupFrm::FormHeight;
    popup->move(work.right() + 1 - TPopupFrm::FormWidth, work.bottom() + 1 - TPopupFrm::FormHeight - stacked);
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
}

} // namespace core
