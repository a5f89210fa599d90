/*
 * Implements one frame from file to pixels and back. Reading takes its extensions, descriptor,
 * local colour table and LZW data into a one-byte-per-pixel buffer; writing goes through an LZW or
 * RLE encoder. The buffer m_data holds Width×Height bytes and is freed and reallocated whenever
 * the size changes. The cached bitmap and mask are dropped after any pixel change so they are
 * rebuilt from the buffer. When the frame has an image, new bounds grow its logical screen, and
 * warnings and progress go to it.
 */
#include "gif/file/sub_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gif/codec/gif_encoder.h"
#include "gif/codec/lzw_decoder.h"
#include "gif/file/graphic_control_extension.h"
#include "gif/file/header.h"
#include "gif/file/image_core.h"
#include "gif/file/image_list.h"

namespace gif {

TGIFSubImage::TGIFSubImage(GIFImageCore* image) : TGIFItem(image), m_colorMap(this), m_extensions(image) {}

TGIFSubImage::~TGIFSubImage()
{
    // Keeps the image's frame list from holding a pointer to a destroyed frame.
    if (m_image)
        m_image->Frames().Remove(this);
    Clear();
}

void TGIFSubImage::Clear()
{
    m_extensions.Clear();
    m_colorMap.Clear();
    FreeImage();
    ImageDescriptor.Height = 0;
    ImageDescriptor.Width = 0;
    Transparent = false;
    // Reset with the extensions, so TransparentIndex reports -1 until a new one is set.
    GraphicControlExtension = nullptr;
    FreeBitmap();
    FreeMask();
}

bool TGIFSubImage::Empty() const
{
    return m_data.empty() || Width() == 0 || Height() == 0;
}

int TGIFSubImage::GetVersion() const
{
    // Any extension or a sorted local table makes the frame need version 2.
    if (m_colorMap.Optimized || m_extensions.Count() > 0)
        return 2;
    return 1;
}

TGIFWarning TGIFSubImage::imageWarning() const
{
    if (!m_image)
        return nullptr;
    // The lambda holds the image pointer; without an image the codecs get an empty handler.
    return [image = m_image](const void* sender, std::uint8_t severity, const std::string& message) {
        image->Warning(sender, severity, message);
    };
}

void TGIFSubImage::progress(TProgressStage stage, int percent, bool redrawNow, const char* message)
{
    if (m_image)
        m_image->Progress(this, stage, percent, redrawNow, message);
}

void TGIFSubImage::SetInterlaced(bool value)
{
    if (value)
        ImageDescriptor.PackedFields |= 0x40;
    else
        ImageDescriptor.PackedFields &= std::uint8_t(~0x40);
}

// All four values are clamped to 0..65535, and the screen bound is checked before anything
// changes. The pixel buffer is dropped and rebuilt zeroed only when the width or height changes.
void TGIFSubImage::SetBounds(int left, int top, int width, int height)
{
    left = std::clamp(left, 0, MaxScreenSize);
    top = std::clamp(top, 0, MaxScreenSize);
    width = std::clamp(width, 0, MaxScreenSize);
    height = std::clamp(height, 0, MaxScreenSize);
    const bool resized = width != Width() || height != Height();
    if (m_image) {
        // The screen grows to hold the frame; it may not grow past its bound.
        const TGIFHeader& header = m_image->Header();
        // Example: a header of 100×100 and a frame at left 60000, width 10000 gives a screen width
        // of 65535.
        const std::int64_t screenWidth = std::max<std::int64_t>(header.Width(), std::min(left + width, MaxScreenSize));
        const std::int64_t screenHeight = std::max<std::int64_t>(header.Height(), std::min(top + height, MaxScreenSize));
        if (!ScreenWithinBounds(screenWidth, screenHeight))
            Error("Invalid image dimensions");
    }
    if (resized) {
        // Checked before the old buffer is freed; for example, 8192×8192 (67,108,864 pixels)
        // exceeds 2^25 and is refused.
        if (std::int64_t(width) * height > MaxFramePixels)
            Error("Invalid image dimensions");
        FreeBitmap();
        FreeMask();
        FreeImage();
    }
    ImageDescriptor.Left = std::uint16_t(left);
    ImageDescriptor.Top = std::uint16_t(top);
    ImageDescriptor.Width = std::uint16_t(width);
    ImageDescriptor.Height = std::uint16_t(height);
    if (resized)
        NewImage();
    if (!m_image)
        return;
    TGIFHeader& header = m_image->Header();
    bool warned = false;
    bool clamped = false;
    const std::int64_t right = std::int64_t(left) + width;
    const std::int64_t bottom = std::int64_t(top) + height;
    if (header.Width() < right) {
        // A header of width 0, such as before any frame, grows without a warning.
        if (header.Width() > 0) {
            Warning(1, "Image width too small for contained frames");
            warned = true;
        }
        // Example: left 60000 with width 10000 ends at 70000, so the width is stored as 65535 and
        // clamped is set.
        clamped |= right > MaxScreenSize;
        header.SetWidth(int(std::min<std::int64_t>(right, MaxScreenSize)));
    }
    if (header.Height() < bottom) {
        if (header.Height() > 0) {
            Warning(1, "Image height too small for contained frames");
            warned = true;
        }
        clamped |= bottom > MaxScreenSize;
        header.SetHeight(int(std::min<std::int64_t>(bottom, MaxScreenSize)));
    }
    if (warned || clamped)
        Warning(1, "Image exceeds Logical Screen size");
}

std::uint8_t* TGIFSubImage::Scanline(int y)
{
    if (y < 0 || y >= Height())
        Error("Invalid pixel coordinates");
    NeedImage();
    // The row offset is computed in 64 bits.
    return m_data.data() + std::int64_t(y) * Width();
}

std::uint8_t TGIFSubImage::Pixels(int x, int y)
{
    if (x < 0 || x >= Width())
        Error("Invalid pixel coordinates");
    return Scanline(y)[x];
}

void TGIFSubImage::SetPixel(int x, int y, std::uint8_t value)
{
    if (x < 0 || x >= Width())
        Error("Invalid pixel coordinates");
    Scanline(y)[x] = value;
    // The cached bitmap and mask no longer match the pixels, so they are dropped.
    FreeBitmap();
    FreeMask();
}

void TGIFSubImage::NewImage()
{
    FreeImage();
    const std::int64_t size = std::int64_t(Width()) * Height();
    // A zero area leaves the buffer empty, which Data reports as nullptr.
    if (size == 0)
        return;
    if (size > MaxFramePixels)
        Error("Invalid image dimensions");
    try {
        m_data.assign(std::size_t(size), 0);
    } catch (const std::bad_alloc&) {
        // The allocation failure is rethrown as the library's out-of-memory error.
        throw EOutOfMemory("Failed to allocate memory for GIF DIB");
    }
}

void TGIFSubImage::FreeImage()
{
    m_data.clear();
    // shrink_to_fit releases the capacity as well as the contents.
    m_data.shrink_to_fit();
}

void TGIFSubImage::NeedImage()
{
    if (!m_data.empty())
        return;
    if (std::int64_t(Width()) * Height() == 0)
        Error("Image is empty");
    NewImage();
}

TGIFColorMap& TGIFSubImage::ActiveColorMap()
{
    if (m_colorMap.Count() > 0 || !m_image)
        return m_colorMap;
    TGIFColorMap& global = m_image->Header().ColorMap();
    // The cast gives both branches of the conditional the same type.
    return global.Count() > 0 ? global : static_cast<TGIFColorMap&>(m_colorMap);
}

const TGIFColorMap& TGIFSubImage::ActiveColorMap() const
{
    // The non-const overload only picks a table, so casting away const changes nothing.
    return const_cast<TGIFSubImage*>(this)->ActiveColorMap();
}

int TGIFSubImage::TransparentIndex() const
{
    if (!Transparent || !GraphicControlExtension)
        return -1;
    return GraphicControlExtension->TransparentColorIndex();
}

void TGIFSubImage::Prepare()
{
    std::uint8_t& packed = ImageDescriptor.PackedFields;
    // With a local table: 0x80 marks the table, 0x20 marks it sorted, and the low three bits hold
    // bits per pixel minus one. For example, 4 bits unsorted gives 0x83.
    if (m_colorMap.Count() > 0) {
        packed = 0x80;
        if (m_colorMap.Optimized)
            packed |= 0x20;
        packed |= std::uint8_t((m_colorMap.BitsPerPixel() - 1) & 0x07);
    } else {
        // Without a local table, only the bits of mask 0x58 survive, which includes the interlace
        // bit 0x40; the table flag, sort flag and size are cleared.
        packed &= 0x58;
    }
}

void TGIFSubImage::LoadFromStream(TStream& stream)
{
    Clear();
    m_extensions.LoadFromStream(stream, this);
    // The byte after the extensions is only peeked at; a trailer or a zero byte leaves a frame of
    // extensions alone.
    const int next = ReadByte(stream);
    if (next < 0)
        return;
    stream.Seek(-1, TSeekOrigin::soCurrent);
    if (next == 0x3B || next == 0)
        return;
    std::uint8_t bytes[10];
    ReadCheck(stream, bytes, 10);
    TImageDescriptor& d = ImageDescriptor;
    d.Separator = bytes[0];
    d.Left = std::uint16_t(bytes[1] | (bytes[2] << 8));
    d.Top = std::uint16_t(bytes[3] | (bytes[4] << 8));
    d.Width = std::uint16_t(bytes[5] | (bytes[6] << 8));
    d.Height = std::uint16_t(bytes[7] | (bytes[8] << 8));
    d.PackedFields = bytes[9];
    // A zero width or height takes the logical screen's size instead.
    if ((d.Width == 0 || d.Height == 0) && m_image) {
        d.Width = std::uint16_t(m_image->Width());
        d.Height = std::uint16_t(m_image->Height());
        Warning(1, "Image exceeds Logical Screen size");
    }
    if (std::int64_t(d.Width) * d.Height > MaxFramePixels)
        Error("Invalid image dimensions");
    if (d.PackedFields & 0x80) {
        // The low three bits n give 2 << n colours; for example, n = 0 gives 2 and n = 7 gives
        // 256.
        const int count = 2 << (d.PackedFields & 7);
        if (count < 2 || count > 256)
            Error("Invalid number of colors specified in Image Descriptor");
        m_colorMap.LoadFromStream(stream, count);
    }
    Decompress(stream);
}

void TGIFSubImage::Decompress(TStream& stream)
{
    NewImage();
    const int transparent = TransparentIndex();
    // Index 0 needs no fill because NewImage already zeroes the buffer.
    if (!m_data.empty() && transparent > 0)
        std::fill(m_data.begin(), m_data.end(), std::uint8_t(transparent));
    const TGIFWarning warning = imageWarning();
    LzwDecoder decoder(stream, warning, this);
    decoder.Decode(Data(), Width(), Height(), Interlaced());
    // The decoded pixels replace whatever the cached bitmap and mask showed.
    FreeBitmap();
    FreeMask();
}

void TGIFSubImage::SaveToStream(TStream& stream)
{
    m_extensions.SaveToStream(stream);
    // An empty frame writes only its extensions.
    if (Empty())
        return;
    // The packed fields are recomputed first so the descriptor matches the local table written
    // next.
    Prepare();
    const TImageDescriptor& d = ImageDescriptor;
    const std::uint8_t bytes[10] = {0x2C,
                                    std::uint8_t(d.Left & 0xFF), std::uint8_t(d.Left >> 8),
                                    std::uint8_t(d.Top & 0xFF), std::uint8_t(d.Top >> 8),
                                    std::uint8_t(d.Width & 0xFF), std::uint8_t(d.Width >> 8),
                                    std::uint8_t(d.Height & 0xFF), std::uint8_t(d.Height >> 8),
                                    d.PackedFields};
    stream.Write(bytes, 10);
    m_colorMap.SaveToStream(stream);
    Compress(stream);
}

void TGIFSubImage::Compress(TStream& stream)
{
    int bits;
    int colors;
    if (m_colorMap.Count() > 0) {
        colors = m_colorMap.Count();
        bits = m_colorMap.BitsPerPixel();
    } else {
        bits = m_image ? m_image->BitsPerPixel() : 8;
        if (bits <= 0)
            bits = 8;
        // Without a local table, the image-wide depth is used; a depth of 0 falls back to 8 bits,
        // or 256 colours.
        colors = 1 << bits;
    }
    const TGIFWarning warning = imageWarning();
    std::unique_ptr<TGIFEncoder> encoder;
    if (m_image && m_image->Encoding == geRLE)
        encoder = std::make_unique<TRLEEncoder>(warning);
    else
        encoder = std::make_unique<TLZWEncoder>(warning);
    // This encoder interface takes the height before the width.
    encoder->Compress(stream, bits, colors, Data(), Interlaced(), Height(), Width());
}

} // namespace gif
