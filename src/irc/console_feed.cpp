/*
 * Implements the queue that feeds a console. add queues a line, trims the queue and calls
 * schedule; schedule arms the single-shot timer, whose timeout runs flush; flush writes one batch
 * through a core::ConsoleAppend and calls schedule again, so batches keep coming while lines wait.
 */
#include "irc/console_feed.h"

#include <algorithm>

#include <QScrollBar>

#include "core/forms/console_log.h"
#include "platform/widgets/scroll_bar_bands.h"

namespace irc {

ConsoleFeed::ConsoleFeed(QPlainTextEdit& console, int maxLines, std::size_t maxChars, QObject* parent)
    : QObject(parent), m_console(&console), m_maxLines(std::max(1, maxLines)), m_maxChars(maxChars)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ConsoleFeed::flush);
    // Its scroll bar is repainted with every flush of a flood.
    platform::PaintInBands(console.verticalScrollBar());
}

void ConsoleFeed::add(QString text, const QTextCharFormat& format)
{
    if (!m_console)
        return;
    // The +1 counts the line's end, the same amount flush subtracts, so a 10-character line counts
    // 11 in m_pendingChars.
    m_pendingChars += static_cast<std::size_t>(text.size()) + 1;
    m_pending.push_back({std::move(text), format});
    // The newest line always stays, whatever its size.
    while (m_pending.size() > 1 &&
           (m_pending.size() > static_cast<std::size_t>(m_maxLines) || m_pendingChars > m_maxChars)) {
        m_pendingChars -= static_cast<std::size_t>(m_pending.front().text.size()) + 1;
        m_pending.pop_front();
        ++m_dropped;
    }
    schedule();
}

void ConsoleFeed::schedule()
{
    if (m_pending.empty() || m_timer.isActive())
        return;
    // With m_lastBatch 10 and now 25, since is 15 and the timer waits 15 ms; the first batch, or
    // one 30 ms or more after the last, is given 0 ms and so goes on the next turn of the event
    // loop.
    const std::uint64_t since = platform::ClockOr(m_clock).nowMs() - m_lastBatch;
    const bool spaced = !m_batched || since >= BatchIntervalMs;
    m_timer.start(spaced ? 0 : static_cast<int>(BatchIntervalMs - since));
}

void ConsoleFeed::flush()
{
    // The console is gone (the QPointer is null), so the waiting lines are dropped rather than
    // held.
    if (!m_console) {
        m_pending.clear();
        m_pendingChars = 0;
        return;
    }
    {
        core::ConsoleAppend edit(*m_console->document(), m_maxLines);
        int lines = 0;
        std::size_t chars = 0;
        // The bounds are tested before each line, so the first line always goes and a batch can
        // pass MaxBatchChars by the one line that crosses it.
        while (!m_pending.empty() && lines < MaxBatchLines && chars < MaxBatchChars) {
            const Line& line = m_pending.front();
            edit.line(line.text, line.format);
            ++lines;
            chars += static_cast<std::size_t>(line.text.size()) + 1;
            m_pendingChars -= static_cast<std::size_t>(line.text.size()) + 1;
            m_pending.pop_front();
        }
    } // the edit ends: the oldest lines are cut, the view lays out once
    m_lastBatch = platform::ClockOr(m_clock).nowMs();
    m_batched = true;
    schedule();
}

} // namespace irc
