#pragma once
// The base classes of the GIF object model: items (header, frame, trailer, extension) and owning
// lists of items. Every item and list knows its image, so that warnings and progress reach it.

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "gif/core/stream.h"

namespace gif {

class GIFImageCore;

class TGIFItem {
public:
    explicit TGIFItem(GIFImageCore* image) : m_image(image) {}
    virtual ~TGIFItem() = default;
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;

    // The file version the item needs: 0 none, 1 "87a", 2 "89a".
    virtual int GetVersion() const { return 1; }
    // Passes (this item, severity, message) to the image's warning handler.
    virtual void Warning(std::uint8_t severity, const std::string& message);
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    // Writes the item into a temporary file and renames it over fileName on success, so a failed
    // save keeps the old file.
    void SaveToFile(const QString& fileName);
    void LoadFromFile(const QString& fileName);

    GIFImageCore* Image() const { return m_image; }

protected:
    GIFImageCore* m_image;
};

// A list that owns its items. Deleting an item removes it from the list first.
class TGIFList {
public:
    explicit TGIFList(GIFImageCore* image) : m_image(image) {}
    virtual ~TGIFList();
    TGIFList(const TGIFList&) = delete;
    TGIFList& operator=(const TGIFList&) = delete;

    virtual void Warning(std::uint8_t severity, const std::string& message);
    // Every item's SaveToStream in list order.
    virtual void SaveToStream(TStream& stream);

    int Add(TGIFItem* item);
    int Count() const { return int(m_items.size()); }
    TGIFItem* Items(int index) const;
    int IndexOf(const TGIFItem* item) const;
    void Insert(int index, TGIFItem* item);
    // Removes and frees the item.
    void Delete(int index);
    void Clear();
    // Removes the item without freeing it (items call this on their owner's list when destroyed).
    void Remove(const TGIFItem* item);

    GIFImageCore* Image() const { return m_image; }

protected:
    std::vector<TGIFItem*> m_items;
    GIFImageCore* m_image;
};

} // namespace gif
