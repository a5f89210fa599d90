#pragma once
// One frame of a GIF: the image descriptor, the local colour table, one byte per pixel, the
// extensions that stand before it in the file, and the bitmap, mask and palette made from it on
// demand. Frames read and write their part of the file, render themselves to an 8-bit bitmap with
// a monochrome mask, draw themselves stretched or tiled, and take pictures of 1, 8 or 24 bits.

#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>

#include "gif/core/gif_helpers.h"
#include "gif/core/graphics.h"
#include "gif/file/color_map.h"
#include "gif/file/extension.h"
#include "gif/file/gif_item.h"

namespace gif {

class TGIFGraphicControlExtension;

struct TImageDescriptor {
    std::uint8_t Separator = 0x2C;
    std::uint16_t Left = 0;
    std::uint16_t Top = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t PackedFields = 0;
};

// A frame of more pixels than this is refused before anything is allocated.
constexpr std::int64_t MaxFramePixels = std::int64_t(1) << 25;

class TGIFSubImage : public TGIFItem {
public:
    explicit TGIFSubImage(GIFImageCore* image);
    // Removes itself from its image's frame list.
    ~TGIFSubImage() override;

    void Clear();
    bool Empty() const;
    int GetVersion() const override;

    // Frame geometry. The image's logical screen grows to hold the frame (at most 65535).
    void SetBounds(int left, int top, int width, int height);
    int Left() const { return ImageDescriptor.Left; }
    int Top() const { return ImageDescriptor.Top; }
    int Width() const { return ImageDescriptor.Width; }
    int Height() const { return ImageDescriptor.Height; }
    void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
    void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }
    TRect BoundsRect() const { return TRect{Left(), Top(), Left() + Width(), Top() + Height()}; }
    bool Interlaced() const { return ImageDescriptor.PackedFields & 0x40; }
    void SetInterlaced(bool value);

    // Pixels: "Invalid pixel coordinates" outside the frame.
    std::uint8_t Pixels(int x, int y);
    void SetPixel(int x, int y, std::uint8_t value);
    std::uint8_t* Scanline(int y);
    std::uint8_t* Data() { return m_data.empty() ? nullptr : m_data.data(); }
    const std::uint8_t* Data() const { return m_data.empty() ? nullptr : m_data.data(); }
    std::int64_t DataSize() const { return std::int64_t(m_data.size()); }
    void NewImage();
    void FreeImage();
    void NeedImage();

    // The local table when it has colours, else the global one when it has colours, else the
    // (empty) local table.
    TGIFColorMap& ActiveColorMap();
    const TGIFColorMap& ActiveColorMap() const;
    TGIFLocalColorMap& ColorMap() { return m_colorMap; }
    const TGIFLocalColorMap& ColorMap() const { return m_colorMap; }
    int BitsPerPixel() const { return m_colorMap.BitsPerPixel(); }
    int ColorResolution() const { return m_colorMap.BitsPerPixel() - 1; }
    TGIFExtensionList& Extensions() { return m_extensions; }
    const TGIFExtensionList& Extensions() const { return m_extensions; }
    // The transparent colour index (of the graphic control extension); -1 when not transparent.
    int TransparentIndex() const;

    // Rendering.
    void NewBitmap();
    void FreeBitmap();
    void FreeMask();
    bool HasBitmap() const { return !m_bitmap.isNull(); }
    bool HasMask();
    // The frame as an 8-bit bitmap; a null image for an empty frame.
    QImage GetBitmap();
    // The monochrome mask (bit 1 = transparent) of the last rendering; null when none.
    const QImage& Mask() const { return m_mask; }
    HPALETTE GetPalette();
    void SetPalette(HPALETTE value);

    // Drawing onto a canvas. Without tiling the frame's rectangle is scaled into rect first.
    void Draw(QPainter& canvas, const TRect& rect, bool doTransparent, bool doTile);
    void StretchDraw(QPainter& canvas, const TRect& rect, bool doTransparent, bool doTile);
    TRect ScaleRect(const TRect& destRect) const;

    // Frame optimisations: cut transparent edges; make pixels transparent that repeat what the
    // previous frame shows.
    void Crop();
    void Merge(TGIFSubImage* previous);

    // Copies another frame (extensions become new objects of the same classes).
    void Assign(const TGIFSubImage* source);
    // Takes a picture: Mono and Indexed8 are copied, other formats colour-reduced by the image's
    // settings; an alpha channel becomes the transparent colour.
    void Assign(const QImage& source);
    void AssignTo(QImage& dest) { dest = GetBitmap(); }

    void Prepare();
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    void Decompress(TStream& stream);
    void Compress(TStream& stream);

    TImageDescriptor ImageDescriptor;
    bool Transparent = false;
    TGIFGraphicControlExtension* GraphicControlExtension = nullptr;
    bool NeedMask = true;

private:
    void renderDirect(QImage& bitmap);
    void renderDithered(QImage& bitmap);
    void buildMask(const std::vector<std::uint8_t>& rows, int rowBytes, bool anySet);
    void importTransparency(const QImage& mask);
    void assignBitmapPixels(const QImage& bitmap);
    void transparentCopy(QPainter& canvas, const TRect& dest, const TRect& source);
    // The image's warning handler for the codecs.
    TGIFWarning imageWarning() const;
    void progress(TProgressStage stage, int percent, bool redrawNow, const char* message);

    QImage m_bitmap;
    QImage m_mask;
    HPALETTE m_palette;
    std::vector<std::uint8_t> m_data;
    TGIFLocalColorMap m_colorMap;
    TGIFExtensionList m_extensions;
};

} // namespace gif
