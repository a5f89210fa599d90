/*
 * Implements the base behaviour of items and owning lists. Warnings go to the owning image when
 * there is one and are dropped otherwise. File saving and loading wrap SaveToStream and
 * LoadFromStream. A list holds raw pointers that it frees on Delete, Clear and its own
 * destruction.
 */
#include "gif/file/gif_item.h"

#include <algorithm>

#include "platform/exception.h"
#include "gif/file/image_core.h"

namespace gif {

void TGIFItem::Warning(std::uint8_t severity, const std::string& message)
{
    if (m_image)
        m_image->Warning(this, severity, message);
}

void TGIFItem::SaveToFile(const QString& fileName)
{
    // The old file is replaced only once the whole item has been written.
    TSaveFileStream stream(fileName);
    SaveToStream(stream);
    stream.Commit();
}

void TGIFItem::LoadFromFile(const QString& fileName)
{
    TFileStream stream(fileName, TFileStream::Mode::Read);
    LoadFromStream(stream);
}

TGIFList::~TGIFList()
{
    Clear();
}

void TGIFList::Warning(std::uint8_t severity, const std::string& message)
{
    if (m_image)
        m_image->Warning(this, severity, message);
}

void TGIFList::SaveToStream(TStream& stream)
{
    for (TGIFItem* item : m_items)
        item->SaveToStream(stream);
}

int TGIFList::Add(TGIFItem* item)
{
    m_items.push_back(item);
    return int(m_items.size()) - 1;
}

TGIFItem* TGIFList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return m_items[std::size_t(index)];
}

int TGIFList::IndexOf(const TGIFItem* item) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

void TGIFList::Insert(int index, TGIFItem* item)
{
    // Out-of-range positions are clamped: -3 inserts at the front, Count()+5 appends.
    index = std::clamp(index, 0, Count());
    m_items.insert(m_items.begin() + index, item);
}

void TGIFList::Delete(int index)
{
    TGIFItem* item = Items(index);
    // The pointer is erased before the delete, so an item destructor that calls Remove on this
    // list finds nothing left to erase.
    m_items.erase(m_items.begin() + index);
    delete item;
}

void TGIFList::Clear()
{
    while (!m_items.empty())
        Delete(0);
}

void TGIFList::Remove(const TGIFItem* item)
{
    const int index = IndexOf(item);
    if (index >= 0)
        m_items.erase(m_items.begin() + index);
}

} // namespace gif
