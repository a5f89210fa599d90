/*
 * Moves a TGIFImage to and from the clipboard. Copying puts the image's bitmap and its whole GIF
 * stream, under GIFClipboardFormatName, on one QMimeData. Pasting prefers the GIF bytes and
 * otherwise converts the clipboard picture through Assign.
 */
#include "gif/image/gif_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "gif/image/gif_image.h"

namespace gif {

void TGIFImage::LoadFromClipboardFormat(std::uint16_t format, const QMimeData* data, const HPALETTE& /*palette*/)
{
    // With no data given and a GUI application running, the system clipboard's contents are read.
    if (!data && qGuiApp)
        data = QGuiApplication::clipboard()->mimeData();
    if (data && format == CF_GIF && data->hasFormat(GIFClipboardFormatName)) {
        const QByteArray bytes = data->data(GIFClipboardFormatName);
        TMemoryStream stream(bytes.constData(), bytes.size());
        LoadFromStream(stream);
        return;
    }
    if (data && format == CF_BITMAP && data->hasImage()) {
        Assign(qvariant_cast<QImage>(data->imageData()));
        return;
    }
    Error("Unsupported clipboard format");
}

void TGIFImage::SaveToClipboardFormat(std::uint16_t& format, QImage& data, HPALETTE& palette, QMimeData* clipboard)
{
    if (Empty())
        return;
    format = CF_BITMAP;
    data = GetBitmap();
    palette = GetPalette();
    TMemoryStream stream;
    SaveToStream(stream);
    // With no QMimeData, which CopyToClipboard passes when no GUI application exists, this raises
    // an error after format, data and palette are already filled in.
    if (!clipboard)
        Error("Failed to store GIF on clipboard");
    clipboard->setData(GIFClipboardFormatName,
                       QByteArray(reinterpret_cast<const char*>(stream.Bytes().data()), qsizetype(stream.Bytes().size())));
}

void CopyToClipboard(TGIFImage& image)
{
    if (image.Empty())
        return;
    auto mime = std::make_unique<QMimeData>();
    std::uint16_t format = 0;
    QImage bitmap;
    HPALETTE palette;
    image.SaveToClipboardFormat(format, bitmap, palette, qGuiApp ? mime.get() : nullptr);
    // The bitmap goes on as plain image data as well, for programs that do not read the GIF
    // format.
    mime->setImageData(bitmap);
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

void PasteFromClipboard(TGIFImage& image)
{
    const QMimeData* data = qGuiApp ? QGuiApplication::clipboard()->mimeData() : nullptr;
    const bool hasGif = data && data->hasFormat(GIFClipboardFormatName);
    // The GIF format is asked for only when the clipboard actually holds it, so a bitmap is the
    // fallback.
    image.LoadFromClipboardFormat(hasGif ? CF_GIF : CF_BITMAP, data, nullptr);
}

} // namespace gif
