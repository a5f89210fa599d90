#pragma once
// The lines on their way to a console: a server can send lines much faster than a text view
// can lay them out and paint them. Lines wait in a queue and go onto the console in batches,
// at most MaxBatchLines lines and MaxBatchChars characters each (past the line that crosses
// it), one batch per turn of the event loop and no closer together than BatchIntervalMs: each
// batch is one edit, one cut of the oldest lines and one layout of what is in view, so the view
// lays out and paints a few times a second rather than after every read.
//
// The queue holds no more than the console itself keeps (maxLines lines, maxChars characters):
// when a flood outruns the console, the oldest waiting lines go first, as the console would
// have cut them anyway; what stays is the newest, in order.

#include <cstddef>
#include <cstdint>
#include <deque>

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>
#include <QTimer>

#include "platform/clock.h"


namespace irc {

class ConsoleFeed : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxBatchLines = 500;
    static constexpr std::size_t MaxBatchChars = 256 * 1024;
    static constexpr std::uint64_t BatchIntervalMs = 30;

    ConsoleFeed(QPlainTextEdit& console, int maxLines, std::size_t maxChars, QObject* parent);

    // Queues a line (shown as it is, in format; an empty format is the console's own style).
    void add(QString text, const QTextCharFormat& format = {});
    // Lines waiting for the console, their characters, and how many waiting lines were
    // dropped to keep the queue within the console's bounds.
    std::size_t pendingLines() const { return m_pending.size(); }
    std::size_t pendingChars() const { return m_pendingChars; }
    std::uint64_t dropped() const { return m_dropped; }
    // The clock the spacing of batches is measured by (null: the system clock).
    void setClock(const platform::Clock* clock) { m_clock = clock; }

private:
    struct Line {
        QString text;
        QTextCharFormat format;
    };
    void schedule();
    // Puts the next batch on the console.
    void flush();

    // Lines that come after the console is gone are not kept.
    QPointer<QPlainTextEdit> m_console;
    const int m_maxLines;
    const std::size_t m_maxChars;
    std::deque<Line> m_pending;
    std::size_t m_pendingChars = 0;
    std::uint64_t m_dropped = 0;
    QTimer m_timer;
    const platform::Clock* m_clock = nullptr;
    // When the last batch went onto the console; none yet: far enough in the past.
    std::uint64_t m_lastBatch = 0;
    bool m_batched = false;
};

} // namespace irc
