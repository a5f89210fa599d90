#pragma once
// A connection time-out measured on an injectable clock: started when a connection attempt
// begins, it runs its handler once the clock has moved past the limit (checked a few times a
// second), unless stopped first. Tests step a manual clock instead of waiting.

#include <cstdint>
#include <functional>

#include <QObject>

class QTimer;

namespace platform {
class Clock;
} // namespace platform

namespace conversations {

class ConnectDeadline : public QObject {
    Q_OBJECT
public:
    static constexpr int CheckIntervalMs = 100;

    ConnectDeadline(const platform::Clock& clock, std::uint64_t limitMs, std::function<void()> expired,
                    QObject* parent = nullptr);

    void start();
    void stop();
    bool running() const;
    // Runs the handler now when the limit has passed (the timer calls this).
    void check();

private:
    const platform::Clock& m_clock;
    std::uint64_t m_limitMs;
    std::uint64_t m_startedMs = 0;
    std::function<void()> m_expired;
    QTimer* m_timer;
};

} // namespace conversations
