#pragma once
// What every item of a GIF needs of the image it belongs to: the header and the frame list, the
// conversion settings, the warning, progress and change notifications, the image-wide colour
// figures (version, bits per pixel) and the image's palette. The GIF image class builds on it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gif/core/gif_helpers.h"
#include "gif/core/graphics.h"

namespace gif {

class TGIFHeader;
class TGIFImageList;

// Draw flags of the image.
enum : std::uint16_t {
    gdAsync = 0x0001,
    gdTransparent = 0x0002,
    gdAnimate = 0x0004,
    gdLoop = 0x0008,
    gdLoopForever = 0x0010,
    gdCheckCanvas = 0x0020,
    gdDirect = 0x0040,
    gdClearOnLoop = 0x0080,
    gdTile = 0x0100,
    gdWebPalette = 0x0200,
    gdWebPaletteIfPaletted = 0x0400,
};
constexpr std::uint16_t GIFDefaultDrawOptions = 0x068F;

// Encoders of the frames when saving.
enum : std::uint8_t { geLZW = 0, geRLE = 1 };

using TGIFProgressEvent = std::function<void(const void* sender, TProgressStage stage, int percent,
                                             bool redrawNow, const std::string& message)>;
using TGIFChangeEvent = std::function<void(const void* sender)>;

// True when the screen shows 8 or fewer bits per pixel.
bool ScreenIsPaletted();

// The largest logical screen width or height a file can hold.
constexpr int MaxScreenSize = 65535;
// The largest logical screen in pixels: a bitmap of the whole image is made at the screen's size,
// so the screen is bounded as a frame is (MaxFramePixels).
constexpr std::int64_t MaxScreenPixels = std::int64_t(1) << 25;
// True when a screen of the given size is within MaxScreenPixels.
constexpr bool ScreenWithinBounds(std::int64_t width, std::int64_t height)
{
    return width * height <= MaxScreenPixels;
}

class GIFImageCore {
public:
    GIFImageCore();
    virtual ~GIFImageCore();
    GIFImageCore(const GIFImageCore&) = delete;
    GIFImageCore& operator=(const GIFImageCore&) = delete;

    TGIFHeader& Header() { return *m_header; }
    const TGIFHeader& Header() const { return *m_header; }
    TGIFImageList& Frames() { return *m_frames; }
    const TGIFImageList& Frames() const { return *m_frames; }

    // Calls OnWarning (severity 1 for every warning of the library).
    virtual void Warning(const void* sender, std::uint8_t severity, const std::string& message);
    virtual void Progress(const void* sender, TProgressStage stage, int percent, bool redrawNow,
                          const std::string& message);
    // Fired after every change of size, palette or frames.
    virtual void Changed(const void* sender);

    // The logical screen size of the header.
    int Width() const;
    int Height() const;

    // The highest version any frame needs (stopping at the first 89a frame); 0 without frames.
    int GetVersion() const;
    // The larger of the global table's bits per pixel and every local table's.
    int BitsPerPixel() const;
    int ColorResolution() const;
    // Widens the logical screen to cover every frame (the last step of reading a file). The
    // screen cannot pass 65535: a frame reaching beyond gives "Image exceeds Logical Screen size".
    // A screen of more than MaxScreenPixels is then cut to the smallest one that holds every frame
    // (the warning "Logical Screen cut to its frames"); when even that one is too large, nothing
    // changes and "Invalid image dimensions" is raised.
    void FitScreenToFrames();
    // True when frames are rendered through the web palette.
    bool UsesWebPalette() const;

    // The image's palette: the cached one, else the web palette when in use, else the global
    // table's, else the first frame's. Re-entry (no table anywhere) raises
    // "No global or local color table defined".
    virtual HPALETTE GetPalette();
    virtual void SetPalette(HPALETTE palette);

    std::uint16_t DrawFlags = GIFDefaultDrawOptions;
    std::uint8_t ReductionMethod = 6;
    int ReductionBits = 8;
    std::uint8_t DitherMethod = 0;
    std::uint8_t Encoding = geLZW;
    bool PalettedDisplay = false;
    bool PaletteModified = false;
    HPALETTE PaletteHandle;
    TGIFWarning OnWarning;
    TGIFProgressEvent OnProgress;
    TGIFChangeEvent OnChange;

private:
    bool m_paletteBusy = false;
    std::unique_ptr<TGIFHeader> m_header;
    std::unique_ptr<TGIFImageList> m_frames;
};

} // namespace gif
