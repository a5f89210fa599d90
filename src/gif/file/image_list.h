#pragma once
// The frames of a GIF in file order, and the block loop that cuts a file into them.

#include "gif/file/gif_item.h"

namespace gif {

class TGIFSubImage;

class TGIFImageList : public TGIFList {
public:
    using TGIFList::TGIFList;

    // Reads frames until the trailer (left in the stream), an unknown block byte or the end.
    void LoadFromStream(TStream& stream, GIFImageCore* parent);
    // Every frame in order, with progress "Saving..." after each.
    void SaveToStream(TStream& stream) override;
    TGIFSubImage* Items(int index) const;
};

} // namespace gif
