/*
 * Keeps cached pictures in a vector of name and item pairs, sorted case-insensitively so that
 * lookup and insertion both use binary search. Each item counts its current users and the document
 * loads since it was last fetched. BumpAndCheck ages every entry and then drops the ones that are
 * unused and too old. The constructor and destructor bracket the imaging interface, with the items
 * freed before it stops.
 */
#include "html/images/image_cache.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/exception.h"
#include "platform/imaging.h"

namespace html {

std::string ImageCacheKey(const std::string& Source)
{
    return platform::UpperCase(platform::Trim(Source));
}

TStringBitmapList::TStringBitmapList()
{
    platform::InitGDIPlus();
}

TStringBitmapList::~TStringBitmapList()
{
    Clear();
    platform::ExitGDIPlus();
}

int TStringBitmapList::IndexOf(const std::string& Name) const
{
    // The same comparison is used here and in AddObject, which keeps the vector in one order;
    // equal names in another case land on the same slot.
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), Name, [](const auto& item, const std::string& key) {
        return platform::CompareText(item.first, key) < 0;
    });
    if (it != m_items.end() && platform::CompareText(it->first, Name) == 0)
        return int(it - m_items.begin());
    return -1;
}

int TStringBitmapList::AddObject(const std::string& Name, std::unique_ptr<TBitmapItem> Item)
{
    // The count is raised before the name is looked up, so a replacing item also starts with one
    // user. The item it replaces is destroyed there.
    ++Item->UsageCount;
    if (const int existing = IndexOf(Name); existing >= 0) {
        m_items[std::size_t(existing)].second = std::move(Item);
        return existing;
    }
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), Name, [](const auto& item, const std::string& key) {
        return platform::CompareText(item.first, key) < 0;
    });
    const auto placed = m_items.insert(it, {Name, std::move(Item)});
    return int(placed - m_items.begin());
}

const std::string& TStringBitmapList::Strings(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return m_items[std::size_t(Index)].first;
}

TBitmapItem* TStringBitmapList::Objects(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return m_items[std::size_t(Index)].second.get();
}

Picture TStringBitmapList::GetImage(int Index)
{
    TBitmapItem* item = Objects(Index);
    item->AccessCount = 0;
    ++item->UsageCount;
    return item->MImage;
}

void TStringBitmapList::DecUsage(const std::string& Name)
{
    if (const int i = IndexOf(Name); i >= 0)
        --m_items[std::size_t(i)].second->UsageCount;
}

void TStringBitmapList::dropUnused(int olderThan)
{
    // Only items that are unused and aged past the limit go. With MaxCache 4, an idle entry
    // reaches AccessCount 5 at the fifth BumpAndCheck and is dropped then.
    std::erase_if(m_items, [olderThan](const auto& item) {
        return item.second->AccessCount > olderThan && item.second->UsageCount <= 0;
    });
}

void TStringBitmapList::BumpAndCheck()
{
    for (auto& item : m_items)
        ++item.second->AccessCount;
    dropUnused(MaxCache);
}

void TStringBitmapList::SetCacheCount(int N)
{
    // Items are dropped against the new limit before it is stored, so lowering it takes effect at
    // once.
    dropUnused(N);
    MaxCache = N;
}

void TStringBitmapList::PurgeCache()
{
    std::erase_if(m_items, [](const auto& item) { return item.second->UsageCount <= 0; });
}

void TStringBitmapList::Clear()
{
    m_items.clear();
}

} // namespace html
