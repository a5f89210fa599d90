/*
 * Keeps decoded skin pictures by full file path, each with the file stamp it was decoded from and,
 * once asked for, a pixmap made from it. Both picture and pixmap go through entry. Entry drops
 * everything when the skin folder changes, decodes a file again when its stamp differs, and counts
 * every decode. m_bytes sums the kept image bytes and any pixmap bytes. Before a new image is
 * kept, the cache is emptied if that image would push m_bytes past MaxBytes.
 */
#include "core/skin/skin_picture_cache.h"

#include <algorithm>

#include "core/skin/skin_picture.h"

namespace core {

namespace {

std::size_t pixelBytes(const QImage& image)
{
    return image.isNull() ? 0 : static_cast<std::size_t>(image.sizeInBytes());
}

std::size_t pixmapBytes(const QPixmap& pixmap)
{
    return static_cast<std::size_t>(pixmap.width()) * static_cast<std::size_t>(pixmap.height()) *
           static_cast<std::size_t>(pixmap.depth() / 8);
}

} // namespace

void SkinPictureCache::clear()
{
    m_entries.clear();
    m_bytes = 0;
}

SkinPictureCache::Entry* SkinPictureCache::entry(const QString& skinFolder, std::string_view path, QImage& uncached)
{
    if (skinFolder != m_folder) {
        clear();
        m_folder = skinFolder;
    }
    const QString file = SkinPicturePath(skinFolder, path);
    const platform::FileStamp stamp = platform::FileStamp::Of(file);
    auto found = m_entries.find(file);
    if (found != m_entries.end()) {
        if (found->second.stamp == stamp)
            return &found->second;
        m_bytes -= std::min(m_bytes, pixelBytes(found->second.image) + pixmapBytes(found->second.pixmap));
        m_entries.erase(found);
    }
    // A missing or broken file raises from here, as it does without the cache.
    QImage image = LoadSkinPicture(skinFolder, path);
    ++m_decodes;
    const std::size_t bytes = pixelBytes(image);
    if (bytes > MaxBytes) {
        uncached = std::move(image);
        return nullptr;
    }
    // With MaxBytes at 16,777,216, four 1024 x 1024 pictures at 4 bytes per pixel (4,194,304 bytes
    // each) fill it exactly, since the test is strictly greater; the fifth empties the cache
    // before it is stored.
    if (m_bytes + bytes > MaxBytes)
        clear();
    m_bytes += bytes;
    Entry& made = m_entries[file];
    made.stamp = stamp;
    made.image = std::move(image);
    return &made;
}

QImage SkinPictureCache::picture(const QString& skinFolder, std::string_view path)
{
    QImage uncached;
    if (Entry* e = entry(skinFolder, path, uncached))
        return e->image;
    return uncached;
}

QPixmap SkinPictureCache::pixmap(const QString& skinFolder, std::string_view path)
{
    QImage uncached;
    Entry* e = entry(skinFolder, path, uncached);
    if (!e)
        return QPixmap::fromImage(uncached);
    if (e->pixmap.isNull() && !e->image.isNull()) {
        e->pixmap = QPixmap::fromImage(e->image);
        m_bytes += pixmapBytes(e->pixmap);
    }
    return e->pixmap;
}

} // namespace core
