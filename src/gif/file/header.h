#pragma once
// The GIF header (signature and logical screen descriptor with the global colour table) and the
// trailer.

#include <cstdint>

#include "gif/file/color_map.h"
#include "gif/file/gif_item.h"

namespace gif {

struct TLogicalScreenDescriptor {
    std::uint16_t ScreenWidth = 0;
    std::uint16_t ScreenHeight = 0;
    std::uint8_t PackedFields = 0;
    std::uint8_t BackgroundColorIndex = 0;
    std::uint8_t AspectRatio = 0;
};

class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(GIFImageCore* image);

    void Clear();
    void Assign(const TGIFHeader& source);
    void Assign(const TGIFColorMap& source);
    int GetVersion() const override;
    // Recomputes the packed field before writing.
    void Prepare();
    TColor BackgroundColor();
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    int Width() const { return LogicalScreenDescriptor.ScreenWidth; }
    int Height() const { return LogicalScreenDescriptor.ScreenHeight; }
    void SetWidth(int width) { LogicalScreenDescriptor.ScreenWidth = std::uint16_t(width); }
    void SetHeight(int height) { LogicalScreenDescriptor.ScreenHeight = std::uint16_t(height); }
    TGIFGlobalColorMap& ColorMap() { return m_colorMap; }
    const TGIFGlobalColorMap& ColorMap() const { return m_colorMap; }

    TLogicalScreenDescriptor LogicalScreenDescriptor;

private:
    TGIFGlobalColorMap m_colorMap;
};

class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    // Writes ";".
    void SaveToStream(TStream& stream) override;
    // Reads one byte; a byte other than ";" gives the warning "Invalid Image trailer".
    void LoadFromStream(TStream& stream) override;
};

} // namespace gif
