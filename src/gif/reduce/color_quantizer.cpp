/*
 * Builds a palette by octree quantization. Each pixel descends colorBits levels, with one bit of
 * each channel choosing the child at every level, and adds to its leaf's sums. Nodes above leaf
 * depth are chained per level as reducible. After each pixel, while the leaves exceed the maximum,
 * the deepest reducible node absorbs its children. The table is each leaf's average colour, and
 * the palette builder places it after the stock colours or alone.
 */
#include "gif/reduce/color_quantizer.h"

#include <algorithm>
#include <functional>

#include "gif/reduce/palette.h"

namespace gif {

// Clamps to at least one colour and to one to eight levels, so the nine-slot level lists are never
// overrun.
TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    : m_maxColors(std::max(1, maxColors)), m_colorBits(std::clamp(colorBits, 1, 8))
{
}

TColorQuantizer::~TColorQuantizer() = default;

void TColorQuantizer::ProcessImage(TDIBReader& image)
{
    for (int y = 0; y < image.Height(); ++y) {
        const std::uint8_t* row = image.GetScanline(y);
        for (int x = 0; x < image.Width(); ++x)
            AddColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
}

void TColorQuantizer::AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    addColor(m_tree, red, green, blue, 0);
    while (m_leafCount > m_maxColors)
        reduceTree();
}

void TColorQuantizer::addColor(std::unique_ptr<TOctreeNode>& node, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                               int level)
{
    if (!node) {
        node = std::make_unique<TOctreeNode>();
        // A node at depth colorBits is a leaf. Any shallower node is pushed to the front of its
        // level's reducible list.
        if (level == m_colorBits) {
            node->IsLeaf = true;
            ++m_leafCount;
        } else {
            node->Next = m_reducibleNodes[std::size_t(level)];
            m_reducibleNodes[std::size_t(level)] = node.get();
        }
    }
    if (node->IsLeaf) {
        ++node->PixelCount;
        node->RedSum += r;
        node->GreenSum += g;
        node->BlueSum += b;
        return;
    }
    const int mask = 128 >> level;
    const int shift = 7 - level;
    // Bit 7 - level of red, green and blue forms a three-bit index: at level 0, (200, 100, 130)
    // gives 4 | 0 | 1 = 5.
    const int index = (((r & mask) >> shift) << 2) | (((g & mask) >> shift) << 1) | ((b & mask) >> shift);
    addColor(node->Child[std::size_t(index)], r, g, b, level + 1);
}

void TColorQuantizer::reduceTree()
{
    int level = m_colorBits - 1;
    // Searches from the deepest reducible level upwards; level 0, the root, is taken when nothing
    // deeper remains. Because the deepest level goes first, every child merged below is already a
    // leaf and sits on no list.
    while (level > 0 && !m_reducibleNodes[std::size_t(level)])
        --level;
    TOctreeNode* node = m_reducibleNodes[std::size_t(level)];
    if (!node)
        return;
    m_reducibleNodes[std::size_t(level)] = node->Next;
    int children = 0;
    for (auto& child : node->Child) {
        if (!child)
            continue;
        node->RedSum += child->RedSum;
        node->GreenSum += child->GreenSum;
        node->BlueSum += child->BlueSum;
        node->PixelCount += child->PixelCount;
        child.reset();
        ++children;
    }
    node->IsLeaf = true;
    // The node itself becomes a leaf while its children go, so three children lower the count by
    // two.
    m_leafCount -= children - 1;
}

TPalette TColorQuantizer::GetColorTable() const
{
    TPalette table;
    std::function<void(const TOctreeNode*)> walk = [&](const TOctreeNode* node) {
        if (!node)
            return;
        if (node->IsLeaf) {
            TPaletteEntry e;
            if (node->PixelCount > 0) {
                e.peRed = std::uint8_t(node->RedSum / node->PixelCount);
                e.peGreen = std::uint8_t(node->GreenSum / node->PixelCount);
                e.peBlue = std::uint8_t(node->BlueSum / node->PixelCount);
            }
            table.push_back(e);
            return;
        }
        for (const auto& child : node->Child)
            walk(child.get());
    };
    walk(m_tree.get());
    return table;
}

HPALETTE CreateOptimizedPaletteFromSingleBitmap(TDIBReader& reader, int colors, int colorBits, bool windowsColors)
{
    TPalette palette(256);
    int first = 0;
    int quantizerColors = std::clamp(colors, 1, 256);
    if (windowsColors) {
        const TPalette& stock = StockDefaultPalette();
        for (int i = 0; i < 10; ++i) {
            palette[std::size_t(i)] = stock[std::size_t(i)];
            palette[std::size_t(246 + i)] = stock[std::size_t(10 + i)];
        }
        first = 10;
        quantizerColors = 236;
    }
    TColorQuantizer quantizer(quantizerColors, colorBits);
    quantizer.ProcessImage(reader);
    const TPalette table = quantizer.GetColorTable();
    // With the stock colours, colors is ignored, and the table of at most 236 entries fills
    // indices 10 to 245.
    for (std::size_t i = 0; i < table.size() && first + int(i) < 256; ++i)
        palette[std::size_t(first) + i] = table[i];
    // Without the stock colours, the palette keeps the clamped colour count of entries, e.g. 16
    // for colors 16. Entries the table did not fill keep their default value.
    if (!windowsColors)
        palette.resize(std::size_t(quantizerColors));
    return MakePaletteHandle(std::move(palette));
}

HPALETTE CreateOptimizedPaletteFromSingleBitmap(const QImage& bitmap, int colors, int colorBits, bool windowsColors)
{
    QImage copy = bitmap;
    TDIBReader reader(copy, TPixelFormat::pf24bit);
    return CreateOptimizedPaletteFromSingleBitmap(reader, colors, colorBits, windowsColors);
}

} // namespace gif
