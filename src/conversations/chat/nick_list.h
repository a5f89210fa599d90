#pragma once
// The nick list of an IRC channel window: the entries of a QListWidget kept in order (the
// highest mode symbol first, in the order the server announced them, then the nick without
// regard to case), found by nick in logarithmic time, with the mode symbols of each member.
//
// Single changes (a join, a part, a new nick, a mode) place one entry by binary search; a batch
// of names (a names reply) is appended and sorted once: at the end of the reply, before the
// next single change, or SortDelayMs after the batch came, so a server line costs at most one
// sort however many names it holds.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace conversations {

class NickList {
public:
    static constexpr int SortDelayMs = 1000;
    // A batch of at most this many names is placed name by name.
    static constexpr std::size_t FewNames = 4;

    explicit NickList(QListWidget& list);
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
    // Adds many entries at once (a names reply); sorted once. Returns how many were new.
    std::size_t addMany(const std::vector<std::string>& listed, std::size_t maxCount);
    // Removes nick; false when not listed.
    bool remove(std::string_view nick);
    // Renames oldNick to newNick keeping its modes; false when oldNick is not listed.
    bool rename(std::string_view oldNick, std::string_view newNick);
    // Gives or takes the mode symbol of nick; false when not listed or nothing changed.
    bool setMode(std::string_view nick, char symbol, bool on);
    // The symbols of nick, highest first ("" when none or not listed).
    std::string modesOf(std::string_view nick) const;
    void clear();
    // Sorts a batch appended by addMany now (the end of a names reply, single changes).
    void ensureSorted();

private:
    class Item;
    Item* find(std::string_view nick) const;
    int rowOf(const Item& item) const;
    int insertionRow(const Item& item) const;
    void place(Item* item);
    void refresh(Item& item);
    int rank(const std::string& modes) const;
    std::string orderModes(const std::string& modes) const;

    QListWidget& m_list;
    // The entries by nick folded to one case.
    std::unordered_map<std::string, Item*> m_byKey;
    std::string m_symbols = "@+";
    bool m_unsorted = false;
    bool m_sortQueued = false;
};

} // namespace conversations
