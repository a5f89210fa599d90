/*
 * Helpers shared by the GIF tests: a test image that records its warnings, hand-built GIF bytes,
 * and decoding through giflib for comparison. GifBuilder appends fields of the GIF format to one
 * byte vector, and packCodes supplies the LZW data for its data() sub-blocks. loadGif and saveGif
 * drive the header, the frame list and the trailer directly, in file order, without the
 * whole-image load and save. giflibDecode turns bytes into an OracleGif so that tests can check
 * what the library wrote against an independent reader.
 */
#include "gif_test_support.h"

#include <algorithm>
#include <cstring>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "support/giflib_oracle.h"

#include "gif/core/stream.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"

namespace giftest {

// Collects every warning message, so tests can count them with count().
TestImage::TestImage()
{
    OnWarning = [this](const void*, std::uint8_t, const std::string& message) { warnings.push_back(message); };
}

// Counts exact matches of the whole message.
int TestImage::count(const std::string& warning) const
{
    return int(std::count(warnings.begin(), warnings.end(), warning));
}

// The frame is added to the image's list before its bounds are set, so the bounds are applied to a
// frame already in the image.
gif::TGIFSubImage* appendFrame(gif::GIFImageCore& image, int left, int top, int width, int height)
{
    auto* frame = new gif::TGIFSubImage(&image);
    image.Frames().Add(frame);
    frame->SetBounds(left, top, width, height);
    return frame;
}

// Reads header, frames and trailer in turn from one stream, each starting where the previous
// stopped. Warnings go through the image's handler.
void loadGif(TestImage& image, const Bytes& bytes)
{
    gif::TMemoryStream stream(bytes);
    image.Header().LoadFromStream(stream);
    image.Frames().LoadFromStream(stream, &image);
    gif::TGIFTrailer trailer(&image);
    trailer.LoadFromStream(stream);
}

// Writes the same three parts in the same order, mirroring loadGif.
Bytes saveGif(TestImage& image)
{
    gif::TMemoryStream stream;
    image.Header().SaveToStream(stream);
    image.Frames().SaveToStream(stream);
    gif::TGIFTrailer trailer(&image);
    trailer.SaveToStream(stream);
    return stream.Bytes();
}

namespace {

// Appends each colour as three bytes, red, green, blue. A null map, meaning no table, appends
// nothing.
void copyMap(const ColorMapObject* map, std::vector<std::uint8_t>& out)
{
    if (!map)
        return;
    for (int i = 0; i < map->ColorCount; ++i) {
        out.push_back(map->Colors[i].Red);
        out.push_back(map->Colors[i].Green);
        out.push_back(map->Colors[i].Blue);
    }
}

} // namespace

// On a decoding failure only the error is set and ok stays false. Delay, disposal and transparency
// are filled only when a frame has a graphic control block.
OracleGif giflibDecode(const Bytes& bytes)
{
    OracleGif result;
    const testsupport::GiflibReading reading(bytes.data(), bytes.size());
    if (!reading.ok()) {
        result.error = reading.error();
        return result;
    }
    GifFileType* file = &reading.file();
    result.ok = true;
    result.width = file->SWidth;
    result.height = file->SHeight;
    copyMap(file->SColorMap, result.globalColors);
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& saved = file->SavedImages[i];
        OracleFrame frame;
        frame.left = saved.ImageDesc.Left;
        frame.top = saved.ImageDesc.Top;
        frame.width = saved.ImageDesc.Width;
        frame.height = saved.ImageDesc.Height;
        frame.interlaced = saved.ImageDesc.Interlace;
        frame.pixels = reading.pixels(i);
        copyMap(saved.ImageDesc.ColorMap, frame.colors);
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(file, i, &gcb) == GIF_OK) {
            frame.transparent = gcb.TransparentColor;
            frame.delay = gcb.DelayTime;
            frame.disposal = gcb.DisposalMode;
        }
        // The loop count comes from a NETSCAPE2.0 application block followed by a sub-block
        // starting with 1, then a little-endian count. The e + 1 bound keeps that sub-block inside
        // the array.
        for (int e = 0; e + 1 < saved.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = saved.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
                const ExtensionBlock& sub = saved.ExtensionBlocks[e + 1];
                if (sub.ByteCount >= 3 && sub.Bytes[0] == 1)
                    result.loops = sub.Bytes[1] | (sub.Bytes[2] << 8);
            }
        }
        result.frames.push_back(std::move(frame));
    }
    return result;
}

