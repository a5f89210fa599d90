#pragma once
// The GIF image class: one whole GIF file in memory (header, frames, extensions) with the
// drawing state. It reads and writes GIF87a and GIF89a streams, turns pictures into frames,
// gives the image as one bitmap, draws it stretched or tiled, animates it through painters, and
// goes on and off the clipboard.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QImage>
#include <QString>

#include "gif/core/canvas.h"
#include "gif/file/image_core.h"
#include "gif/image/gif_painter.h"

class QMimeData;

namespace gif {

class PainterClock;
class SyncQueue;
class TGIFSubImage;

// The colour value "none".
constexpr platform::TColor clNone = 0x1FFFFFFF;
// The system window colour.
constexpr platform::TColor clWindow = 0xFFFFFF;

// Clipboard formats: the platform's bitmap, and the GIF format registered under "GIF Image".
constexpr std::uint16_t CF_BITMAP = 2;
constexpr std::uint16_t CF_GIF = 0xC0DE;
constexpr const char* GIFClipboardFormatName = "GIF Image";

// Library-wide settings that no operation changes (both off): render every frame to its bitmap
// as soon as it is read; optimise an image with all steps before it is stored.
constexpr bool GIFImageRenderOnLoad = false;
constexpr bool GIFImageOptimizeOnStream = false;

// Optimize steps.
enum : std::uint8_t {
    ooCrop = 0x01,
    ooMerge = 0x02,
    ooCleanup = 0x04,
    ooColorMap = 0x08,
    ooReduceColors = 0x10,
};

// The image's painters, under one lock.
class TPainterList {
public:
    std::recursive_mutex& Mutex() { return m_mutex; }
    // The calls below expect the lock to be held.
    std::vector<TGIFPainter*>& Items() { return m_items; }
    void Add(TGIFPainter* painter) { m_items.push_back(painter); }
    void Remove(TGIFPainter* painter);
    int Count();

private:
    std::recursive_mutex m_mutex;
    std::vector<TGIFPainter*> m_items;
};

class TGIFImage : public GIFImageCore {
public:
    TGIFImage();
    ~TGIFImage() override;

    // Graphic behaviour.
    void AssignTo(QImage& dest) { dest = GetBitmap(); }
    void Assign(const TGIFImage* source);
    // Any other picture becomes the one frame of the image.
    void Assign(const QImage& source);
    void Draw(TCanvas& canvas, const TRect& rect);
    bool Equals(const TGIFImage* graphic) const { return graphic == this; }
    bool Empty() const;
    int GetWidth() const { return Width(); }
    int GetHeight() const { return Height(); }
    HPALETTE GetPalette() override;
    void SetPalette(HPALETTE value) override;
    void SetWidth(int value);
    void SetHeight(int value);
    // The stored form of the image: its GIF file (optimised first when the library says so).
    void WriteData(TStream& stream);
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream);
    // Opens the file (the platform's open error when it cannot) and reads it.
    void LoadFromFile(const QString& fileName);
    // Writes a temporary file renamed over the target on success.
    void SaveToFile(const QString& fileName);
    // Data null: the clipboard's own contents.
    void LoadFromClipboardFormat(std::uint16_t format, const QMimeData* data, const HPALETTE& palette);
    // Gives the bitmap in format, data and palette, and puts the whole GIF into clipboard under
    // the GIF format.
    void SaveToClipboardFormat(std::uint16_t& format, QImage& data, HPALETTE& palette, QMimeData* clipboard);

    // The image as one bitmap, kept until the image changes; null for an empty image.
    QImage GetBitmap();
    // Makes a painter; an asynchronous one is returned to be started, a synchronous one runs
    // here to its end and nothing is returned.
    TGIFPainter* Paint(TGIFPainter*& painterRef, TCanvas& canvas, std::uint16_t flags, const TRect& rect);
    // Stops every painter and waits for the asynchronous ones to end.
    void StopDraw();
    void Clear();
    // Appends a frame (taken over) or a picture made into a frame; returns its index. Null
    // raises "Object type not supported for operation".
    int Add(TGIFSubImage* frame);
    int Add(const QImage& picture);
    platform::TColor BackgroundColor();
    void Optimize(std::uint8_t steps, std::uint8_t reductionMethod, std::uint8_t ditherMethod, int reductionBits);

    TPainterList& Painters() { return m_painters; }
    // The first-frame bitmap or the buffer of a buffered animation; null when none.
    TCanvas* CachedBitmap() const { return m_cachedBitmap.get(); }
    void FreeCachedBitmap();

    // Time source of the painters and the queue through which they draw on this thread.
    void SetClock(std::shared_ptr<PainterClock> clock) { m_clock = std::move(clock); }
    const std::shared_ptr<PainterClock>& Clock() const { return m_clock; }
    const std::shared_ptr<SyncQueue>& Synchronizer() const { return m_sync; }

    TGIFPainter* CurrentPainter = nullptr;
    int PainterPriority = tpNormal;
    int SpeedPercent = 100;
    int ShownFrame = -1;
    platform::TColor BackColor = clNone;
    TNotifyEvent OnPassStart;
    TNotifyEvent OnFramePaint;
    TNotifyEvent OnFramePainted;
    TNotifyEvent OnPassRepeat;
    TNotifyEvent OnPaintEnd;

private:
    void stopCurrentPainter();
    void copyCached(TCanvas& canvas, const TRect& rect);
    void newCachedBitmap(QImage surface);
    void waitForPainters(const std::function<bool()>& done);

    // Expires when the image is destroyed.
    std::shared_ptr<void> m_lifetime = std::make_shared<int>(0);
    bool m_drawing = false;
    std::unique_ptr<TCanvas> m_cachedBitmap;
    TPainterList m_painters;
    std::shared_ptr<PainterClock> m_clock;
    std::shared_ptr<SyncQueue> m_sync;
};

} // namespace gif
