/*
 * Colour tables of a GIF: conversion between TColor (red in the low byte) and RGB triples, storage
 * whose colour count is kept apart from its allocated capacity, stream input and output padded to
 * a power of two, lookup, and edits that call Changed. Optimisation counts how often frames use
 * each entry, reorders entries from most to least used, rewrites the frames' pixel indices, and
 * drops unused colours. Global and local maps differ only in which frames they count and remap,
 * and in where warnings and change notices go: the header's image or the sub-image.
 */
#include "gif/file/color_map.h"

#include <algorithm>

#include "gif/core/gif_helpers.h"
#include "gif/file/graphic_control_extension.h"
#include "gif/file/header.h"
#include "gif/file/image_core.h"
#include "gif/file/image_list.h"
#include "gif/file/sub_image.h"

namespace gif {

TGIFColor ColorToTriple(TColor color)
{
    // TColor is laid out as 0x00BBGGRR; 0x0000FF gives red 255, green 0, blue 0.
    return TGIFColor{std::uint8_t(color & 0xFF), std::uint8_t((color >> 8) & 0xFF), std::uint8_t((color >> 16) & 0xFF)};
}

TColor TripleToColor(const TGIFColor& triple)
{
    return TColor(triple.Red) | (TColor(triple.Green) << 8) | (TColor(triple.Blue) << 16);
}

void TGIFColorMap::Clear()
{
    m_data.clear();
    // Both the entries and the storage are released, and the table is no longer marked optimised.
    m_data.shrink_to_fit();
    m_count = 0;
    Optimized = false;
}

int TGIFColorMap::BitsPerPixel() const
{
    return ColorsToBitsPerPixel(m_count);
}

void TGIFColorMap::SaveToStream(TStream& stream) const
{
    if (m_count == 0)
        return;
    // Only the used entries are written, then black up to 2^bits: 5 colours give 3 bits, so 3
    // black entries pad the table to 8. An empty table writes nothing.
    stream.Write(m_data.data(), std::int64_t(m_count) * 3);
    const int padded = 1 << BitsPerPixel();
    const TGIFColor black;
    for (int i = m_count; i < padded; ++i)
        stream.Write(&black, 3);
}

void TGIFColorMap::LoadFromStream(TStream& stream, int count)
{
    Clear();
    // The count is clamped to 0..256; Clear runs first, so if ReadCheck raises on short data the
    // table stays empty.
    count = std::clamp(count, 0, 256);
    std::vector<TGIFColor> data(static_cast<std::size_t>(count));
    ReadCheck(stream, data.data(), std::int64_t(count) * 3);
    m_data = std::move(data);
    m_count = count;
}

int TGIFColorMap::IndexOf(TColor color) const
{
    const TGIFColor triple = ColorToTriple(color);
    // An optimised table is sorted by use, so the front-to-back search returns the most-used
    // match. Otherwise the search runs from the back and returns the last duplicate.
    if (Optimized) {
        for (int i = 0; i < m_count; ++i)
            if (m_data[std::size_t(i)] == triple)
                return i;
    } else {
        for (int i = m_count - 1; i >= 0; --i)
            if (m_data[std::size_t(i)] == triple)
                return i;
    }
    return -1;
}

void TGIFColorMap::SetCapacity(int size)
{
    // The storage never shrinks. It grows to 16, or to the next multiple of 32 capped at 256: 17
    // gives 32, 40 gives 64 and 250 gives 256.
    if (size < Capacity())
        return;
    int capacity = size <= 16 ? 16 : ((size + 31) / 32) * 32;
    capacity = std::min(capacity, 256);
    m_data.resize(std::size_t(capacity));
}

int TGIFColorMap::Add(TColor color)
{
    // The 257th colour raises "Color table overflow"; the return value is the new entry's index.
    if (m_count >= 256)
        Error("Color table overflow");
    if (m_count >= Capacity())
        SetCapacity(m_count + 1);
    m_data[std::size_t(m_count)] = ColorToTriple(color);
    ++m_count;
    Optimized = false;
    Changed();
    return m_count - 1;
}

int TGIFColorMap::AddUnique(TColor color)
{
    const int index = IndexOf(color);
    return index >= 0 ? index : Add(color);
}

void TGIFColorMap::Delete(int index)
{
    if (index < 0 || index >= m_count)
        Error("Invalid color index");
    // Later entries move down one index, and a black entry is appended so the storage keeps its
    // size.
    m_data.erase(m_data.begin() + index);
    m_data.push_back(TGIFColor{});
    --m_count;
    Optimized = false;
    Changed();
}

TColor TGIFColorMap::Colors(int index)
{
    // An out-of-range index warns and falls back to entry 0; only an empty table raises.
    if (index < 0 || index >= m_count) {
        Warning(1, "Invalid color index");
        if (m_count == 0)
            Error("Color table is empty");
        index = 0;
    }
    return TripleToColor(m_data[std::size_t(index)]);
}

void TGIFColorMap::SetColor(int index, TColor color)
{
    if (index < 0 || index >= m_count)
        Error("Invalid color index");
    m_data[std::size_t(index)] = ColorToTriple(color);
    Changed();
}

void TGIFColorMap::LoadFromPalette(const HPALETTE& palette)
{
    Clear();
    if (palette) {
        // Palette entries past 256 are dropped and their flags are ignored; a null palette leaves
        // the table empty but still calls Changed.
        const int count = int(std::min<std::size_t>(palette->size(), 256));
        SetCapacity(count);
        for (int i = 0; i < count; ++i) {
            const TPaletteEntry& e = (*palette)[std::size_t(i)];
            m_data[std::size_t(i)] = TGIFColor{e.peRed, e.peGreen, e.peBlue};
        }
        m_count = count;
    }
    Changed();
}

void TGIFColorMap::LoadFromColorTable(const QList<QRgb>& entries, int count)
{
    Clear();
    // The count is limited to the list's size and to 256.
    count = std::clamp(count, 0, int(std::min<qsizetype>(entries.size(), 256)));
    SetCapacity(count);
    for (int i = 0; i < count; ++i) {
        const QRgb c = entries[i];
        m_data[std::size_t(i)] = TGIFColor{std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))};
    }
    m_count = count;
    Changed();
}

