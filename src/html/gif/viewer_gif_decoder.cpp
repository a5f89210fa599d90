/*
 * Parses a GIF stream in one pass into frame descriptors holding palette-index pixels, and on
 * request composes those frames into one strip image with an optional mask. LoadFromStream resets
 * the decoder, checks the signature and reads the screen descriptor. It then sends each block, by
 * its introducer byte, to readImage or readExtension. A graphic control extension waits in
 * m_pending until the next image claims it. readImage joins the frame's data into m_data, checks
 * the size limits and calls decodeLzw. BuildStripBitmap reads m_images, m_tables and each frame's
 * graphic control, so it needs a completed load. Every error goes through fail, which records the
 * code and text and then throws.
 */
#include "html/gif/viewer_gif_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace html {

namespace {

// Indexed by error code; for index 6, fail uses the caller's own text instead. This file raises
// only the codes named in GifError.
constexpr std::array<std::string_view, 28> kErrorTexts = {
    "no error",
    "Invalid GIF Signature Code",
    "No Local or Global Color Table for Image",
    "Unknown Graphics Extension Type",
    "Unknown Graphics Operation Code",
    "Invalid Extension Block Size",
    "[special message]",
    "Invalid Extension Block Terminator",
    "Invalid Integer Size",
    "No GIF Terminator Found",
    "Extension Block Out-Of-Order With Image Data",
    "Invalid Image Descriptor Index",
    "Invalid LZW Code Size",
    "Invalid LZW Data Format",
    "LZW Code Overflow",
    "Value Out Of Range",
    "NIL Pointer assigned",
    "Invalid Color Table Size",
    "No Image Description",
    "Invalid Bitmap Image",
    "Invalid Color Table Index",
    "Invalid Interlace Pass",
    "Invalid Bitmap",
    "Too Many Colors In Bitmap",
    "Unexpected end of file",
    "Animated GIF too large",
    "Zero width or height",
    "next message",
};

// Each value is a position in kErrorTexts, so an enumerator and its text must stay aligned.
enum GifError {
    ErrSignature = 1,
    ErrNoColorTable = 2,
    ErrOperationCode = 4,
    ErrExtensionSize = 5,
    ErrSpecial = 6,
    ErrTerminator = 7,
    ErrIntegerSize = 8,
    ErrImageIndex = 11,
    ErrCodeSize = 12,
    ErrLzwData = 13,
    ErrRange = 15,
    ErrNoImage = 18,
    ErrInterlacePass = 21,
    ErrEndOfFile = 24,
    ErrTooLarge = 25,
    ErrZeroSize = 26,
};

// Codes are at most 12 bits wide, so the prefix, suffix and stack tables never need more than 4096
// entries.
constexpr int kLzwTableSize = 4096;
// What each frame costs beyond its pixels, counted against the strip limit so that a stream
// of countless tiny frames is refused too.
constexpr std::int64_t kFrameOverhead = 4096;
constexpr int kMaxCodeSize = 12;

// Size of a 24-bit bitmap file holding all frames side by side: a fixed 54 bytes plus rows padded
// to 4 bytes. For a 101x10 screen and one frame, a row is 303 bytes rounded up to 304, so 54 +
// 3040 = 3094.
std::int64_t stripBytes(std::int64_t screenWidth, std::int64_t screenHeight, std::int64_t frames)
{
    const std::int64_t rowSize = (screenWidth * 3 * frames + 3) / 4 * 4;
    return 54 + rowSize * screenHeight;
}

} // namespace

// Out-of-range codes map to text 0 rather than indexing past the array.
std::string_view GifErrorText(int code)
{
    if (code < 0 || code >= int(kErrorTexts.size()))
        return kErrorTexts[0];
    return kErrorTexts[std::size_t(code)];
}

