#pragma once
// The glyphs of the emoticon panel, shared by the panels of all conversation windows: each
// picture is read once and every button showing it holds the same pixmap (QPixmap is
// implicitly shared), instead of each window decoding its own copy.
//
// A glyph is read again when its file changed (size or time of change). At most MaxBytes of
// pixels are kept: a glyph that would go beyond that empties the cache first.

#include <cstddef>
#include <map>

#include <QPixmap>
#include <QString>

#include "platform/file_stamp.h"

namespace conversations {

class EmoticonGlyphs {
public:
    static constexpr std::size_t MaxBytes = std::size_t(4) * 1024 * 1024;

    // The glyph of the GIF at path: its first frame with the colour of its bottom-left pixel
    // left out; a null pixmap when the file is missing, unreadable or empty.
    QPixmap glyph(const QString& path);

    // Files read so far, and the bytes of pixels kept now.
    std::size_t reads() const { return m_reads; }
    std::size_t bytes() const { return m_bytes; }

private:
    struct Entry {
        platform::FileStamp stamp;
        QPixmap glyph;
    };

    std::map<QString, Entry> m_entries;
    std::size_t m_bytes = 0;
    std::size_t m_reads = 0;
};

} // namespace conversations
