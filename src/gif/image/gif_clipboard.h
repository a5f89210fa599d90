#pragma once
// A GIF image on the system clipboard: the image as a bitmap for every program, and the whole
// file under the clipboard format "GIF Image".

namespace gif {

class TGIFImage;

// Puts the image on the clipboard (nothing for an empty image).
void CopyToClipboard(TGIFImage& image);
// Reads the clipboard's GIF when it holds one, else its bitmap; "Unsupported clipboard format"
// when it holds neither.
void PasteFromClipboard(TGIFImage& image);

} // namespace gif
