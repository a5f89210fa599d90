#pragma once
// The comment extension (label 0xFE): lines of text in sub-blocks.

#include <string>
#include <vector>

#include "gif/file/extension.h"

namespace gif {

class TGIFCommentExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static TGIFExtensionClass ClassInfo();
    TGIFExtensionClass ClassType() const override { return ClassInfo(); }
    std::uint8_t GetExtensionType() const override { return 0xFE; }

    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    std::vector<std::string> Text;
};

} // namespace gif
