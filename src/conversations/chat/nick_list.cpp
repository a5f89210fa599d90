/*
 * Mirrors a set of nicks and their mode-prefix symbols in a QListWidget, keyed by the upper-cased
 * nick so that lookups ignore case. Changes edit entries in place and only mark the list unsorted;
 * a single-shot timer later runs flush(), which sorts once and deletes the entries marked gone.
 * The widget owns the entries, and m_byKey points only at those still listed. setSymbols decides
 * which leading characters parse() reads as modes and how they rank.
 */
#include "conversations/chat/nick_list.h"

#include <algorithm>
#include <chrono>

#include <QListWidget>
#include <QTimer>

#include "platform/text.h"

namespace conversations {

// One entry: the nick, its mode symbols (highest first), and what orders it.
class NickList::Item final : public QListWidgetItem {
public:
    Item(std::string nick, std::string key) : nick(std::move(nick)), key(std::move(key)) {}

    // Orders entries by gone last, then rank (lower index in the symbols first), then the folded
    // key, then the exact spelling, so "Bob" and "bob" still get a fixed order.
    bool operator<(const QListWidgetItem& other) const override
    {
        const auto& o = static_cast<const Item&>(other);
        // True only when this entry stays and the other is gone, which keeps every gone entry
        // behind the rest.
        if (gone != o.gone)
            return o.gone;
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
    // Left the list; a row until the next sort.
    bool gone = false;
};

namespace {

std::int64_t steadyMs()
{
    // A steady clock, so a change of the wall clock cannot stretch or skip the wait between sorts.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string foldKey(std::string_view nick)
{
    return platform::UpperCase(nick);
}

} // namespace

NickList::NickList(QListWidget& list) : m_list(list), m_flushTimer(std::make_unique<QTimer>())
{
    m_flushTimer->setSingleShot(true);
    // The timer belongs to this object and dies with it, so the captured this is never used after
    // destruction.
    QObject::connect(m_flushTimer.get(), &QTimer::timeout, [this] { flush(); });
    // Every entry is one line of text: the view lays out a long list without asking each.
    m_list.setUniformItemSizes(true);
    // Sorting happens only in flush(); with sorting on, the widget would re-sort on every
    // insertion or text change.
    m_list.setSortingEnabled(false);
}

NickList::~NickList() = default;

void NickList::setSymbols(std::string symbols)
{
    // An empty announcement falls back to "@+".
    if (symbols.empty())
        symbols = "@+";
    if (symbols == m_symbols)
        return;
    m_symbols = std::move(symbols);
    for (auto& [key, item] : m_byKey) {
        // Modes are rebuilt in the new symbols' order; a symbol the new set lacks is dropped.
        item->modes = orderModes(item->modes);
        refresh(*item);
    }
    changed();
}

NickList::Parsed NickList::parse(std::string_view listed) const
{
    Parsed parsed;
    std::size_t at = 0;
    // Every leading character found in the symbols is a mode: "@+alice" gives modes "@+" and nick
    // "alice", while a bare "@" gives an empty nick.
    while (at < listed.size() && m_symbols.find(listed[at]) != std::string::npos)
        ++at;
    parsed.modes = orderModes(std::string(listed.substr(0, at)));
    parsed.nick = std::string(listed.substr(at));
    return parsed;
}

int NickList::rank(const std::string& modes) const
{
    // No modes, or an unknown first mode, ranks after every symbol: with "@+", "@" is 0, "+" is 1
    // and none is 2.
    if (modes.empty())
        return static_cast<int>(m_symbols.size());
    const std::size_t at = m_symbols.find(modes.front());
    return at == std::string::npos ? static_cast<int>(m_symbols.size()) : static_cast<int>(at);
}

std::string NickList::orderModes(const std::string& modes) const
{
    std::string ordered;
    // Keeps only known symbols, each once and in the symbols' order: "+@" becomes "@+".
    for (char symbol : m_symbols)
        if (modes.find(symbol) != std::string::npos)
            ordered += symbol;
    return ordered;
}

void NickList::refresh(Item& item)
{
    item.rank = rank(item.modes);
    // Only the highest mode is shown: modes "@+" and nick "alice" read "@alice".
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

NickList::Item* NickList::make(Parsed parsed)
{
    std::string key = foldKey(parsed.nick);
    auto* item = new Item(std::move(parsed.nick), key);
    item->modes = std::move(parsed.modes);
    refresh(*item);
    // addItem hands the entry to the widget, which deletes it on removeRows or clear().
    m_byKey.emplace(std::move(key), item);
    // Appended: the next sort places it.
    m_list.addItem(item);
    changed();
    return item;
}

void NickList::changed()
{
    m_unsorted = true;
    if (m_flushTimer->isActive())
        return;
    // Sorting takes at most a fifth of the time while changes keep coming.
    const std::int64_t wait = std::max<std::int64_t>(FlushMs, 4 * m_lastFlushCost);
    const std::int64_t since = steadyMs() - m_lastFlush;
    // With FlushMs under 120 and a last sort that cost 30 ms, the wait is 120 ms; if 50 ms have
    // passed, the sort runs in 70 ms. A negative gap starts it at once.
    m_flushTimer->start(since >= 0 && since < wait ? static_cast<int>(wait - since) : 0);
}

void NickList::flush()
{
    m_flushTimer->stop();
    if (!pending())
        return;
    const std::int64_t started = steadyMs();
    // The entries gone sort after all others: one sort orders the rest and gathers them at
    // the end, where one removal deletes them.
    m_list.sortItems();
    if (m_gone > 0) {
        // Clamped to the row count so removeRows is never asked for more rows than exist.
        const int gone = static_cast<int>(std::min<std::size_t>(m_gone, static_cast<std::size_t>(m_list.count())));
        m_list.model()->removeRows(m_list.count() - gone, gone);
    }
    m_gone = 0;
    m_unsorted = false;
    m_lastFlush = steadyMs();
    m_lastFlushCost = m_lastFlush - started;
}

bool NickList::add(std::string_view listed, std::size_t maxCount)
{
    Parsed parsed = parse(listed);
    if (parsed.nick.empty())
        return false;
    if (Item* item = find(parsed.nick)) {
        // Already listed the same way: counts as listed, with nothing to re-sort.
        if (item->nick == parsed.nick && item->modes == parsed.modes)
            return true;
        item->nick = std::move(parsed.nick);
        item->modes = std::move(parsed.modes);
        refresh(*item);
        changed();
        return true;
    }
    // The cap applies only to new entries; an update always succeeds.
    if (m_byKey.size() >= maxCount)
        return false;
    make(std::move(parsed));
    return true;
}

std::size_t NickList::addMany(const std::vector<std::string>& listed, std::size_t maxCount)
{
    std::size_t added = 0;
    for (const std::string& one : listed) {
        Parsed parsed = parse(one);
        if (parsed.nick.empty())
            continue;
        if (Item* item = find(parsed.nick)) {
            // Listed already: the newer spelling and modes.
            if (item->nick != parsed.nick || item->modes != parsed.modes) {
                item->nick = std::move(parsed.nick);
                item->modes = std::move(parsed.modes);
                refresh(*item);
                changed();
            }
            continue;
        }
        // Stops at the cap; the result counts only new entries, not updated ones.
        if (m_byKey.size() >= maxCount)
            break;
        make(std::move(parsed));
        ++added;
    }
    return added;
}

bool NickList::remove(std::string_view nick)
{
    const auto it = m_byKey.find(foldKey(nick));
    if (it == m_byKey.end())
        return false;
    Item* item = it->second;
    // Leaving the map makes the widget the entry's only owner until flush() deletes it.
    m_byKey.erase(it);
    // A row until the next sort takes it out.
    item->gone = true;
    ++m_gone;
    changed();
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
    // The old key goes first, so a change of case only ("bob" to "Bob") does not find itself as a
    // clash.
    m_byKey.erase(it);
    std::string key = foldKey(newNick);
    const auto clash = m_byKey.find(key);
    if (clash != m_byKey.end()) {
        // The new nick was listed as well (a stale entry): the renamed one stands for it.
        clash->second->gone = true;
        ++m_gone;
        m_byKey.erase(clash);
    }
    // Modes carry over to the new nick.
    item->nick = std::string(newNick);
    item->key = key;
    refresh(*item);
    m_byKey.emplace(std::move(key), item);
    changed();
    return true;
}

bool NickList::setMode(std::string_view nick, char symbol, bool on)
{
    Item* item = find(nick);
    // Unknown symbols and changes that alter nothing return false and schedule no sort.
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
    item->modes = orderModes(modes);
    refresh(*item);
    changed();
    return true;
}

void NickList::clear()
{
    m_byKey.clear();
    // The widget deletes every entry, gone ones too, so the gone count and pending sort are reset
    // with it.
    m_list.clear();
    m_unsorted = false;
    m_gone = 0;
    m_flushTimer->stop();
}

} // namespace conversations
