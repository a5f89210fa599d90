/*
 * Implements the image-wide core that every GIF item reaches through its image. It owns the header
 * and the frame list and forwards warnings, progress and changes to optional callbacks. It derives
 * the version and colour figures by starting from the header's global table and taking the maximum
 * over the frames. After reading, it fits the logical screen to the frames, and it resolves one
 * palette that is cached in PaletteHandle.
 */
#include "gif/file/image_core.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif/file/sub_image.h"
#include "gif/reduce/palette.h"

namespace gif {

// Without a QGuiApplication there is no screen to ask, so the display counts as not paletted; a
// depth below 9 means 8 bits or fewer per pixel.
bool ScreenIsPaletted()
{
    if (!qGuiApp)
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->depth() < 9;
}

// PalettedDisplay is probed once here; the header and the frame list get this so their items can
// report back to the image.
GIFImageCore::GIFImageCore()
    : PalettedDisplay(ScreenIsPaletted()), m_header(std::make_unique<TGIFHeader>(this)),
      m_frames(std::make_unique<TGIFImageList>(this))
{
}

// Frames are cleared while m_frames is still alive, because a frame's destructor calls
// Frames().Remove(this) on its image.
GIFImageCore::~GIFImageCore()
{
    m_frames->Clear();
}

void GIFImageCore::Warning(const void* sender, std::uint8_t severity, const std::string& message)
{
    if (OnWarning)
        OnWarning(sender, severity, message);
}

void GIFImageCore::Progress(const void* sender, TProgressStage stage, int percent, bool redrawNow,
                            const std::string& message)
{
    if (OnProgress)
        OnProgress(sender, stage, percent, redrawNow, message);
}

void GIFImageCore::Changed(const void* sender)
{
    if (OnChange)
        OnChange(sender);
}

int GIFImageCore::Width() const
{
    return m_header->Width();
}

int GIFImageCore::Height() const
{
    return m_header->Height();
}

int GIFImageCore::GetVersion() const
{
    int version = 0;
    // The loop stops at 2 because TGIFSubImage::GetVersion returns only 1 or 2.
    for (int i = 0; i < m_frames->Count(); ++i) {
        version = std::max(version, m_frames->Items(i)->GetVersion());
        if (version >= 2)
            break;
    }
    return version;
}

int GIFImageCore::BitsPerPixel() const
{
    int bits = m_header->ColorMap().BitsPerPixel();
    for (int i = 0; i < m_frames->Count(); ++i)
        bits = std::max(bits, m_frames->Items(i)->BitsPerPixel());
    return bits;
}

int GIFImageCore::ColorResolution() const
{
    // Resolution is bits per pixel minus one; for example, a global table of 8 bits per pixel
    // starts it at 7.
    int resolution = m_header->ColorMap().BitsPerPixel() - 1;
    for (int i = 0; i < m_frames->Count(); ++i)
        resolution = std::max(resolution, m_frames->Items(i)->ColorResolution());
    return resolution;
}

void GIFImageCore::FitScreenToFrames()
{
    // The frames' extent from the screen's origin.
    std::int64_t framesRight = 0;
    std::int64_t framesBottom = 0;
    for (int i = 0; i < m_frames->Count(); ++i) {
        const TGIFSubImage* frame = m_frames->Items(i);
        // Left plus Width can pass 65535, which is why it is compared with MaxScreenSize below.
        framesRight = std::max<std::int64_t>(framesRight, std::int64_t(frame->Left()) + frame->Width());
        framesBottom = std::max<std::int64_t>(framesBottom, std::int64_t(frame->Top()) + frame->Height());
    }
    std::int64_t right = std::max<std::int64_t>(m_header->Width(), framesRight);
    std::int64_t bottom = std::max<std::int64_t>(m_header->Height(), framesBottom);
    // Taken before clamping, so the warning still fires after the stored size is capped at 65535.
    const bool exceeds = right > MaxScreenSize || bottom > MaxScreenSize;
    right = std::min<std::int64_t>(right, MaxScreenSize);
    bottom = std::min<std::int64_t>(bottom, MaxScreenSize);
    // Example: a header of 8000×8000 (64,000,000 pixels, over 2^25) whose frames reach only
    // 100×100 is cut to 100×100, with the warning "Logical Screen cut to its frames".
    if (!ScreenWithinBounds(right, bottom)) {
        // More screen than a bitmap may hold: only the part the frames cover is kept.
        right = std::min<std::int64_t>(framesRight, MaxScreenSize);
        bottom = std::min<std::int64_t>(framesBottom, MaxScreenSize);
        if (!ScreenWithinBounds(right, bottom))
            Error("Invalid image dimensions");
        Warning(this, 1, "Logical Screen cut to its frames");
    }
    if (exceeds)
        Warning(this, 1, "Image exceeds Logical Screen size");
    m_header->SetWidth(int(right));
    m_header->SetHeight(int(bottom));
}

bool GIFImageCore::UsesWebPalette() const
{
    // The web palette needs gdWebPalette; when gdWebPaletteIfPaletted is also set, it additionally
    // needs a paletted display.
    return (DrawFlags & gdWebPalette) && (!(DrawFlags & gdWebPaletteIfPaletted) || PalettedDisplay);
}

HPALETTE GIFImageCore::GetPalette()
{
    // If resolving the palette calls back into this method before it returns, the flag makes the
    // nested call raise the error instead of recursing.
    if (m_paletteBusy)
        Error("No global or local color table defined");
    m_paletteBusy = true;
    // The guard resets the flag on every return below and on an exception.
    struct Busy {
        bool& flag;
        ~Busy() { flag = false; }
    } busy{m_paletteBusy};
    if (PaletteHandle)
        return PaletteHandle;
    if (UsesWebPalette()) {
        PaletteHandle = MakeWebPalette();
        return PaletteHandle;
    }
    if (m_header->ColorMap().Count() > 0) {
        PaletteHandle = m_header->ColorMap().MakePalette();
        return PaletteHandle;
    }
    if (m_frames->Count() > 0)
        return m_frames->Items(0)->GetPalette();
    return nullptr;
}

void GIFImageCore::SetPalette(HPALETTE palette)
{
    // Setting the same handle again does nothing; no Changed notification is sent either way.
    if (palette == PaletteHandle)
        return;
    PaletteHandle = std::move(palette);
}

} // namespace gif
