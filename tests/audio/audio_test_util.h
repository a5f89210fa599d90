#pragma once
// Shared bits of the wave component tests: delivering the queued notifications of components
// whose Async is false, and an event log.

#include <QCoreApplication>

#include <mutex>
#include <string>
#include <vector>

namespace audiotest {

// Delivers every queued notification (and those the handlers queue in turn).
inline void pump()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::sendPostedEvents();
}

// Thread-safe list of what happened, in order.
class EventLog {
public:
    void add(const std::string& e)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(e);
    }
    std::vector<std::string> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    int count(const std::string& e) const
    {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const auto& x : m_events)
            n += x == e;
        return n;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

} // namespace audiotest
