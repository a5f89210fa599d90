// The main window's pop-up notices.
#include <algorithm>

#include <QTimer>

#include "core/main/main_frm.h"
#include "platform/text.h"
#include "platform/exception.h"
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
    Notice notice;
    notice.text = text;
    ShowNotice(std::move(notice));
}

void TMainFrm::ShowPresenceNotice(const std::string& user, bool online)
{
    Notice notice;
    notice.kind = online ? NoticeKind::SignedIn : NoticeKind::SignedOut;
    notice.key = platform::UpperCase(user);
    notice.text = user + (online ? " has signed in" : " has signed out");
    notice.sound = online ? "Friend signs in" : "Friend signs out";
    ShowNotice(std::move(notice));
}

void TMainFrm::ShowNotice(Notice notice)
{
    // As many as the work area holds one above the other.
    m_notices.setCapacity(platform::WorkArea(this).height() / TPopupFrm::FormHeight);
    m_notices.post(std::move(notice));
}

void TMainFrm::openPopup(const Notice& notice)
{
    auto* popup = new TPopupFrm(this);
    popup->setText(notice.text);
    // Bottom right of the work area, above the notices still shown.
    const QRect work = platform::WorkArea(this);
    popup->move(work.right() + 1 - TPopupFrm::FormWidth, stackTop(work, m_windows.popups.size()));
    m_windows.popups.push_back(popup);
    m_popupKeys[popup] = notice.key;
    showPopupWindow(popup);
    if (!notice.sound.empty())
        PlayEventSound(notice.sound);
}

void TMainFrm::showPopupWindow(TPopupFrm* popup)
{
    if (m_popupShownThisTurn) {
        m_popupsToShow.emplace_back(popup);
        return;
    }
    m_popupShownThisTurn = true;
    popup->show();
    QTimer::singleShot(0, this, [this] {
        platform::guarded([this] {
            m_popupShownThisTurn = false;
            showNextPopupWindow();
        });
    });
}

void TMainFrm::showNextPopupWindow()
{
    while (!m_popupsToShow.empty()) {
        const QPointer<TPopupFrm> next = m_popupsToShow.front();
        m_popupsToShow.pop_front();
        if (next) {
            showPopupWindow(next);
            return;
        }
    }
}

void TMainFrm::updatePopup(const Notice& notice)
{
    for (TPopupFrm* popup : m_windows.popups) {
        const auto k = m_popupKeys.find(popup);
        if (k != m_popupKeys.end() && k->second == notice.key) {
            popup->setText(notice.text);
            return;
        }
    }
}

void TMainFrm::RemovePopup(TPopupFrm* popup)
{
    const auto it = std::find(m_windows.popups.begin(), m_windows.popups.end(), popup);
    if (it == m_windows.popups.end())
        return;
    m_windows.popups.erase(it);
    std::erase_if(m_popupsToShow, [popup](const QPointer<TPopupFrm>& waiting) { return waiting == popup; });
    std::string key;
    if (const auto k = m_popupKeys.find(popup); k != m_popupKeys.end()) {
        key = std::move(k->second);
        m_popupKeys.erase(k);
    }
    // Called from the notice's own timer handler.
    popup->deleteLater();
    // The notices above the one that went move down into the gap, so that the next one has
    // a free place on top.
    const QRect work = platform::WorkArea(this);
    for (std::size_t i = 0; i < m_windows.popups.size(); ++i)
        m_windows.popups[i]->setTop(stackTop(work, i));
    // A waiting notice takes the free place.
    m_notices.closed(key);
}

} // namespace core
