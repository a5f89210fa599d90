#include "core/forms/add_request_windows.h"

#include <QTimer>

#include "core/forms/add_request_frm.h"
#include "platform/text.h"
#include "platform/exception.h"

namespace core {

AddRequestWindows::AddRequestWindows(AddRequestHost& host, QWidget* owner, std::function<void(const std::string&)> log)
    : m_host(host), m_owner(owner), m_log(std::move(log))
{
}

AddRequestWindows::~AddRequestWindows()
{
    // The windows outlive this list only as long as their owner does.
    for (const QPointer<TAddRequestFrm>& window : m_open)
        if (window)
            window->disconnect(this);
}

std::vector<TAddRequestFrm*> AddRequestWindows::openWindows() const
{
    std::vector<TAddRequestFrm*> windows;
    for (const QPointer<TAddRequestFrm>& window : m_open)
        if (window)
            windows.push_back(window.data());
    return windows;
}

void AddRequestWindows::ShowAddRequest(const std::string& user)
{
    const std::string key = platform::UpperCase(user);
    if (m_known.count(key))
        return;
    if (m_open.size() < MaxOpen) {
        m_known.insert(key);
        open(user);
        return;
    }
    if (m_waiting.size() >= MaxWaiting) {
        // Said once per run of refusals, not once per name.
        if (m_refused++ == 0 && m_log)
            m_log("*** Too many buddy requests: the rest wait for the next sign-in");
        return;
    }
    m_known.insert(key);
    m_waiting.push_back(user);
}

void AddRequestWindows::open(const std::string& user)
{
    // The window frees itself when it closes; the owner frees those still open.
    auto* window = new TAddRequestFrm(m_host, user, m_owner.data());
    m_open.emplace_back(window);
    connect(window, &QObject::destroyed, this, [this] {
        // Not inside the window's own destruction: the next one opens on the next turn.
        QTimer::singleShot(0, this, [this] { platform::guarded([this] { windowGone(); }); });
    });
    window->show();
}

void AddRequestWindows::windowGone()
{
    std::erase_if(m_open, [](const QPointer<TAddRequestFrm>& window) { return window.isNull(); });
    // Forget the requesters whose window is gone: a later request of theirs opens a new one.
    std::unordered_set<std::string> known;
    for (const QPointer<TAddRequestFrm>& window : m_open)
        known.insert(platform::UpperCase(window->User));
    for (const std::string& user : m_waiting)
        known.insert(platform::UpperCase(user));
    m_known = std::move(known);
    m_refused = 0;
    while (m_open.size() < MaxOpen && !m_waiting.empty()) {
        const std::string next = std::move(m_waiting.front());
        m_waiting.pop_front();
        open(next);
    }
}

} // namespace core