// Reads the input; past its end every byte reads as 0.
class TGif::Reader {
public:
    // Keeps a reference, so the vector must outlive the reader; LoadFromStream passes m_input,
    // which lives as long as the decoder.
    explicit Reader(const std::vector<std::uint8_t>& data) : m_data(data) {}
    bool AtEnd() const { return m_pos >= m_data.size(); }
    std::size_t Remaining() const { return AtEnd() ? 0 : m_data.size() - m_pos; }
    // Returns 0 at the end instead of failing. The block loops read that 0 as a terminator, so
    // truncated input often ends a loop rather than raising.
    int Byte()
    {
        return AtEnd() ? 0 : m_data[m_pos++];
    }
    // Little-endian integer of 1 or 2 bytes.
    int Integer(int size, TGif& gif)
    {
        if (size == 1)
            return Byte();
        if (size == 2) {
            const int low = Byte();
            // Low byte first: the bytes 0x34 0x12 give 0x1234.
            return low | (Byte() << 8);
        }
        // Any other size raises error 8, and fail does not return.
        gif.fail(ErrIntegerSize);
    }
    // Copies up to n bytes; returns how many were there.
    std::size_t Read(std::uint8_t* out, std::size_t n)
    {
        // Clamps to what is left, so a short read advances to the end; callers compare the count
        // with n to detect truncation.
        const std::size_t got = std::min(n, Remaining());
        if (got)
            std::memcpy(out, m_data.data() + m_pos, got);
        m_pos += got;
        return got;
    }
    void Skip(std::size_t n) { m_pos += std::min(n, Remaining()); }

private:
    const std::vector<std::uint8_t>& m_data;
    std::size_t m_pos = 0;
};

// Allocated for each frame in decodeLzw and released at its end. Prefix and Suffix form the string
// table, Stack reverses each string's bytes, and Row, Column and Pass track where the next pixel
// lands.
struct TGif::LzwState {
    std::array<std::uint16_t, kLzwTableSize> Prefix{};
    std::array<std::uint8_t, kLzwTableSize> Suffix{};
    std::array<std::uint8_t, kLzwTableSize> Stack{};
    int CodeSize = 0;
    std::uint32_t BitBuffer = 0;
    int BitCount = 0;
    int ClearCode = 0;
    int EndCode = 0;
    int NextFree = 0;
    int Limit = 0;
    bool TableFull = false;
    int Column = 0;
    int Row = 0;
    int Pass = 1;
    std::size_t DataPos = 0;
    bool Exhausted = false;
};

TGif::TGif() = default;
TGif::~TGif() = default;

// The code and text are stored before the throw, so LastErrorCode can still be read after the
// exception is caught.
void TGif::fail(int code, const std::string& special)
{
    LastErrorCode = code;
    LastErrorText = code == ErrSpecial ? special : std::string(GifErrorText(code));
    throw EInvalidGraphicOperation("TGif: " + LastErrorText);
}

const TGif::ImageDescriptor& TGif::image(int i) const
{
    // fail is non-const because it records the error, hence the cast.
    if (i < 0 || i >= ImageCount())
        const_cast<TGif*>(this)->fail(ErrRange);
    return m_images[std::size_t(i)];
}

const TGif::Extension* TGif::graphicControl(int i) const
{
    // The first 0xF9 entry wins; readExtension leaves at most one per frame.
    for (const auto& e : image(i).Extensions)
        if (e.Label == 0xF9)
            return &e;
    return nullptr;
}

int TGif::ImageDelay(int i) const
{
    const Extension* gce = graphicControl(i);
    // A missing extension or a zero delay gives 1, so a frame with Delay 0 reports 1.
    return gce && gce->Delay >= 1 ? gce->Delay : 1;
}

int TGif::ImageDisposal(int i) const
{
    const Extension* gce = graphicControl(i);
    // Masked to two bits, so stored values 4 to 7 fold into 0..3; for example, 5 reads as 1.
    return gce ? (gce->Disposal & 3) : 0;
}

int TGif::TransparentIndex(int i) const
{
    const Extension* gce = graphicControl(i);
    return gce && gce->TransparentFlag ? gce->TransparentIndex : -1;
}

// True when any frame has a transparent index; BuildStripBitmap uses this to choose whether to
// build a mask and which size limit applies.
bool TGif::IsTransparent() const
{
    for (int i = 0; i < ImageCount(); ++i)
        if (TransparentIndex(i) >= 0)
            return true;
    return false;
}

