#pragma once
// What an image cache entry or an image on a page shows: a bitmap, a PNG picture of the
// imaging interface, or an animated GIF. Shared, so a page keeps a picture alive while the
// cache may drop its entry.

#include <memory>

#include <QImage>

#include "html/gif/viewer_gif_image.h"
#include "platform/imaging.h"

namespace html {

class Picture {
public:
    Picture() = default;
    explicit Picture(QImage bitmap) : m_bitmap(std::make_shared<QImage>(std::move(bitmap))) {}
    explicit Picture(std::shared_ptr<platform::TGpImage> image) : m_gp(std::move(image)) {}
    explicit Picture(std::shared_ptr<TViewerGIFImage> gif) : m_gif(std::move(gif)) {}

    bool IsNull() const { return !IsBitmap() && !m_gp && !m_gif; }
    bool IsBitmap() const { return m_bitmap && !m_bitmap->isNull(); }
    const QImage* Bitmap() const { return IsBitmap() ? m_bitmap.get() : nullptr; }
    platform::TGpImage* GpImage() const { return m_gp.get(); }
    TViewerGIFImage* Gif() const { return m_gif.get(); }
    std::shared_ptr<TViewerGIFImage> SharedGif() const { return m_gif; }

    int Width() const;
    int Height() const;

private:
    std::shared_ptr<QImage> m_bitmap;
    std::shared_ptr<platform::TGpImage> m_gp;
    std::shared_ptr<TViewerGIFImage> m_gif;
};

inline int Picture::Width() const
{
    if (IsBitmap())
        return m_bitmap->width();
    if (m_gp)
        return m_gp->Width();
    return m_gif ? m_gif->Width() : 0;
}

inline int Picture::Height() const
{
    if (IsBitmap())
        return m_bitmap->height();
    if (m_gp)
        return m_gp->Height();
    return m_gif ? m_gif->Height() : 0;
}

} // namespace html
