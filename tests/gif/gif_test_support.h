#pragma once
// Helpers of the GIF tests: an image that records its warnings, reading and writing whole files
// through the library's items, giflib as an independent decoder, and the command-line tools.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "gif/file/image_core.h"
#include "gif/file/sub_image.h"

namespace giftest {

using Bytes = std::vector<std::uint8_t>;

// An image whose warnings are kept in order.
class TestImage : public gif::GIFImageCore {
public:
    TestImage();
    std::vector<std::string> warnings;
    int count(const std::string& warning) const;
};

// A new frame with the given bounds, added to the image's frames.
gif::TGIFSubImage* appendFrame(gif::GIFImageCore& image, int left, int top, int width, int height);

// Header, frames and trailer, as the image reader does it.
void loadGif(TestImage& image, const Bytes& bytes);
Bytes saveGif(TestImage& image);

// A frame as giflib decodes it.
struct OracleFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<std::uint8_t> pixels; // de-interlaced
    std::vector<std::uint8_t> colors; // local table triples
    int transparent = -1;
    int delay = 0;
    int disposal = 0;
};
struct OracleGif {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    std::vector<std::uint8_t> globalColors;
    std::vector<OracleFrame> frames;
    int loops = -1; // from a NETSCAPE2.0 block
};
OracleGif giflibDecode(const Bytes& bytes);

Bytes readFile(const QString& path);
void writeFile(const QString& path, const Bytes& bytes);
// Runs a program; true when it exits with 0.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);
bool haveTool(const QString& program);
QString dataFile(const QString& name);

// Builds a GIF byte by byte: header, tables, blocks.
struct GifBuilder {
    Bytes bytes;
    GifBuilder& header(int width, int height, int globalBits = 0, const char* signature = "GIF89a");
    GifBuilder& colors(int count); // count triples: i*40, 255-i*40, i*10
    GifBuilder& raw(std::initializer_list<int> values);
    GifBuilder& raw(const Bytes& values);
    GifBuilder& descriptor(int left, int top, int width, int height, int packed = 0);
    GifBuilder& gce(int packed, int delay, int transparent);
    // Image data: the minimum code size byte, then the code bytes cut into sub-blocks of
    // blockSize, then the terminator.
    GifBuilder& data(int minCodeSize, const Bytes& codes, int blockSize = 255);
    GifBuilder& trailer();
};

// The message of the GIFException the body raises; empty when it raises none.
std::string errorOf(const std::function<void()>& body);

// Packs codes of the given widths least significant bit first.
Bytes packCodes(const std::vector<std::pair<int, int>>& codesAndWidths);

} // namespace giftest