void TGif::LoadFromStream(std::string_view stream)
{
    // The reader keeps a reference, so the bytes are copied into a member first.
    m_input.assign(stream.begin(), stream.end());
    // Clears every result of a previous load so one decoder can be loaded again.
    m_data.clear();
    m_pending.clear();
    m_images.clear();
    m_tables.clear();
    m_tableBookkeeping.clear();
    m_screen = {};
    m_loopCount = -1;
    m_totalPixels = 0;
    LastErrorCode = 0;
    LastErrorText = std::string(GifErrorText(0));

    Reader in(m_input);
    // Zero-filled, so a stream shorter than six bytes fails the signature test with defined bytes.
    char sig[6] = {};
    in.Read(reinterpret_cast<std::uint8_t*>(sig), 6);
    m_signature.assign(sig, 6);
    // Upper-casing lets any letter case pass, such as gif89a.
    std::string upper = m_signature;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    if (upper != "GIF87A" && upper != "GIF89A")
        fail(ErrSignature);

    readScreen(in);
    for (;;) {
        // A 0 byte, which is also what the reader returns past the end, ends the loop too, so
        // input without its 0x3B trailer still loads.
        const int introducer = in.Byte();
        if (introducer == 0 || introducer == 0x3B)
            break;
        if (introducer == 0x2C)
            readImage(in);
        else if (introducer == 0x21)
            readExtension(in);
        else
            fail(ErrOperationCode);
    }
    // The joined frame data, and any graphic control that no image claimed, are dropped; only
    // decoded pixels remain.
    m_pending.clear();
    m_data.clear();
    m_data.shrink_to_fit();
    // A valid header with no image block raises error 18.
    if (m_images.empty())
        fail(ErrNoImage);
}

void TGif::readScreen(Reader& in)
{
    m_screen.Width = in.Integer(2, *this);
    m_screen.Height = in.Integer(2, *this);
    const int packed = in.Byte();
    m_screen.GlobalColorTable = (packed & 0x80) != 0;
    m_screen.ColorResolution = ((packed >> 4) & 7) + 1;
    m_screen.Sort = (packed & 0x08) != 0;
    // The low three bits give the table size as a power of two: 0 gives 2 entries, 7 gives 256.
    m_screen.TableSize = 1 << ((packed & 7) + 1);
    m_screen.BackgroundIndex = in.Byte();
    m_screen.AspectRatio = in.Byte();
    if (m_screen.GlobalColorTable) {
        // Taken before the push, so the index names the table that readColorTable appends.
        m_screen.GlobalTableIndex = int(m_tables.size());
        readColorTable(in, m_screen.TableSize);
    }
}

void TGif::readColorTable(Reader& in, int size)
{
    ColorTable table;
    table.Count = size;
    for (int i = 0; i < size; ++i) {
        const int r = in.Byte();
        const int g = in.Byte();
        const int b = in.Byte();
        // Red goes in the low byte, then green, then blue; BuildStripBitmap unpacks them in the
        // same order. Bytes past the end read as 0, so a truncated table ends in black.
        table.Colors[std::size_t(i)] = platform::TColor(r + g * 256 + b * 65536);
    }
    m_tables.push_back(table);
    m_tableBookkeeping.push_back(0);
}

// keep may be null to discard the data; a zero length byte ends the run.
void TGif::readSubBlocks(Reader& in, std::vector<SubBlock>* keep)
{
    for (;;) {
        const int length = in.Byte();
        if (length == 0)
            return;
        SubBlock block;
        block.Length = length;
        // A block cut off by the end of input raises error 24.
        if (in.Read(block.Data.data(), std::size_t(length)) < std::size_t(length))
            fail(ErrEndOfFile);
        if (keep)
            keep->push_back(block);
    }
}

