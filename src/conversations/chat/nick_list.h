#pragma once
// The nick list of an IRC channel window: the entries of a QListWidget kept in order (the
// highest mode symbol first, in the order the server announced them, then the nick without
// regard to case), found by nick in constant time, with the mode symbols of each member.
//
// What the list holds (count, contains, modes) follows every change at once. The rows of the
// view follow in batches: a change marks the entry (a new one is appended, a gone one stays
// until then) and the rows are put in order in one sort, which moves the entries gone to the
// end and takes them out in one removal. A batch is shown as soon as the event loop turns, at
// most once every FlushMs and at most a fifth of the time (a sort of a large list waits four
// times as long as it took), so a burst of joins and quits (a netsplit, a names reply of any
// size) costs a bounded share of its time in sorting however many entries it changes, and the
// view is laid out and painted once per batch.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QListWidget;
class QTimer;
class QListWidgetItem;

namespace conversations {

class NickList {
public:
    // The rows are put in order at most this often while changes come.
    static constexpr int FlushMs = 40;

    explicit NickList(QListWidget& list);
    ~NickList();
    NickList(const NickList&) = delete;
    NickList& operator=(const NickList&) = delete;

    // The nick-prefix symbols in force (highest first). Empty: "@+" as most servers have.
    void setSymbols(std::string symbols);
    const std::string& symbols() const { return m_symbols; }

    // A nick as the server lists it ("@alice", "alice"): its leading mode symbols and the nick.
    struct Parsed {
        std::string modes;
        std::string nick;
    };
    Parsed parse(std::string_view listed) const;

    int count() const;
    bool contains(std::string_view nick) const;
    // The nick as listed (with its case), or empty.
    std::string spelling(std::string_view nick) const;
    // Adds or, when listed already, updates one entry (listed: "@nick" or "nick"). False when
    // the list is full and the nick was not listed.
    bool add(std::string_view listed, std::size_t maxCount);
    // Adds many entries at once (a names reply). Returns how many were new.
    std::size_t addMany(const std::vector<std::string>& listed, std::size_t maxCount);
    // Removes nick; false when not listed.
    bool remove(std::string_view nick);
    // Renames oldNick to newNick keeping its modes; false when oldNick is not listed.
    bool rename(std::string_view oldNick, std::string_view newNick);
    // Gives or takes the mode symbol of nick; false when not listed or nothing changed.
    bool setMode(std::string_view nick, char symbol, bool on);
    void clear();
    // Whether the rows of the view wait for changes to be shown.
    bool pending() const { return m_unsorted || m_gone > 0; }
    // Shows the changes now: the rows in order, the entries gone taken out.
    void flush();

private:
    class Item;
    Item* find(std::string_view nick) const;
    Item* make(Parsed parsed);
    void refresh(Item& item);
    int rank(const std::string& modes) const;
    std::string orderModes(const std::string& modes) const;
    // Marks the rows out of order and queues their showing.
    void changed();

    QListWidget& m_list;
    // The entries by nick folded to one case.
    std::unordered_map<std::string, Item*> m_byKey;
    std::string m_symbols = "@+";
    // Rows out of order, and entries gone that are still rows.
    bool m_unsorted = false;
    std::size_t m_gone = 0;
    std::unique_ptr<QTimer> m_flushTimer;
    // When the rows were last put in order (ms of a steady clock).
    std::int64_t m_lastFlush = 0;
    // How long that took (ms).
    std::int64_t m_lastFlushCost = 0;
};

} // namespace conversations
