#pragma once
// What keeps the pop-up notices bounded whatever the server sends: at most a handful on screen
// (as many as the work area holds, and never more than MaxShown), a few more waiting for a
// free place, and beyond those one merged notice per kind ("... and 37 more contacts signed
// in"). A key (the contact a presence notice is about) has at most one notice at a time and
// one per QuietMs: while its notice is on screen or waiting, a change of the same contact
// updates that notice to the latest state (no new window, no sound); after it has gone, changes
// within QuietMs of its start give none. The sound of a notice plays when, and only when, the
// notice is shown.
//
// It holds no windows: show() puts a notice on screen, update() changes the one on screen of
// the same key; the owner calls closed() when one has gone.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace platform {
class Clock;
}

namespace core {

enum class NoticeKind { SignedIn, SignedOut, Other };

struct Notice {
    NoticeKind kind = NoticeKind::Other;
    std::string key;   // the contact it is about (empty: no flap test)
    std::string text;  // what the notice says
    std::string sound; // the sound event played when it is shown (empty: none)
};

class NoticeQueue {
public:
    static constexpr int MaxShown = 4;
    static constexpr std::size_t MaxWaiting = 4;
    static constexpr std::uint64_t QuietMs = 10000;

    // show puts a notice on screen (text, then the sound event when not empty); update gives
    // the notice on screen of the same key the new notice's text. Time comes from clock (null:
    // the system clock).
    NoticeQueue(std::function<void(const Notice&)> show, std::function<void(const Notice&)> update,
                const platform::Clock* clock = nullptr);
    void setClock(const platform::Clock* clock) { m_clock = clock; }

    // A new notice: shown at once while fewer than capacity notices are on screen, else it
    // waits or is merged.
    void post(Notice notice);
    // The notice of key (empty: one without) has gone from the screen: the first waiting
    // notice, or else a merged one, takes its place.
    void closed(const std::string& key);
    // Notices on screen at most (at least 1, at most MaxShown); the owner sets what its work
    // area holds.
    void setCapacity(int capacity);

    int shown() const { return m_shown; }
    const std::deque<Notice>& waiting() const { return m_waiting; }
    // Notices of a kind counted into the next merged notice.
    int merged(NoticeKind kind) const { return m_merged[static_cast<std::size_t>(kind)]; }

    // The text of a merged notice of count notices.
    static std::string mergedText(NoticeKind kind, int count);

private:
    void showNow(const Notice& notice);
    // Whether a notice keyed key came less than QuietMs ago; remembers this one otherwise.
    bool flapping(const std::string& key);

    const platform::Clock* m_clock;
    std::function<void(const Notice&)> m_show;
    std::function<void(const Notice&)> m_update;
    int m_capacity = MaxShown;
    int m_shown = 0;
    std::deque<Notice> m_waiting;
    std::unordered_multiset<std::string> m_shownKeys;
    std::array<int, 3> m_merged{};
    // When each key last gave a notice; entries older than QuietMs are dropped now and then.
    std::unordered_map<std::string, std::uint64_t> m_lastNotice;
    std::size_t m_pruneAt = 256;
};

} // namespace core