void TGif::readExtension(Reader& in)
{
    Extension ext;
    ext.Label = in.Byte();
    switch (ext.Label) {
    case 0xF9: {
        ext.BlockSize = in.Byte();
        // The graphic control body must be exactly four bytes, followed by a zero terminator.
        if (ext.BlockSize != 4)
            fail(ErrExtensionSize);
        const int packed = in.Byte();
        // Disposal is bits 2 to 4, user input is bit 1 and the transparency flag is bit 0.
        ext.Disposal = (packed >> 2) & 7;
        ext.UserInput = (packed & 2) != 0;
        ext.TransparentFlag = (packed & 1) != 0;
        ext.Delay = in.Integer(2, *this);
        ext.TransparentIndex = in.Byte();
        if (in.Byte() != 0)
            fail(ErrTerminator);
        break;
    }
    case 0xFE:
        readSubBlocks(in, &ext.Blocks);
        break;
    case 0x01:
        ext.BlockSize = in.Byte();
        if (ext.BlockSize != 12)
            fail(ErrExtensionSize);
        ext.GridLeft = in.Integer(2, *this);
        ext.GridTop = in.Integer(2, *this);
        ext.GridWidth = in.Integer(2, *this);
        ext.GridHeight = in.Integer(2, *this);
        ext.CellWidth = in.Byte();
        ext.CellHeight = in.Byte();
        ext.ForegroundIndex = in.Byte();
        ext.BackgroundIndex = in.Byte();
        readSubBlocks(in, &ext.Blocks);
        break;
    case 0xFF:
        ext.BlockSize = in.Byte();
        if (ext.BlockSize == 11) {
            char id[8] = {}, auth[3] = {};
            in.Read(reinterpret_cast<std::uint8_t*>(id), 8);
            in.Read(reinterpret_cast<std::uint8_t*>(auth), 3);
            ext.Identifier.assign(id, 8);
            ext.Authentication.assign(auth, 3);
            readSubBlocks(in, &ext.Blocks);
            // The loop count is bytes 1 and 2 of the first sub-block, low byte first: 0x05 0x00
            // gives 5. It is taken only when that block is three bytes long.
            if (ext.Identifier == "NETSCAPE" && !ext.Blocks.empty() && ext.Blocks[0].Length == 3)
                m_loopCount = ext.Blocks[0].Data[1] + 256 * ext.Blocks[0].Data[2];
        } else {
            // A header of any other length is skipped whole before its sub-blocks are read.
            in.Skip(std::size_t(ext.BlockSize));
            readSubBlocks(in, &ext.Blocks);
        }
        break;
    default: {
        char hex[8];
        // The label is printed as four hex digits, so 0x42 appears as 0042.
        std::snprintf(hex, sizeof hex, "%04X", unsigned(ext.Label));
        fail(ErrSpecial, std::string("unknown extension: ") + hex);
    }
    }
    // Comment and text data is not shown; only the graphic control the next image needs is
    // kept, the latest one replacing an earlier one, so a run of extensions costs no memory.
    if (ext.Label == 0xF9) {
        m_pending.clear();
        m_pending.push_back(std::move(ext));
    }
}

void TGif::readImage(Reader& in)
{
    // Appended before the fields are read, so ImageCount in the size check below already counts
    // this frame.
    m_images.emplace_back();
    ImageDescriptor& img = m_images.back();
    img.Index = int(m_images.size()) - 1;
    // The waiting graphic control moves into this frame, and m_pending is then cleared to a known
    // empty state.
    img.Extensions = std::move(m_pending);
    m_pending.clear();
    img.Left = in.Integer(2, *this);
    img.Top = in.Integer(2, *this);
    img.Width = in.Integer(2, *this);
    img.Height = in.Integer(2, *this);
    // Height is clipped to the screen, so rows below it are never decoded. Width is not clipped
    // here; BuildStripBitmap drops columns past the screen edge.
    if (img.Height > m_screen.Height)
        img.Height = m_screen.Height;
    const int packed = in.Byte();
    img.LocalColorTable = (packed & 0x80) != 0;
    img.Interlaced = (packed & 0x40) != 0;
    img.Sort = (packed & 0x20) != 0;
    img.TableSize = 1 << ((packed & 7) + 1);
    if (img.LocalColorTable) {
        img.ColorTableIndex = int(m_tables.size());
        readColorTable(in, img.TableSize);
    } else {
        // Without a local table the frame uses the global one. If neither exists the index is -1,
        // which raises error 2.
        img.ColorTableIndex = m_screen.GlobalTableIndex;
    }
    if (img.ColorTableIndex < 0)
        fail(ErrNoColorTable);
    img.LzwCodeSize = in.Byte();
    // Sub-blocks are joined into one buffer because LZW codes run across block boundaries.
    m_data.clear();
    for (;;) {
        const int length = in.Byte();
        if (length == 0)
            break;
        const std::size_t before = m_data.size();
        m_data.resize(before + std::size_t(length));
        if (in.Read(m_data.data() + before, std::size_t(length)) < std::size_t(length))
            fail(ErrEndOfFile);
    }
    // A 64-bit product, since 65535 x 65535 would overflow int.
    img.PixelCount = std::int64_t(img.Width) * img.Height;
    if (img.PixelCount == 0)
        fail(ErrZeroSize);
    // Bound the memory a hostile stream can claim: the frames' pixels together, and the
    // strip the frames so far will need, stay within the strip limit.
    m_totalPixels += img.PixelCount + kFrameOverhead;
    // Each frame adds its pixels plus 4096, so 60,000 frames of 1x1 already pass 200,000,000. The
    // strip check uses the screen size with ImageCount, which includes this frame.
    if (m_totalPixels > kMaxStripBytes || stripBytes(m_screen.Width, m_screen.Height, ImageCount()) > kMaxStripBytes)
        fail(ErrTooLarge);
    // Zero-filled, so pixels the data never reaches keep index 0.
    img.Pixels.assign(std::size_t(img.PixelCount), 0);
    decodeLzw(img);
}