void TGIFColorMap::LoadFromDIBColors(const QImage& bitmap)
{
    const QList<QRgb> table = bitmap.colorTable();
    LoadFromColorTable(table, int(std::min<qsizetype>(table.size(), 256)));
}

HPALETTE TGIFColorMap::MakePalette() const
{
    if (m_count == 0)
        return nullptr;
    TPalette palette;
    palette.reserve(std::size_t(m_count));
    for (int i = 0; i < m_count; ++i) {
        const TGIFColor& c = m_data[std::size_t(i)];
        // Each entry is flagged PC_NOCOLLAPSE; an empty table gives a null palette.
        palette.push_back(TPaletteEntry{c.Red, c.Green, c.Blue, PC_NOCOLLAPSE});
    }
    return MakePaletteHandle(std::move(palette));
}

void TGIFColorMap::Assign(const TGIFColorMap& source)
{
    // Assigning a table to itself returns early, without a Changed notice.
    if (&source == this)
        return;
    m_data = source.m_data;
    m_count = source.m_count;
    Optimized = source.Optimized;
    Changed();
}

bool TGIFColorMap::optimizeTable()
{
    // Tables with fewer than two colours are left alone; any larger table is marked optimised even
    // if its order stays.
    if (m_count <= 1)
        return false;
    Optimized = true;
    std::vector<TUsageCount> pairs(static_cast<std::size_t>(m_count));
    for (int i = 0; i < m_count; ++i)
        pairs[std::size_t(i)] = TUsageCount{0, i};
    CountColorUse(pairs);
    // The stable sort orders by count, highest first, and keeps equal counts in their old order.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const TUsageCount& a, const TUsageCount& b) { return a.Count > b.Count; });
    bool inOrder = true;
    for (int i = 0; i < m_count && inOrder; ++i)
        inOrder = pairs[std::size_t(i)].Index == i;
    if (!inOrder) {
        // The map starts as the identity for all 256 values, then sends each old index to its new
        // place. For counts {5, 9, 0} the order is 1, 0, 2, giving map[1]=0, map[0]=1 and
        // map[2]=2.
        std::vector<std::uint8_t> map(256);
        for (int i = 0; i < 256; ++i)
            map[std::size_t(i)] = std::uint8_t(i);
        for (int i = 0; i < m_count; ++i)
            map[std::size_t(pairs[std::size_t(i)].Index)] = std::uint8_t(i);
        RemapFrames(map);
        // The new storage keeps the old size, so capacity is kept while the entries are reordered.
        std::vector<TGIFColor> data(m_data.size());
        for (int i = 0; i < m_count; ++i)
            data[std::size_t(i)] = m_data[std::size_t(pairs[std::size_t(i)].Index)];
        m_data = std::move(data);
        // The counts are sorted, so the first zero count marks where unused colours begin; in the
        // example above the count becomes 2. Unused colours are dropped only when the order
        // changed.
        for (int i = 0; i < m_count; ++i) {
            if (pairs[std::size_t(i)].Count == 0) {
                m_count = i;
                break;
            }
        }
    }
    Changed();
    return true;
}

