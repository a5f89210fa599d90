#pragma once
// The graphic control extension (label 0xF9): disposal method, user input flag, transparency and
// the delay of the frame it stands before.

#include <cstdint>

#include "gif/file/extension.h"

namespace gif {

struct TGIFGCERec {
    std::uint8_t BlockSize = 4;
    std::uint8_t PackedFields = 0;
    std::uint16_t DelayTime = 0;
    std::uint8_t TransparentColorIndex = 0;
    std::uint8_t Terminator = 0;
};

// Disposal methods.
enum : std::uint8_t { dmNone = 0, dmNoDisposal = 1, dmBackground = 2, dmPrevious = 3 };

class TGIFGraphicControlExtension : public TGIFExtension {
public:
    // Becomes the frame's graphic control extension when the frame has none.
    explicit TGIFGraphicControlExtension(TGIFSubImage* subImage);
    ~TGIFGraphicControlExtension() override;

    static TGIFExtensionClass ClassInfo();
    TGIFExtensionClass ClassType() const override { return ClassInfo(); }
    std::uint8_t GetExtensionType() const override { return 0xF9; }

    // Writes "!" 0xF9 and the block (size 4, four data bytes, terminator).
    void SaveToStream(TStream& stream) override;
    // Reads the block: the first four data bytes are the fields. A block laid out as the
    // standard one (four data bytes and a zero terminator) is read so whatever its size byte
    // says; otherwise the size byte counts the data, and further sub-blocks up to the terminator
    // are skipped. A short block keeps what it holds.
    void LoadFromStream(TStream& stream) override;

    int Disposal() const { return (m_data.PackedFields >> 2) & 7; }
    void SetDisposal(int value);
    int Delay() const { return m_data.DelayTime; }
    void SetDelay(int value) { m_data.DelayTime = std::uint16_t(value); }
    bool UserInput() const { return m_data.PackedFields & 0x02; }
    bool Transparent() const { return m_data.PackedFields & 0x01; }
    // Also sets the frame's transparency.
    void SetTransparent(bool value);
    int TransparentColorIndex() const { return m_data.TransparentColorIndex; }
    // An index outside the frame's active colour table warns "Invalid color index" and stores 0.
    void SetTransparentColorIndex(int value);
    // Stores the index unchecked (renumbering of a colour table).
    void SetTransparentColorIndexRaw(int value) { m_data.TransparentColorIndex = std::uint8_t(value); }

    const TGIFGCERec& Data() const { return m_data; }

private:
    TGIFGCERec m_data;
};

} // namespace gif