void TGif::decodeLzw(ImageDescriptor& img)
{
    m_lzw = std::make_unique<LzwState>();
    LzwState& s = *m_lzw;
    const int minSize = img.LzwCodeSize;
    // With a minimum size of 12, the first code would need 13 bits, which is beyond the tables.
    if (minSize + 1 > kMaxCodeSize)
        fail(ErrCodeSize);
    // For a minimum size of 8: clear code 256, end code 257, first free code 258, with codes
    // starting at 9 bits and widening at 512.
    s.ClearCode = 1 << minSize;
    s.EndCode = s.ClearCode + 1;
    auto reset = [&] {
        s.CodeSize = minSize + 1;
        s.NextFree = s.ClearCode + 2;
        s.Limit = 1 << s.CodeSize;
        s.TableFull = false;
    };
    reset();

    // Bits are taken least significant first. Past the data, zero bytes are fed and Exhausted is
    // set, so the main loop stops after the current code.
    auto readCode = [&]() -> int {
        while (s.BitCount < s.CodeSize) {
            std::uint32_t byte = 0;
            if (s.DataPos < m_data.size())
                byte = m_data[s.DataPos++];
            else
                s.Exhausted = true;
            s.BitBuffer |= byte << s.BitCount;
            s.BitCount += 8;
        }
        const int code = int(s.BitBuffer & ((1u << s.CodeSize) - 1));
        s.BitBuffer >>= s.CodeSize;
        s.BitCount -= s.CodeSize;
        return code;
    };

    const std::int64_t width = img.Width;
    const std::int64_t height = img.Height;
    // Set once every row of the frame is written: whatever data follows is not decoded.
    bool frameDone = height <= 0 || width <= 0;
    auto put = [&](std::uint8_t index) {
        // Positions outside the pixel buffer are skipped rather than written.
        const std::int64_t pos = std::int64_t(s.Row) * width + s.Column;
        if (pos >= 0 && pos < img.PixelCount)
            img.Pixels[std::size_t(pos)] = index;
        if (++s.Column < width)
            return;
        s.Column = 0;
        // Non-interlaced rows run top to bottom, and stepping past the last row ends the frame.
        if (!img.Interlaced) {
            if (++s.Row >= height)
                frameDone = true;
            return;
        }
        switch (s.Pass) {
        case 1: case 2: s.Row += 8; break;
        case 3: s.Row += 4; break;
        case 4: s.Row += 2; break;
        default: fail(ErrInterlacePass);
        }
        // Moves to the next pass until a start row fits. With height 10 the row order is 0, 8, 4,
        // 2, 6, 1, 3, 5, 7, 9. With height 1, passes 2 to 4 are passed over at once and the frame
        // ends after row 0.
        while (s.Row >= height) {
            s.Pass = s.Pass % 4 + 1;
            static constexpr int kStart[5] = {0, 0, 4, 2, 1};
            s.Row = kStart[s.Pass];
            if (s.Pass == 1) {
                frameDone = true; // the fourth pass is through
                break;
            }
        }
    };

    // -1 means no code since the start or the last clear; the next code is then taken as a
    // literal.
    int oldCode = -1;
    int firstChar = 0;
    for (;;) {
        int code = readCode();
        // An end code ends the frame only after some code has been output; as the very first code
        // it ends the frame with no pixels.
        if (code == s.EndCode && oldCode >= 0)
            break;
        if (code == s.ClearCode || oldCode < 0) {
            if (code == s.ClearCode) {
                reset();
                // Runs of clear codes are skipped, and an end code straight after a clear raises
                // error 13.
                do
                    code = readCode();
                while (code == s.ClearCode && !s.Exhausted);
                if (code == s.EndCode)
                    fail(ErrLzwData);
            } else if (code == s.EndCode) {
                break;
            }
            // A first code not yet in the table is read as index 0 instead of failing.
            if (code >= s.NextFree)
                code = 0;
            firstChar = code & 0xFF;
            put(std::uint8_t(code));
            oldCode = code;
            if (s.Exhausted || frameDone)
                break;
            continue;
        }
        // A code may be at most one past the last entry; anything higher raises error 13.
        if (code > s.NextFree)
            fail(ErrLzwData);
        const int inCode = code;
        int sp = 0;
        // This is the entry being defined by this step, so its string is the previous string plus
        // that string's first byte.
        if (code == s.NextFree) {
            s.Stack[std::size_t(sp++)] = std::uint8_t(firstChar);
            code = oldCode;
        }
        // Follows prefix links back to a literal, pushing bytes in reverse order; the bounds check
        // keeps a corrupt chain inside the tables.
        while (code >= s.ClearCode) {
            if (sp >= kLzwTableSize || code >= kLzwTableSize)
                fail(ErrLzwData);
            s.Stack[std::size_t(sp++)] = s.Suffix[std::size_t(code)];
            code = s.Prefix[std::size_t(code)];
        }
        if (sp >= kLzwTableSize)
            fail(ErrLzwData);
        firstChar = code & 0xFF;
        s.Stack[std::size_t(sp++)] = std::uint8_t(firstChar);
        // Popping emits the string in order; bytes past the end of the frame are dropped.
        while (sp > 0 && !frameDone)
            put(s.Stack[std::size_t(--sp)]);
        if (frameDone)
            break;
        // The new entry is the previous string plus this string's first byte. Once 12-bit codes
        // fill all 4096 entries, the table freezes and codes stay 12 bits until a clear.
        if (!s.TableFull) {
            s.Prefix[std::size_t(s.NextFree)] = std::uint16_t(oldCode);
            s.Suffix[std::size_t(s.NextFree)] = std::uint8_t(firstChar);
            ++s.NextFree;
            // At 9 bits, adding entry 511 makes NextFree 512, and codes widen to 10 bits.
            if (s.NextFree >= s.Limit) {
                if (s.CodeSize < kMaxCodeSize) {
                    ++s.CodeSize;
                    s.Limit <<= 1;
                } else {
                    s.TableFull = true;
                }
            }
        }
        // The received code, not its substitute, becomes the previous string.
        oldCode = inCode;
        if (s.Exhausted)
            break;
    }
    m_lzw.reset();
}

