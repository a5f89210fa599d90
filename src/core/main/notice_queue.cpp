/*
 * Keeps the count of notices on screen, a queue of waiting ones and a counter per kind for
 * merging, and reaches the owner's windows only through the show and update callbacks. post
 * settles each notice at once: it updates the one on screen, replaces a waiting one, is dropped as
 * a flap, is shown, waits or is counted. closed frees a place and refills it, first from the
 * waiting queue and then from the counters in kind order. The keys on screen sit in a multiset
 * that showNow and closed keep in step with the count.
 */
#include "core/main/notice_queue.h"

#include <algorithm>

#include "platform/clock.h"

namespace core {

NoticeQueue::NoticeQueue(std::function<void(const Notice&)> show, std::function<void(const Notice&)> update,
                         const platform::Clock* clock)
    : m_clock(clock), m_show(std::move(show)), m_update(std::move(update))
{
}

void NoticeQueue::setCapacity(int capacity)
{
    // A work area that holds 0 notices still gets 1 place; one that holds 9 gets MaxShown, which
    // is 4.
    m_capacity = std::clamp(capacity, 1, MaxShown);
}

std::string NoticeQueue::mergedText(NoticeKind kind, int count)
{
    const std::string n = std::to_string(count);
    switch (kind) {
    case NoticeKind::SignedIn:
        return "... and " + n + (count == 1 ? " more contact signed in" : " more contacts signed in");
    case NoticeKind::SignedOut:
        return "... and " + n + (count == 1 ? " more contact signed out" : " more contacts signed out");
    case NoticeKind::Other:
        break;
    }
    return "... and " + n + (count == 1 ? " more notice" : " more notices");
}

bool NoticeQueue::flapping(const std::string& key)
{
    const std::uint64_t now = platform::ClockOr(m_clock).nowMs();
    const auto it = m_lastNotice.find(key);
    // A key seen 3000 ms ago is a flap, and its stored time is left alone, so the quiet period
    // counts from the notice that got through.
    if (it != m_lastNotice.end() && now - it->second < QuietMs)
        return true;
    m_lastNotice[key] = now;
    // Once 256 keys are stored, those older than QuietMs are dropped; if 300 remain, the next
    // prune waits until there are 600, so pruning stays rare as the map grows.
    if (m_lastNotice.size() >= m_pruneAt) {
        std::erase_if(m_lastNotice, [now](const auto& entry) { return now - entry.second >= QuietMs; });
        m_pruneAt = std::max<std::size_t>(256, 2 * m_lastNotice.size());
    }
    return false;
}

void NoticeQueue::post(Notice notice)
{
    if (!notice.key.empty()) {
        // One notice of a contact at a time, showing the latest state.
        if (m_shownKeys.count(notice.key)) {
            m_update(notice);
            return;
        }
        const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
                                          [&](const Notice& n) { return n.key == notice.key; });
        if (waiting != m_waiting.end()) {
            *waiting = std::move(notice);
            return;
        }
        // The key's time is recorded here even when the notice then waits or is only counted into
        // a merged one.
        if (flapping(notice.key))
            return;
    }
    if (m_shown < m_capacity) {
        showNow(notice);
        return;
    }
    if (m_waiting.size() < MaxWaiting) {
        m_waiting.push_back(std::move(notice));
        return;
    }
    ++m_merged[static_cast<std::size_t>(notice.kind)];
}

void NoticeQueue::closed(const std::string& key)
{
    if (m_shown > 0)
        --m_shown;
    if (const auto it = m_shownKeys.find(key); !key.empty() && it != m_shownKeys.end())
        m_shownKeys.erase(it);
    while (m_shown < m_capacity) {
        if (!m_waiting.empty()) {
            const Notice next = std::move(m_waiting.front());
            m_waiting.pop_front();
            showNow(next);
            continue;
        }
        const auto counted = std::find_if(m_merged.begin(), m_merged.end(), [](int n) { return n > 0; });
        if (counted == m_merged.end())
            return;
        // Counters are emptied in enum order, SignedIn first; a merged notice has no key, so it is
        // never updated or flap-tested.
        const auto kind = static_cast<NoticeKind>(counted - m_merged.begin());
        Notice merged;
        merged.kind = kind;
        merged.text = mergedText(kind, *counted);
        merged.sound = kind == NoticeKind::SignedIn ? "Friend signs in"
                       : kind == NoticeKind::SignedOut ? "Friend signs out"
                                                        : "";
        *counted = 0;
        showNow(merged);
    }
}

void NoticeQueue::showNow(const Notice& notice)
{
    ++m_shown;
    if (!notice.key.empty())
        m_shownKeys.insert(notice.key);
    m_show(notice);
}

} // namespace core
