// The queue of lines on their way to the console: bounded like the console, the oldest
// waiting lines dropped first, the rest shown in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QPlainTextEdit>
#include <QTextBlock>

#include "irc/console_feed.h"
#include "support/wait.h"

namespace {

struct FeedCase {
    const char* what;
    int maxLines;
    std::size_t maxChars;
    int lines;          // lines added, numbered from 0
    int lineChars;      // characters of each line
    int hugeLast;       // characters of one more line added last (0: none)
    int firstKept;      // the first numbered line still waiting; -1: none
};

// A line of chars characters that starts with its number.
QString numbered(int n, int chars)
{
    QString line = QString::number(n) + QLatin1Char(' ');
    return line.leftJustified(std::max<qsizetype>(chars, line.size()), QLatin1Char('x'));
}

std::vector<QString> shown(const QPlainTextEdit& console)
{
    std::vector<QString> lines;
    for (QTextBlock b = console.document()->begin(); b.isValid(); b = b.next())
        lines.push_back(b.text());
    return lines;
}

} // namespace

TEST(ConsoleFeed, WaitingLinesStayWithinTheConsoleBoundsAndTheNewestAreShownInOrder)
{
    const FeedCase cases[] = {
        {"within the bounds", 100, 10000, 10, 5, 0, 0},
        {"more lines than the console keeps", 100, 1000000, 250, 5, 0, 150},
        {"more characters than it keeps", 1000, 1000, 50, 100, 0, 41},
        {"a flood larger than a batch", 5000, 10000000, 3 * irc::ConsoleFeed::MaxBatchLines, 20, 0, 0},
        // Hostile: one line larger than all the console keeps; it stays alone, as the newest.
        {"a line larger than the bound", 100, 1000, 20, 10, 5000, -1},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        QPlainTextEdit console;
        irc::ConsoleFeed feed(console, c.maxLines, c.maxChars, nullptr);
        std::vector<QString> expected;
        for (int i = 0; i < c.lines; ++i) {
            feed.add(numbered(i, c.lineChars));
            if (c.firstKept >= 0 && i >= c.firstKept)
                expected.push_back(numbered(i, c.lineChars));
        }
        if (c.hugeLast > 0) {
            feed.add(numbered(c.lines, c.hugeLast));
            expected.push_back(numbered(c.lines, c.hugeLast));
        }
        // Nothing reached the console yet: the lines wait for the event loop.
        EXPECT_EQ(console.document()->characterCount(), 1);
        EXPECT_LE(feed.pendingLines(), static_cast<std::size_t>(c.maxLines));
        EXPECT_LE(feed.pendingChars(), std::max(c.maxChars, static_cast<std::size_t>(c.hugeLast) + 1));
        EXPECT_EQ(feed.pendingLines(), expected.size());
        EXPECT_EQ(feed.dropped(), static_cast<std::uint64_t>(c.lines + (c.hugeLast > 0 ? 1 : 0)) - expected.size());

        ASSERT_TRUE(testsupport::waitUntil([&] { return feed.pendingLines() == 0; }));
        EXPECT_EQ(feed.pendingChars(), 0u);
        EXPECT_EQ(shown(console), expected);
    }
}
