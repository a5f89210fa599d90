/*
 * Caches glyphs by path. glyph compares the file's stamp with the stored one and reuses the pixmap
 * when they are equal. Otherwise it decodes the GIF's first frame, counts the read and stores the
 * result, keeping m_bytes within MaxBytes.
 */
#include "conversations/emoticons/emoticon_glyphs.h"

#include <algorithm>

#include "conversations/emoticons/emoticon_button.h"
#include "gif/image/gif_image.h"
#include "platform/exception.h"

namespace conversations {

namespace {

// The first frame of the GIF; a null image when the file is missing, unreadable or empty.
QImage firstFrame(const QString& path)
{
    try {
        gif::TGIFImage image;
        image.LoadFromFile(path);
        return image.GetBitmap();
    } catch (const platform::Exception&) {
        return QImage();
    }
}

std::size_t pixmapBytes(const QPixmap& pixmap)
{
    // Width × height × bytes per pixel, counting at least one byte per pixel: a 24×18 pixmap of
    // depth 32 counts 1728.
    return static_cast<std::size_t>(pixmap.width()) * static_cast<std::size_t>(pixmap.height()) *
           static_cast<std::size_t>(std::max(pixmap.depth(), 8) / 8);
}

} // namespace

QPixmap EmoticonGlyphs::glyph(const QString& path)
{
    const platform::FileStamp stamp = platform::FileStamp::Of(path);
    auto found = m_entries.find(path);
    if (found != m_entries.end()) {
        if (found->second.stamp == stamp)
            return found->second.glyph;
        m_bytes -= std::min(m_bytes, pixmapBytes(found->second.glyph));
        m_entries.erase(found);
    }
    const QPixmap glyph = EmoticonButton::GlyphOf(firstFrame(path));
    ++m_reads;
    const std::size_t bytes = pixmapBytes(glyph);
    if (bytes > MaxBytes)
        return glyph;
    // The whole cache is dropped, not single entries, when the new glyph would not fit. A glyph
    // larger than MaxBytes on its own is returned above without being kept.
    if (m_bytes + bytes > MaxBytes) {
        m_entries.clear();
        m_bytes = 0;
    }
    m_bytes += bytes;
    m_entries[path] = Entry{stamp, glyph};
    return glyph;
}

} // namespace conversations
