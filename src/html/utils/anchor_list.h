#pragma once
// TAnchorList: the named anchors of a document, sorted by name (compared without regard to
// case). Each name keeps the section it was found in; the section's top row after layout is
// the anchor's vertical position.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/ansi.h"

namespace html {

class TSectionBase;

class TAnchorList {
public:
    // Adds a name with its section; a name already present keeps its first section.
    void AddObject(const std::string& Name, TSectionBase* Section)
    {
        auto it = lowerBound(Name);
        if (it != m_items.end() && platform::AnsiCompareText(it->first, Name) == 0)
            return;
        m_items.insert(it, {Name, Section});
    }
    // The section of a name; false when the name is absent.
    bool Find(const std::string& Name, TSectionBase*& Section) const
    {
        auto it = std::lower_bound(m_items.begin(), m_items.end(), Name, [](const Item& a, const std::string& n) {
            return platform::AnsiCompareText(a.first, n) < 0;
        });
        if (it == m_items.end() || platform::AnsiCompareText(it->first, Name) != 0)
            return false;
        Section = it->second;
        return true;
    }
    int Count() const { return int(m_items.size()); }
    const std::string& Strings(int Index) const { return m_items.at(std::size_t(Index)).first; }
    void Clear() { m_items.clear(); }

private:
    using Item = std::pair<std::string, TSectionBase*>;
    std::vector<Item>::iterator lowerBound(const std::string& Name)
    {
        return std::lower_bound(m_items.begin(), m_items.end(), Name, [](const Item& a, const std::string& n) {
            return platform::AnsiCompareText(a.first, n) < 0;
        });
    }
    std::vector<Item> m_items;
};

} // namespace html
