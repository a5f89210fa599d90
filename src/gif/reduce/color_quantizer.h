#pragma once
// The octree colour quantizer: builds a tree of the colours of a 24-bit picture, merging the
// deepest reducible nodes while there are more leaves than colours wanted, and reads the leaves
// back as a palette.

#include <array>
#include <cstdint>
#include <memory>

#include "gif/core/graphics.h"
#include "gif/reduce/dib.h"

namespace gif {

struct TOctreeNode {
    bool IsLeaf = false;
    // 64-bit: a leaf may gather every pixel of a picture of up to 2^25 pixels and more.
    std::uint64_t PixelCount = 0;
    std::uint64_t RedSum = 0;
    std::uint64_t GreenSum = 0;
    std::uint64_t BlueSum = 0;
    TOctreeNode* Next = nullptr; // next in its level's list of reducible nodes
    std::array<std::unique_ptr<TOctreeNode>, 8> Child;
};

class TColorQuantizer {
public:
    TColorQuantizer(int maxColors, int colorBits);
    ~TColorQuantizer();
    TColorQuantizer(const TColorQuantizer&) = delete;
    TColorQuantizer& operator=(const TColorQuantizer&) = delete;

    // Adds every pixel of the 24-bit reader.
    void ProcessImage(TDIBReader& image);
    void AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    int ColorCount() const { return m_leafCount; }
    // The leaves in depth-first child order.
    TPalette GetColorTable() const;

private:
    void addColor(std::unique_ptr<TOctreeNode>& node, std::uint8_t r, std::uint8_t g, std::uint8_t b, int level);
    void reduceTree();

    std::unique_ptr<TOctreeNode> m_tree;
    int m_leafCount = 0;
    std::array<TOctreeNode*, 9> m_reducibleNodes{};
    int m_maxColors;
    int m_colorBits;
};

// A palette optimised for the reader's picture. With windowsColors the 20 static colours take
// entries 0..9 and 246..255 and the quantizer fills the 236 between; else the palette has as many
// entries as the quantizer gives (at most colors).
HPALETTE CreateOptimizedPaletteFromSingleBitmap(TDIBReader& reader, int colors, int colorBits, bool windowsColors);
HPALETTE CreateOptimizedPaletteFromSingleBitmap(const QImage& bitmap, int colors, int colorBits, bool windowsColors);

} // namespace gif
