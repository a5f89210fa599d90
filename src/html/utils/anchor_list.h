#pragma once
// TAnchorList: the named anchors of a document (names compared without regard to case). Each
// name keeps the section it was found in; the section's top row after layout is the anchor's
// vertical position. A name found twice keeps its first section. Anchors carry a tag (the
// part of the document they came from) so the anchors of removed parts can be let go.
// Adding and finding cost a hash look-up; removing rebuilds the index.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace html {

class TSectionBase;

class TAnchorList {
public:
    void AddObject(const std::string& Name, TSectionBase* Section, int Tag = 0)
    {
        const std::string key = platform::UpperCase(Name);
        m_items.push_back({Name, Section, Tag});
        m_index.try_emplace(key, m_items.size() - 1);
    }
    // The section of a name; false when the name is absent.
    bool Find(const std::string& Name, TSectionBase*& Section) const
    {
        const auto it = m_index.find(platform::UpperCase(Name));
        if (it == m_index.end())
            return false;
        Section = m_items[it->second].Section;
        return true;
    }
    int Count() const { return int(m_index.size()); }
    void Clear()
    {
        m_items.clear();
        m_index.clear();
    }
    // Lets go of the anchors whose tag Remove(tag) accepts, and re-tags the others.
    template <class RemoveFn, class RetagFn>
    void Filter(RemoveFn Remove, RetagFn Retag)
    {
        std::vector<Item> kept;
        kept.reserve(m_items.size());
        for (Item& item : m_items)
            if (!Remove(item.Tag)) {
                item.Tag = Retag(item.Tag);
                kept.push_back(std::move(item));
            }
        m_items = std::move(kept);
        m_index.clear();
        for (std::size_t i = 0; i < m_items.size(); ++i)
            m_index.try_emplace(platform::UpperCase(m_items[i].Name), i);
    }

private:
    struct Item {
        std::string Name;
        TSectionBase* Section;
        int Tag;
    };
    std::vector<Item> m_items;
    std::unordered_map<std::string, std::size_t> m_index;
};

} // namespace html