// A file that cannot be opened reads as empty.
Bytes readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

// If the file cannot be opened, nothing is written and no error is reported.
void writeFile(const QString& path, const Bytes& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Gives false on a 60-second timeout, a crash or a nonzero exit code. Standard output is captured
// only when asked for.
bool run(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool haveTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString dataFile(const QString& name)
{
    return QStringLiteral(QUORVALE_TEST_DATA "/gif/") + name;
}

// The packed byte sets 0x80 (global table present), the colour resolution bits 0x70, and the table
// size as globalBits-1. For example, globalBits 2 gives 0xF1 and 4 colours. The background index
// and aspect ratio are 0.
GifBuilder& GifBuilder::header(int width, int height, int globalBits, const char* signature)
{
    for (int i = 0; i < 6; ++i)
        bytes.push_back(std::uint8_t(signature[i]));
    const int packed = globalBits > 0 ? 0x80 | 0x70 | (globalBits - 1) : 0;
    raw({width & 0xFF, width >> 8, height & 0xFF, height >> 8, packed, 0, 0});
    if (globalBits > 0)
        colors(1 << globalBits);
    return *this;
}

GifBuilder& GifBuilder::colors(int count)
{
    // Colour i is (i*40, 255-i*40, i*10), each cut to a byte. Index 0 is (0,255,0) and index 1 is
    // (40,215,10).
    for (int i = 0; i < count; ++i)
        raw({(i * 40) & 0xFF, (255 - i * 40) & 0xFF, (i * 10) & 0xFF});
    return *this;
}

GifBuilder& GifBuilder::raw(std::initializer_list<int> values)
{
    for (int v : values)
        bytes.push_back(std::uint8_t(v));
    return *this;
}

GifBuilder& GifBuilder::raw(const Bytes& values)
{
    bytes.insert(bytes.end(), values.begin(), values.end());
    return *this;
}

GifBuilder& GifBuilder::descriptor(int left, int top, int width, int height, int packed)
{
    // The image separator 0x2C, then left, top, width and height as little-endian 16-bit values,
    // then the packed byte.
    return raw({0x2C, left & 0xFF, left >> 8, top & 0xFF, top >> 8, width & 0xFF, width >> 8, height & 0xFF,
                height >> 8, packed});
}

GifBuilder& GifBuilder::gce(int packed, int delay, int transparent)
{
    // Graphic control extension: introducer 0x21, label 0xF9, block size 4, delay little-endian,
    // then a 0 terminator.
    return raw({0x21, 0xF9, 4, packed, delay & 0xFF, delay >> 8, transparent, 0});
}

// Splits the codes into length-prefixed sub-blocks of at most blockSize bytes and ends with an
// empty block. For example, 3 bytes with blockSize 2 give [2,a,b][1,c][0].
GifBuilder& GifBuilder::data(int minCodeSize, const Bytes& codes, int blockSize)
{
    bytes.push_back(std::uint8_t(minCodeSize));
    for (std::size_t i = 0; i < codes.size(); i += std::size_t(blockSize)) {
        const std::size_t n = std::min(codes.size() - i, std::size_t(blockSize));
        bytes.push_back(std::uint8_t(n));
        bytes.insert(bytes.end(), codes.begin() + std::ptrdiff_t(i), codes.begin() + std::ptrdiff_t(i + n));
    }
    bytes.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::trailer()
{
    // 0x3B marks the end of the GIF stream.
    bytes.push_back(0x3B);
    return *this;
}

// Returns the GIFException message, or "" when the body completes. Other exceptions pass through.
std::string errorOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const gif::GIFException& e) {
        return e.what();
    }
    return "";
}

// Packs codes least significant bit first, flushing each full byte and then any leftover bits. For
// example, the frame2x2 codes (4,3) (1,3) (2,3) (3,3) (0,4) (5,4) pack to 0x8C, 0x06, 0x05.
Bytes packCodes(const std::vector<std::pair<int, int>>& codesAndWidths)
{
    Bytes out;
    std::uint32_t buffer = 0;
    int count = 0;
    for (const auto& [code, width] : codesAndWidths) {
        buffer |= std::uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            out.push_back(std::uint8_t(buffer & 0xFF));
            buffer >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        out.push_back(std::uint8_t(buffer & 0xFF));
    return out;
}

} // namespace giftest
