#include "conversations/chat/board_showings.h"

#include <algorithm>

#include "conversations/chat/chat_frm.h"
#include "platform/exception.h"

namespace conversations {

BoardShowings::BoardShowings()
{
    m_clock.start();
    m_timer.setObjectName(QStringLiteral("BoardShowings"));
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
}

void BoardShowings::want(TChat& chat, int delayMs)
{
    const std::int64_t due = m_clock.elapsed() + std::max(0, delayMs);
    const auto it = std::find_if(m_wishes.begin(), m_wishes.end(), [&](const Wish& w) { return w.chat == &chat; });
    if (it == m_wishes.end())
        m_wishes.push_back({&chat, due, m_order++});
    else if (due < it->dueMs)
        it->dueMs = due;
    arm();
}

void BoardShowings::forget(const TChat& chat)
{
    std::erase_if(m_wishes, [&](const Wish& w) { return w.chat == &chat; });
    arm();
}

void BoardShowings::arm()
{
    if (m_wishes.empty()) {
        m_timer.stop();
        return;
    }
    const auto first = std::min_element(m_wishes.begin(), m_wishes.end(),
                                        [](const Wish& a, const Wish& b) { return a.dueMs < b.dueMs; });
    const std::int64_t wait = std::max<std::int64_t>(0, first->dueMs - m_clock.elapsed());
    if (!m_timer.isActive() || m_timer.remainingTime() > wait) {
        m_timer.start(static_cast<int>(wait));
        m_firesAtMs = m_clock.elapsed() + wait;
    }
}

void BoardShowings::turn()
{
    const std::int64_t now = m_clock.elapsed();
    // Late by more than a turn's budget: whatever kept the loop busy ran in this turn already.
    // The loop passes once (input, paints, other timers first), and the boards are shown on the
    // next pass however late that is, so a busy loop cannot hold them back.
    if (!m_waitedAPass && (now - m_firesAtMs) * 1'000'000 > m_turnBudgetNs) {
        m_waitedAPass = true;
        m_timer.start(0);
        m_firesAtMs = now;
        return;
    }
    m_waitedAPass = false;
    QElapsedTimer spent;
    spent.start();
    // Wishes made during this turn (a board that catches up asks again) wait for the next.
    const std::uint64_t before = m_order;
    // A board is shown only when one more showing like the longest so far still fits.
    std::int64_t longest = 0;
    for (bool first = true; first || spent.nsecsElapsed() + longest < m_turnBudgetNs; first = false) {
        // The board due longest ago goes first; a board shown goes to the back.
        auto next = m_wishes.end();
        for (auto it = m_wishes.begin(); it != m_wishes.end(); ++it)
            if (it->dueMs <= now && it->order < before && (next == m_wishes.end() || it->dueMs < next->dueMs ||
                                                           (it->dueMs == next->dueMs && it->order < next->order)))
                next = it;
        if (next == m_wishes.end())
            break;
        TChat* chat = next->chat;
        m_wishes.erase(next);
        const std::int64_t start = spent.nsecsElapsed();
        platform::guarded([chat] { chat->ShowWaitingBoard(); });
        longest = std::max<std::int64_t>(longest, spent.nsecsElapsed() - start);
    }
    arm();
}

} // namespace conversations