namespace {

void countPixels(TGIFSubImage& frame, std::vector<TUsageCount>& pairs)
{
    // Each byte of the frame's pixel data counts as one use; values with no entry in the table are
    // ignored.
    if (frame.Empty())
        return;
    const std::uint8_t* data = frame.Data();
    const std::int64_t size = frame.DataSize();
    for (std::int64_t i = 0; i < size; ++i) {
        const std::size_t value = data[i];
        if (value < pairs.size())
            ++pairs[value].Count;
    }
}

void remapPixels(TGIFSubImage& frame, const std::vector<std::uint8_t>& map)
{
    if (!frame.Empty()) {
        std::uint8_t* data = frame.Data();
        const std::int64_t size = frame.DataSize();
        // Each index is rewritten in place; the frame's bitmap and mask are then freed, since they
        // were made from the old indices.
        for (std::int64_t i = 0; i < size; ++i)
            data[i] = map[data[i]];
        frame.FreeBitmap();
        frame.FreeMask();
    }
    // The transparent index moves with its colour, so the same colour stays transparent after
    // reordering.
    if (frame.Transparent && frame.GraphicControlExtension)
        frame.GraphicControlExtension->SetTransparentColorIndexRaw(
            map[frame.GraphicControlExtension->TransparentColorIndex()]);
}

// Calls body for each frame of the header's image that draws with the given table.
template <typename Body>
void forFramesUsing(const TGIFColorMap& table, TGIFHeader* header, Body body)
{
    GIFImageCore* image = header ? header->Image() : nullptr;
    if (!image)
        return;
    for (int i = 0; i < image->Frames().Count(); ++i) {
        TGIFSubImage* frame = image->Frames().Items(i);
        // Frames are matched by the address of their active map, so only frames drawing with this
        // very table are visited.
        if (&frame->ActiveColorMap() == &table)
            body(*frame);
    }
}

} // namespace

void TGIFGlobalColorMap::Warning(std::uint8_t severity, const std::string& message)
{
    if (m_header)
        m_header->Warning(severity, message);
}

void TGIFGlobalColorMap::CountColorUse(std::vector<TUsageCount>& pairs)
{
    forFramesUsing(*this, m_header, [&](TGIFSubImage& frame) { countPixels(frame, pairs); });
}

void TGIFGlobalColorMap::RemapFrames(const std::vector<std::uint8_t>& map)
{
    forFramesUsing(*this, m_header, [&](TGIFSubImage& frame) { remapPixels(frame, map); });
}

bool TGIFGlobalColorMap::Optimize()
{
    GIFImageCore* image = m_header ? m_header->Image() : nullptr;
    // A global table is optimised only when its header has an image with at least one frame.
    if (!image || image->Frames().Count() == 0)
        return false;
    return optimizeTable();
}

void TGIFGlobalColorMap::Changed()
{
    GIFImageCore* image = m_header ? m_header->Image() : nullptr;
    // Any edit of the global table clears the image's palette.
    if (image)
        image->SetPalette(nullptr);
}

void TGIFLocalColorMap::Warning(std::uint8_t severity, const std::string& message)
{
    if (m_subImage)
        m_subImage->Warning(severity, message);
}

void TGIFLocalColorMap::CountColorUse(std::vector<TUsageCount>& pairs)
{
    if (m_subImage)
        countPixels(*m_subImage, pairs);
}

void TGIFLocalColorMap::RemapFrames(const std::vector<std::uint8_t>& map)
{
    if (m_subImage)
        remapPixels(*m_subImage, map);
}

bool TGIFLocalColorMap::Optimize()
{
    // A local table needs no frame check; its counts and remap go only to its own sub-image.
    return optimizeTable();
}

void TGIFLocalColorMap::Changed()
{
    // Any edit of a local table clears its sub-image's palette.
    if (m_subImage)
        m_subImage->SetPalette(nullptr);
}

} // namespace gif