QImage TGif::BuildStripBitmap(QImage& Mask)
{
    // Starts null, so a strip without transparency hands back no mask.
    Mask = QImage();
    const int frames = ImageCount();
    if (frames == 0)
        fail(ErrNoImage);
    const std::int64_t w = m_screen.Width;
    const std::int64_t h = m_screen.Height;
    const bool transparent = IsTransparent();
    const std::int64_t size = stripBytes(w, h, frames);
    // The size is checked before any allocation, with the lower limit when a mask will be built
    // too.
    if (size > (transparent ? kMaxMaskedStripBytes : kMaxStripBytes))
        fail(ErrTooLarge);
    // A zero width or height passes the size test (54 bytes) and is caught here instead.
    if (w == 0 || h == 0)
        fail(ErrZeroSize);
    // Frame i occupies columns w*i through w*i + w - 1.
    const std::int64_t stripWidth = w * frames;
    QImage strip(int(stripWidth), int(h), QImage::Format_RGB888);
    // A null QImage means the allocation failed, which is reported as too large.
    if (strip.isNull())
        fail(ErrTooLarge);
    strip.fill(Qt::black);
    // One byte per pixel while composing: 255 transparent, 0 opaque.
    std::vector<std::uint8_t> mask;
    // Every position starts transparent and turns opaque wherever a frame draws a colour.
    if (transparent)
        mask.assign(std::size_t(stripWidth * h), 255);

    for (int i = 0; i < frames; ++i) {
        const ImageDescriptor& img = m_images[std::size_t(i)];
        const ColorTable& table = m_tables[std::size_t(img.ColorTableIndex)];
        const int transparentIndex = TransparentIndex(i);
        const std::int64_t cellX = w * i;
        for (std::int64_t y = 0; y < img.Height; ++y) {
            // Frame offsets place it within the screen; rows and columns past the screen edge are
            // cut.
            const std::int64_t sy = img.Top + y;
            if (sy >= h)
                break;
            uchar* line = strip.scanLine(int(sy));
            const std::uint8_t* src = img.Pixels.data() + y * img.Width;
            for (std::int64_t x = 0; x < img.Width; ++x) {
                const std::int64_t sx = img.Left + x;
                if (sx >= w)
                    break; // pixels right of the screen stay out of the next cell
                const std::int64_t px = cellX + sx;
                const int index = src[x];
                // On later frames, transparent pixels leave the previous composed picture showing
                // through.
                if (index != transparentIndex) {
                    const platform::TColor c = table.Colors[std::size_t(index)];
                    uchar* p = line + px * 3;
                    p[0] = uchar(c & 0xFF);
                    p[1] = uchar((c >> 8) & 0xFF);
                    p[2] = uchar((c >> 16) & 0xFF);
                    if (transparent)
                        mask[std::size_t(sy * stripWidth + px)] = 0;
                } else if (i == 0) {
                    uchar* p = line + px * 3;
                    p[0] = p[1] = p[2] = 0;
                    mask[std::size_t(sy * stripWidth + px)] = 255;
                }
            }
        }
        if (i + 1 >= frames)
            break;
        // The next frame is drawn over this composed one.
        const std::int64_t nextX = w * (i + 1);
        for (std::int64_t y = 0; y < h; ++y) {
            uchar* line = strip.scanLine(int(y));
            // Each row copies w*3 colour bytes, and w mask bytes when there is a mask, from cell i
            // to cell i+1.
            std::memcpy(line + nextX * 3, line + cellX * 3, std::size_t(w * 3));
            if (transparent)
                std::memcpy(&mask[std::size_t(y * stripWidth + nextX)], &mask[std::size_t(y * stripWidth + cellX)], std::size_t(w));
        }
        const int disposal = ImageDisposal(i);
        // Disposals 2 and 3 only reset the mask to transparent over the old frame's rectangle in
        // the next cell; the colour bytes stay. Without a mask they have no effect.
        if (transparent && (disposal == 2 || disposal == 3)) {
            const std::int64_t top = img.Top, bottom = std::min<std::int64_t>(h, img.Top + img.Height);
            const std::int64_t left = img.Left, right = std::min<std::int64_t>(w, img.Left + img.Width);
            for (std::int64_t y = top; y < bottom; ++y)
                for (std::int64_t x = left; x < right; ++x)
                    mask[std::size_t(y * stripWidth + nextX + x)] = 255;
        }
    }

    if (transparent) {
        Mask = QImage(int(stripWidth), int(h), QImage::Format_Mono);
        if (Mask.isNull())
            fail(ErrTooLarge);
        // Index 1 is white, so a set bit marks a transparent pixel, matching ThtBitmap's Mask
        // convention.
        Mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        Mask.fill(0);
        for (std::int64_t y = 0; y < h; ++y) {
            uchar* line = Mask.scanLine(int(y));
            const std::uint8_t* src = &mask[std::size_t(y * stripWidth)];
            for (std::int64_t x = 0; x < stripWidth; ++x)
                if (src[x])
                    line[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    return strip;
}

} // namespace html
