#pragma once
// Application extensions (label 0xFF): an 11-byte identifier and data sub-blocks. Identifiers the
// library does not know are kept byte for byte.

#include <cstdint>
#include <vector>

#include "gif/file/extension.h"

namespace gif {

class TGIFApplicationExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static TGIFExtensionClass ClassInfo();
    TGIFExtensionClass ClassType() const override { return ClassInfo(); }
    std::uint8_t GetExtensionType() const override { return 0xFF; }

    // "!" 0xFF, 11, the identifier, then SaveData.
    void SaveToStream(TStream& stream) override;
    // The block size byte (below 10: "Unsupported Application Extension block size"), the
    // identifier, then LoadData.
    void LoadFromStream(TStream& stream) override;
    // Reads the block size and identifier after the label and answers the class registered for
    // the identifier (unknown identifiers: TGIFUnknownAppExtension).
    static TGIFExtensionClass ApplicationExtensionClass(TStream& stream);

    TGIFApplicationRec ApplicationRec{};

protected:
    // The data sub-blocks and the terminator. The base kind has none.
    virtual void SaveData(TStream& stream);
    virtual void LoadData(TStream& stream);
};

// One data sub-block.
struct TGIFBlock {
    std::uint8_t Size = 0;
    std::vector<std::uint8_t> Data;
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    using TGIFApplicationExtension::TGIFApplicationExtension;
    static TGIFExtensionClass ClassInfo();
    TGIFExtensionClass ClassType() const override { return ClassInfo(); }

    std::vector<TGIFBlock> Blocks;

protected:
    void SaveData(TStream& stream) override;
    void LoadData(TStream& stream) override;
};

} // namespace gif
