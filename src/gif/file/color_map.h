#pragma once
// GIF colour tables: packed red, green, blue triples, 0 to 256 of them. The global kind belongs to
// the header, the local kind to a frame; both can sort themselves by use and drop unused colours.

#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "gif/core/graphics.h"
#include "gif/core/stream.h"
#include "platform/canvas.h"

namespace gif {

using platform::TColor;

class TGIFHeader;
class TGIFSubImage;

struct TGIFColor {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    friend bool operator==(const TGIFColor&, const TGIFColor&) = default;
};

TGIFColor ColorToTriple(TColor color);
TColor TripleToColor(const TGIFColor& triple);

// One colour's use: how many pixels, and the colour's index before sorting.
struct TUsageCount {
    std::int64_t Count = 0; // pixels of every frame using the table: may pass 2^31
    int Index = 0;
};

class TGIFColorMap {
public:
    TGIFColorMap() = default;
    virtual ~TGIFColorMap() = default;
    TGIFColorMap(const TGIFColorMap&) = delete;
    TGIFColorMap& operator=(const TGIFColorMap&) = delete;

    virtual void Warning(std::uint8_t severity, const std::string& message) = 0;
    // One (count, index) pair per colour, counting the pixels of the frames that use the table.
    virtual void CountColorUse(std::vector<TUsageCount>& pairs) = 0;
    // Rewrites the pixels (and transparent indices) of those frames through map (old -> new).
    virtual void RemapFrames(const std::vector<std::uint8_t>& map) = 0;
    // Sorts the table by decreasing use and drops unused colours; false when it was left alone.
    virtual bool Optimize() = 0;
    virtual void Changed() = 0;

    void Clear();
    // The Count triples, then black triples up to 2^BitsPerPixel; nothing for an empty table.
    void SaveToStream(TStream& stream) const;
    // Reads exactly count triples ("Premature end of data" when fewer arrive).
    void LoadFromStream(TStream& stream, int count);
    int IndexOf(TColor color) const;
    void SetCapacity(int size);
    // Appends a colour; a 257th raises "Color table overflow".
    int Add(TColor color);
    int AddUnique(TColor color);
    void Delete(int index);
    // The colour at index; an index outside the table warns "Invalid color index" and reads 0.
    TColor Colors(int index);
    void SetColor(int index, TColor color);
    void LoadFromPalette(const HPALETTE& palette);
    // Entries of a bitmap colour table (QRgb values).
    void LoadFromColorTable(const QList<QRgb>& entries, int count);
    // The colour table of an indexed bitmap.
    void LoadFromDIBColors(const QImage& bitmap);
    // A palette with one no-collapse entry per colour; null for an empty table.
    HPALETTE MakePalette() const;
    void Assign(const TGIFColorMap& source);

    const TGIFColor* Data() const { return m_data.data(); }
    const TGIFColor& Triple(int index) const { return m_data[std::size_t(index)]; }
    int Count() const { return m_count; }
    int Capacity() const { return int(m_data.size()); }
    int BitsPerPixel() const;
    bool Optimized = false;

protected:
    // The shared sorting step of Optimize.
    bool optimizeTable();

    std::vector<TGIFColor> m_data; // Capacity triples
    int m_count = 0;
};

class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader* header) : m_header(header) {}
    void Warning(std::uint8_t severity, const std::string& message) override;
    void CountColorUse(std::vector<TUsageCount>& pairs) override;
    void RemapFrames(const std::vector<std::uint8_t>& map) override;
    bool Optimize() override;
    void Changed() override;

private:
    TGIFHeader* m_header;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage* subImage) : m_subImage(subImage) {}
    void Warning(std::uint8_t severity, const std::string& message) override;
    void CountColorUse(std::vector<TUsageCount>& pairs) override;
    void RemapFrames(const std::vector<std::uint8_t>& map) override;
    bool Optimize() override;
    void Changed() override;

private:
    TGIFSubImage* m_subImage;
};

} // namespace gif
