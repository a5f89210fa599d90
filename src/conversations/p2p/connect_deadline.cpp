/*
 * Polls an injectable clock every CheckIntervalMs while started. Once nowMs minus the start time
 * reaches the limit, it stops the timer and runs the handler, so the handler fires at most once
 * per start().
 */
#include "conversations/p2p/connect_deadline.h"

#include <QTimer>

#include "platform/clock.h"
#include "platform/exception.h"

namespace conversations {

ConnectDeadline::ConnectDeadline(const platform::Clock& clock, std::uint64_t limitMs, std::function<void()> expired,
                                 QObject* parent)
    : QObject(parent), m_clock(clock), m_limitMs(limitMs), m_expired(std::move(expired)), m_timer(new QTimer(this))
{
    m_timer->setInterval(CheckIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { platform::guarded([this] { check(); }); });
}

void ConnectDeadline::start()
{
    m_startedMs = m_clock.nowMs();
    m_timer->start();
}

void ConnectDeadline::stop()
{
    m_timer->stop();
}

bool ConnectDeadline::running() const
{
    return m_timer->isActive();
}

void ConnectDeadline::check()
{
    // An inactive timer means stopped or already fired, so such a check does nothing. For example,
    // with a start at 1000 and a limit of 500, a check at 1499 returns and one at 1500 fires.
    if (!m_timer->isActive() || m_clock.nowMs() - m_startedMs < m_limitMs)
        return;
    m_timer->stop();
    if (m_expired)
        m_expired();
}

} // namespace conversations
