#pragma once
// TGif: the viewer's own GIF decoder. It reads a GIF87a/GIF89a stream completely and composes
// every frame into one wide 24-bit strip (frame i in the i-th cell of the screen width), with
// a monochrome mask when any frame is transparent. Bounded against hostile input: sizes are
// checked before anything is allocated, and the LZW decoder never leaves its fixed tables.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "platform/canvas.h"
#include "platform/exception.h"

namespace html {

// The platform's graphics error; the decoder's message is "TGif: " + the text of its code.
class EInvalidGraphicOperation : public platform::Exception {
public:
    using Exception::Exception;
};

// Error codes and texts of the decoder.
std::string_view GifErrorText(int code);

// Largest strip, in bytes of a 24-bit bitmap file; half of it when a mask is needed too.
constexpr std::int64_t kMaxStripBytes = 200'000'000;
constexpr std::int64_t kMaxMaskedStripBytes = 100'000'000;

class TGif {
public:
    struct ScreenDescriptor {
        int Width = 0;
        int Height = 0;
        bool GlobalColorTable = false;
        int ColorResolution = 0;
        bool Sort = false;
        int TableSize = 0;
        int BackgroundIndex = 0;
        int AspectRatio = 0;
        int GlobalTableIndex = -1;
    };
    struct ColorTable {
        int Count = 0;
        std::array<platform::TColor, 256> Colors{};
    };
    struct SubBlock {
        int Length = 0;
        std::array<std::uint8_t, 255> Data{};
    };
    struct Extension {
        int Label = 0;
        // graphic control (0xF9)
        int BlockSize = 0;
        int Disposal = 0;
        bool UserInput = false;
        bool TransparentFlag = false;
        int Delay = 0;
        int TransparentIndex = 0;
        // plain text (0x01)
        int GridLeft = 0, GridTop = 0, GridWidth = 0, GridHeight = 0;
        int CellWidth = 0, CellHeight = 0, ForegroundIndex = 0, BackgroundIndex = 0;
        // application (0xFF)
        std::string Identifier;
        std::string Authentication;
        // comment, plain text and application data
        std::vector<SubBlock> Blocks;
    };
    struct ImageDescriptor {
        int Index = 0;
        int Left = 0, Top = 0, Width = 0, Height = 0;
        bool LocalColorTable = false;
        bool Interlaced = false;
        bool Sort = false;
        int TableSize = 0;
        int ColorTableIndex = -1;
        int LzwCodeSize = 0;
        std::vector<Extension> Extensions;
        std::vector<std::uint8_t> Pixels;
        std::int64_t PixelCount = 0;
    };

    TGif();
    ~TGif();
    TGif(const TGif&) = delete;
    TGif& operator=(const TGif&) = delete;

    // Decodes the whole stream. Raises EInvalidGraphicOperation on bad input.
    void LoadFromStream(std::string_view stream);

    int ImageCount() const { return int(m_images.size()); }
    int ScreenWidth() const { return m_screen.Width; }
    int ScreenHeight() const { return m_screen.Height; }
    // Frame queries, index from 0 (error 15 out of range).
    int ImageLeft(int i) const { return image(i).Left; }
    int ImageTop(int i) const { return image(i).Top; }
    int ImageWidth(int i) const { return image(i).Width; }
    int ImageHeight(int i) const { return image(i).Height; }
    // Hundredths of a second, at least 1.
    int ImageDelay(int i) const;
    // 0..3; 0 without a graphic control extension.
    int ImageDisposal(int i) const;
    // -1 when the frame has no transparent colour.
    int TransparentIndex(int i) const;
    bool IsTransparent() const;
    // -1 without a "NETSCAPE" application extension.
    int LoopCount() const { return m_loopCount; }
    const std::string& Signature() const { return m_signature; }
    const ScreenDescriptor& Screen() const { return m_screen; }
    const ImageDescriptor& Image(int i) const { return image(i); }

    // The strip bitmap; Mask receives the strip mask when a frame is transparent, else a null
    // image. Error 25 when it would be too large.
    QImage BuildStripBitmap(QImage& Mask);

    // The last error raised by this decoder.
    int LastErrorCode = 0;
    std::string LastErrorText = "no error";

private:
    class Reader;
    struct LzwState;

    [[noreturn]] void fail(int code, const std::string& special = {});
    const ImageDescriptor& image(int i) const;
    const Extension* graphicControl(int i) const;
    void readScreen(Reader& in);
    void readColorTable(Reader& in, int size);
    void readExtension(Reader& in);
    void readSubBlocks(Reader& in, std::vector<SubBlock>* keep);
    void readImage(Reader& in);
    void decodeLzw(ImageDescriptor& img);

    std::vector<std::uint8_t> m_input;
    std::vector<std::uint8_t> m_data;
    std::vector<Extension> m_pending;
    std::string m_signature;
    ScreenDescriptor m_screen;
    std::vector<ImageDescriptor> m_images;
    std::vector<ColorTable> m_tables;
    std::vector<int> m_tableBookkeeping;
    std::unique_ptr<LzwState> m_lzw;
    int m_loopCount = -1;
    std::int64_t m_totalPixels = 0;
};

} // namespace html
