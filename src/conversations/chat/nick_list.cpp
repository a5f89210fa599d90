#include "conversations/chat/nick_list.h"

#include <algorithm>

#include <QListWidget>
#include <QTimer>

#include "platform/text.h"

namespace conversations {

// One entry: the nick, its mode symbols (highest first), and what orders it.
class NickList::Item final : public QListWidgetItem {
public:
    Item(std::string nick, std::string key) : nick(std::move(nick)), key(std::move(key)) {}

    bool operator<(const QListWidgetItem& other) const override
    {
        const auto& o = static_cast<const Item&>(other);
        if (rank != o.rank)
            return rank < o.rank;
        if (key != o.key)
            return key < o.key;
        return nick < o.nick;
    }

    std::string nick;
    std::string key;
    std::string modes;
    int rank = 0;
};

namespace {

std::string foldKey(std::string_view nick)
{
    return platform::UpperCase(nick);
}

} // namespace

NickList::NickList(QListWidget& list) : m_list(list)
{
    // Every entry is one line of text: the view lays out a long list without asking each.
    m_list.setUniformItemSizes(true);
    m_list.setSortingEnabled(false);
}

void NickList::setSymbols(std::string symbols)
{
    if (symbols.empty())
        symbols = "@+";
    if (symbols == m_symbols)
        return;
    m_symbols = std::move(symbols);
    for (auto& [key, item] : m_byKey) {
        item->modes = orderModes(item->modes);
        refresh(*item);
    }
    m_unsorted = true;
    ensureSorted();
}

NickList::Parsed NickList::parse(std::string_view listed) const
{
    Parsed parsed;
    std::size_t at = 0;
    while (at < listed.size() && m_symbols.find(listed[at]) != std::string::npos)
        ++at;
    parsed.modes = orderModes(std::string(listed.substr(0, at)));
    parsed.nick = std::string(listed.substr(at));
    return parsed;
}

int NickList::rank(const std::string& modes) const
{
    if (modes.empty())
        return static_cast<int>(m_symbols.size());
    const std::size_t at = m_symbols.find(modes.front());
    return at == std::string::npos ? static_cast<int>(m_symbols.size()) : static_cast<int>(at);
}

std::string NickList::orderModes(const std::string& modes) const
{
    std::string ordered;
    for (char symbol : m_symbols)
        if (modes.find(symbol) != std::string::npos)
            ordered += symbol;
    return ordered;
}

void NickList::refresh(Item& item)
{
    item.rank = rank(item.modes);
    const std::string shown = item.modes.empty() ? item.nick : item.modes.substr(0, 1) + item.nick;
    item.setText(platform::FromUtf8(shown));
}

int NickList::count() const
{
    return static_cast<int>(m_byKey.size());
}

NickList::Item* NickList::find(std::string_view nick) const
{
    const auto it = m_byKey.find(foldKey(nick));
    return it == m_byKey.end() ? nullptr : it->second;
}

bool NickList::contains(std::string_view nick) const
{
    return find(nick) != nullptr;
}

std::string NickList::spelling(std::string_view nick) const
{
    const Item* item = find(nick);
    return item ? item->nick : std::string();
}

std::string NickList::modesOf(std::string_view nick) const
{
    const Item* item = find(nick);
    return item ? item->modes : std::string();
}

int NickList::insertionRow(const Item& item) const
{
    // The rows are in order: the first row not less than item.
    int low = 0;
    int high = m_list.count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        const auto* at = static_cast<const Item*>(m_list.item(mid));
        if (at != &item && *at < item)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int NickList::rowOf(const Item& item) const
{
    if (!m_unsorted) {
        const int row = insertionRow(item);
        if (row < m_list.count() && m_list.item(row) == &item)
            return row;
    }
    return m_list.row(&item);
}

void NickList::place(Item* item)
{
    ensureSorted();
    m_list.insertItem(insertionRow(*item), item);
}

void NickList::ensureSorted()
{
    if (!m_unsorted)
        return;
    m_unsorted = false;
    m_list.sortItems();
}

bool NickList::add(std::string_view listed, std::size_t maxCount)
{
    Parsed parsed = parse(listed);
    if (parsed.nick.empty())
        return false;
    if (Item* item = find(parsed.nick)) {
        if (item->nick == parsed.nick && item->modes == parsed.modes)
            return true;
        ensureSorted();
        const int row = rowOf(*item);
        m_list.takeItem(row);
        item->nick = std::move(parsed.nick);
        item->modes = std::move(parsed.modes);
        refresh(*item);
        place(item);
        return true;
    }
    if (m_byKey.size() >= maxCount)
        return false;
    std::string key = foldKey(parsed.nick);
    auto* item = new Item(std::move(parsed.nick), key);
    item->modes = std::move(parsed.modes);
    refresh(*item);
    m_byKey.emplace(std::move(key), item);
    place(item);
    return true;
}

std::size_t NickList::addMany(const std::vector<std::string>& listed, std::size_t maxCount)
{
    std::size_t added = 0;
    if (!m_unsorted && listed.size() <= FewNames) {
        // A few names are placed one by one: the list stays sorted.
        for (const std::string& one : listed) {
            const bool listedBefore = contains(parse(one).nick);
            if (add(one, maxCount) && !listedBefore)
                ++added;
        }
        return added;
    }
    for (const std::string& one : listed) {
        Parsed parsed = parse(one);
        if (parsed.nick.empty())
            continue;
        if (Item* item = find(parsed.nick)) {
            // Listed already: the newer spelling and modes, placed by the sort below.
            item->nick = std::move(parsed.nick);
            item->modes = std::move(parsed.modes);
            refresh(*item);
            m_unsorted = true;
            continue;
        }
        if (m_byKey.size() >= maxCount)
            break;
        std::string key = foldKey(parsed.nick);
        auto* item = new Item(std::move(parsed.nick), key);
        item->modes = std::move(parsed.modes);
        refresh(*item);
        m_byKey.emplace(std::move(key), item);
        m_list.addItem(item);
        m_unsorted = true;
        ++added;
    }
    if (m_unsorted && !m_sortQueued) {
        // The rest of a names reply follows, over many reads in a large channel, and its end
        // sorts the list: one sort for all of it. The timer shows a reply without an end sorted.
        m_sortQueued = true;
        QTimer::singleShot(SortDelayMs, &m_list, [this] {
            m_sortQueued = false;
            ensureSorted();
        });
    }
    return added;
}

bool NickList::remove(std::string_view nick)
{
    const auto it = m_byKey.find(foldKey(nick));
    if (it == m_byKey.end())
        return false;
    Item* item = it->second;
    m_byKey.erase(it);
    delete m_list.takeItem(rowOf(*item));
    return true;
}

bool NickList::rename(std::string_view oldNick, std::string_view newNick)
{
    if (newNick.empty())
        return false;
    const auto it = m_byKey.find(foldKey(oldNick));
    if (it == m_byKey.end())
        return false;
    Item* item = it->second;
    ensureSorted();
    m_list.takeItem(rowOf(*item));
    m_byKey.erase(it);
    std::string key = foldKey(newNick);
    const auto clash = m_byKey.find(key);
    if (clash != m_byKey.end()) {
        // The new nick was listed as well (a stale entry): the renamed one stands for it.
        Item* stale = clash->second;
        m_byKey.erase(clash);
        delete m_list.takeItem(rowOf(*stale));
    }
    item->nick = std::string(newNick);
    item->key = key;
    refresh(*item);
    m_byKey.emplace(std::move(key), item);
    place(item);
    return true;
}

bool NickList::setMode(std::string_view nick, char symbol, bool on)
{
    Item* item = find(nick);
    if (!item || m_symbols.find(symbol) == std::string::npos)
        return false;
    const bool has = item->modes.find(symbol) != std::string::npos;
    if (has == on)
        return false;
    std::string modes = item->modes;
    if (on)
        modes += symbol;
    else
        modes.erase(modes.find(symbol), 1);
    ensureSorted();
    m_list.takeItem(rowOf(*item));
    item->modes = orderModes(modes);
    refresh(*item);
    place(item);
    return true;
}

void NickList::clear()
{
    m_byKey.clear();
    m_list.clear();
    m_unsorted = false;
}

} // namespace conversations
