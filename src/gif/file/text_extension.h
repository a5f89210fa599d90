#pragma once
// The plain text extension (label 0x01): a text grid header and the text in sub-blocks.

#include <cstdint>
#include <string>
#include <vector>

#include "gif/file/extension.h"

namespace gif {

struct TGIFPlainTextExt {
    std::uint8_t BlockSize = 12;
    std::uint16_t Left = 0;
    std::uint16_t Top = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t CellWidth = 0;
    std::uint8_t CellHeight = 0;
    std::uint8_t TextFGColorIndex = 0;
    std::uint8_t TextBGColorIndex = 0;
};

class TGIFTextExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static TGIFExtensionClass ClassInfo();
    TGIFExtensionClass ClassType() const override { return ClassInfo(); }
    std::uint8_t GetExtensionType() const override { return 0x01; }

    // "!" 0x01, the 13 header bytes, the text sub-blocks and the terminator.
    void SaveToStream(TStream& stream) override;
    // The header by its size byte (the first 12 data bytes are the fields), then the text.
    void LoadFromStream(TStream& stream) override;

    std::vector<std::string> Text;
    TGIFPlainTextExt PlainTextExtension;
};

} // namespace gif
