#pragma once
// The showings of all conversation windows' boards, on one timer and within one budget per turn
// of the event loop. A window whose records grew asks for a showing; each turn shows the boards
// that wait longest first, each painted at once, while one more showing as long as the longest
// of the turn still fits in the turn's budget, and the rest wait for the next turn. So a flood
// into fifty windows costs the event loop a few boards a turn, never fifty layouts and fifty
// paints at once. When the loop comes to a turn late (a read that opened a window, a long paint
// ran before it), the showings wait one more pass, so the two never add up in one turn.

#include <cstdint>
#include <vector>

#include <QElapsedTimer>
#include <QTimer>

namespace conversations {

class TChat;

class BoardShowings {
public:
    // What one turn spends on showing boards (at least one board is shown a turn).
    static constexpr std::int64_t TurnBudgetNs = 10'000'000;

    BoardShowings();
    BoardShowings(const BoardShowings&) = delete;
    BoardShowings& operator=(const BoardShowings&) = delete;

    // chat wants its board shown in delayMs (an earlier wish of the same window stands when it
    // is due first).
    void want(TChat& chat, int delayMs);
    // chat shows its board by itself, or goes.
    void forget(const TChat& chat);
    void setTurnBudget(std::int64_t nanoseconds) { m_turnBudgetNs = nanoseconds; }
    // Boards that wait for a showing.
    std::size_t waiting() const { return m_wishes.size(); }

private:
    struct Wish {
        TChat* chat;
        std::int64_t dueMs;
        std::uint64_t order;
    };
    void turn();
    void arm();

    std::vector<Wish> m_wishes; // one a window at most
    std::uint64_t m_order = 0;
    std::int64_t m_turnBudgetNs = TurnBudgetNs;
    std::int64_t m_firesAtMs = 0; // when the timer was meant to fire
    bool m_waitedAPass = false;   // the last turn came late and let the loop pass first
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace conversations
