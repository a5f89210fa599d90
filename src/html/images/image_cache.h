#pragma once
// The image cache shared by every viewer: pictures by upper-case source name, aged once per
// document load and dropped when unused for more than MaxCache loads.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "html/images/picture.h"

namespace html {

class TBitmapItem {
public:
    TBitmapItem() = default;
    TBitmapItem(Picture image, QImage mask, int transp) : Transp(transp), MImage(std::move(image)), Mask(std::move(mask)) {}

    int AccessCount = 0; // loads since last use
    int UsageCount = 0;  // current users
    int Transp = 0;      // 0 none, 1 lower-left colour, 2 GIF transparent index
    Picture MImage;
    QImage Mask;         // monochrome, or null
};

// The cache key of an image source: the name in upper case with surrounding blanks removed,
// so " A.GIF " and "a.gif" share one entry. Only the key: files are found from the source.
std::string ImageCacheKey(const std::string& Source);

class TStringBitmapList {
public:
    // Starts the imaging interface; destruction frees the items and stops it.
    TStringBitmapList();
    ~TStringBitmapList();
    TStringBitmapList(const TStringBitmapList&) = delete;
    TStringBitmapList& operator=(const TStringBitmapList&) = delete;

    int MaxCache = 4;

    // Adds (or replaces) the item under the name; the item counts one use.
    int AddObject(const std::string& Name, std::unique_ptr<TBitmapItem> Item);
    // Index of the name (case-insensitive), -1 when absent.
    int IndexOf(const std::string& Name) const;
    int Count() const { return int(m_items.size()); }
    const std::string& Strings(int Index) const;
    TBitmapItem* Objects(int Index) const;

    // The picture at Index; marks it used by one more.
    Picture GetImage(int Index);
    void DecUsage(const std::string& Name);
    // Once per document load: ages every item and drops unused ones older than MaxCache.
    void BumpAndCheck();
    void SetCacheCount(int N);
    // Drops every item without users.
    void PurgeCache();
    void Clear();

private:
    void dropUnused(int olderThan);
    std::vector<std::pair<std::string, std::unique_ptr<TBitmapItem>>> m_items; // sorted
};

} // namespace html
