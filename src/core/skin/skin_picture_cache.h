#pragma once
// The decoded pictures of a skin, shared by every window the skin is applied to: a window made
// again and again (conversations) shows the same few pictures, and decoding each file once
// lets all windows share one copy of its pixels (QImage and QPixmap are implicitly shared).
//
// A picture is decoded again when its file changed (size or time of change), and the cache
// starts afresh when asked for another skin folder. It holds at most MaxBytes of pixels: a
// picture that would go beyond that empties it first, and one larger than that alone is
// handed out without being kept.

#include <cstddef>
#include <map>
#include <string_view>

#include <QImage>
#include <QPixmap>
#include <QString>

#include "platform/file_stamp.h"

namespace core {

class SkinPictureCache {
public:
    static constexpr std::size_t MaxBytes = std::size_t(16) * 1024 * 1024;

    // LoadSkinPicture(skinFolder, path), with its errors, from the cache when the file is the
    // one decoded before.
    QImage picture(const QString& skinFolder, std::string_view path);
    // The same picture as a pixmap (for tiling a window's background), made once per picture.
    QPixmap pixmap(const QString& skinFolder, std::string_view path);

    // Files decoded so far, and the bytes of pixels kept now.
    std::size_t decodes() const { return m_decodes; }
    std::size_t bytes() const { return m_bytes; }
    void clear();

private:
    struct Entry {
        platform::FileStamp stamp;
        QImage image;
        QPixmap pixmap;
    };

    Entry* entry(const QString& skinFolder, std::string_view path, QImage& uncached);

    QString m_folder;
    std::map<QString, Entry> m_entries; // by the file's full path
    std::size_t m_bytes = 0;
    std::size_t m_decodes = 0;
};

} // namespace core
