#pragma once
// Shared bits of the wave component tests: delivering the queued notifications of components
// whose Async is false, an event log, the check of an error's message and a catcher of reported errors.

#include "audio/wave_io.h"
#include "platform/exception.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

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

// Logs "activate", "deactivate" and "error <last error>" of a component.
inline void logStateEvents(TWaveIO& component, EventLog& log)
{
    component.OnActivate = [&log](QObject*) { log.add("activate"); };
    component.OnDeactivate = [&log](QObject*) { log.add("deactivate"); };
    component.OnError = [&log, &component](QObject*) {
        log.add("error " + std::to_string(component.LastError()));
    };
}

// Runs fn, which must raise an E with exactly this message.
template <class E, class Fn>
void expectError(Fn fn, const std::string& message)
{
    try {
        fn();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Collects what reaches the application's error handler, and on which thread.
class ReportedErrors {
public:
    ReportedErrors()
    {
        platform::SetErrorReporter([this](const std::string& m) {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(m);
            m_threads.push_back(QThread::currentThread());
        });
    }
    ~ReportedErrors() { platform::SetErrorReporter({}); }
    std::vector<std::string> messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<QThread*> threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::vector<QThread*> m_threads;
};

} // namespace audiotest
