#pragma once
// The loop extension ("NETSCAPE2.0", also read under "ANIMEXTS1.0"): how often an animation
// repeats (0 = forever) and an optional buffer size.

#include <cstdint>

#include "gif/file/application_extension.h"

namespace gif {

class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    explicit TGIFAppExtNSLoop(TGIFSubImage* subImage);
    static TGIFExtensionClass ClassInfo();
    TGIFExtensionClass ClassType() const override { return ClassInfo(); }

    std::uint16_t Loops = 0;
    std::uint32_t BufferSize = 0;

protected:
    // The loop sub-block, the buffer sub-block when BufferSize is not 0, the terminator.
    void SaveData(TStream& stream) override;
    // Sub-blocks by identifier: 1 loops, 2 buffer size, others skipped; a sub-block too short for
    // its identifier raises "Invalid GIF data".
    void LoadData(TStream& stream) override;
};

} // namespace gif
